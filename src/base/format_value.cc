// FormatValue for the standard types, and Go's names for them (%T).
#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "base/duration.h"
#include "base/format.h"
#include "base/format_internal.h"
#include "base/utf.h"

namespace orvane::base {

namespace {
using internal::AsVerbV;
using internal::FormatInteger;
using internal::kLowerDigits;
}  // namespace

// ---- FormatValue for standard types ---------------------------------------

namespace {
// Maps an integer type to a Go type name by signedness and size. char and unsigned char both give
// "uint8", int is always "int", and the rest go by size: for example, an 8-byte long gives
// "int64".
template <typename T>
constexpr std::string_view IntName() {
  if constexpr (std::is_same_v<T, int>) {
    return "int";
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, unsigned char>) {
    return "uint8";
  } else if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "int8";
    if constexpr (sizeof(T) == 2) return "int16";
    if constexpr (sizeof(T) == 4) return "int32";
    return "int64";
  } else {
    if constexpr (sizeof(T) == 2) return "uint16";
    if constexpr (sizeof(T) == 4) return "uint32";
    return "uint64";
  }
}

template <typename T>
void FormatInt(Formatter& f, T v) {
  if constexpr (std::is_same_v<T, char> || std::is_unsigned_v<T>) {
    // char is routed here whatever its platform signedness. Going through make_unsigned_t keeps
    // the byte value, so a char holding -1 prints 255 rather than 18446744073709551615.
    f.FormatUnsigned(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v)), IntName<T>());
  } else {
    f.FormatSigned(static_cast<int64_t>(v), IntName<T>());
  }
}

constexpr std::string_view kErrorTypeName = "*errors.errorString";
constexpr std::string_view kDurationTypeName = "time.Duration";
}  // namespace

void FormatValue(Formatter& f, bool v) { f.FormatBool(v); }
void FormatValue(Formatter& f, char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, signed char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned char v) { FormatInt(f, v); }
void FormatValue(Formatter& f, short v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned short v) { FormatInt(f, v); }
void FormatValue(Formatter& f, int v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned v) { FormatInt(f, v); }
void FormatValue(Formatter& f, long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, long long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, unsigned long long v) { FormatInt(f, v); }
void FormatValue(Formatter& f, double v) { f.FormatDouble(v, "float64"); }
// Passing the float itself keeps float32 shortest digits: 0.1f prints "0.1" and not the widened
// double's "0.10000000149011612".
void FormatValue(Formatter& f, float v) { internal::FormatFloat32(f, v, "float32"); }
void FormatValue(Formatter& f, std::string_view v) { f.FormatString(v); }
void FormatValue(Formatter& f, const std::string& v) { f.FormatString(v); }
void FormatValue(Formatter& f, const char* v) {
  // A null C string prints as nil and is never read.
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(v);
  }
}
void FormatValue(Formatter& f, std::nullptr_t) { f.FormatNil(); }
void FormatValue(Formatter& f, const std::u16string& v) { f.FormatString(Utf16ToUtf8(v)); }
void FormatValue(Formatter& f, std::u16string_view v) { f.FormatString(Utf16ToUtf8(v)); }
void FormatValue(Formatter& f, const char16_t* v) {
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(Utf16ToUtf8(v));
  }
}
// char32_t values above INT32_MAX turn negative here, and FormatSigned then gives U+FFFD for them
// under %c.
void FormatValue(Formatter& f, char32_t v) { f.FormatSigned(static_cast<int32_t>(v), "int32"); }
#ifdef _WIN32
void FormatValue(Formatter& f, std::wstring_view v) { f.FormatString(WideToUtf8(v)); }
void FormatValue(Formatter& f, const std::wstring& v) { f.FormatString(WideToUtf8(v)); }
void FormatValue(Formatter& f, const wchar_t* v) {
  if (v == nullptr) {
    f.FormatNil();
  } else {
    f.FormatString(WideToUtf8(v));
  }
}
#endif
void FormatValue(Formatter& f, const std::vector<uint8_t>& v) {
  // Byte containers are viewed as raw chars without copying and handed to FormatBytes.
  f.FormatBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}
void FormatValue(Formatter& f, std::span<const uint8_t> v) {
  f.FormatBytes(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

void FormatValue(Formatter& f, const Error& v) {
  // An Error that tests false prints as nil whatever the verb.
  if (!v) {
    f.FormatNil();
    return;
  }
  const FormatDirective& directive = f.directive();
  switch (directive.verb) {
    case 'v':
      if (directive.sharp) {
        // Go syntax of an error code (syscall.Errno) is its number in hex.
        if (auto code = v.os_code()) {
          // FormatUnsigned under %#v with '#' set prints the code in hex, so code 2 prints "0x2".
          f.FormatUnsigned(*code, "syscall.Errno");
          return;
        }
        // Without an OS code, '#' is cleared so the message prints as plain text.
        FormatDirective s = directive;
        s.sharp = false;
        Formatter plain(f.out(), s);
        plain.FormatString(v.message());
        return;
      }
      f.FormatString(v.message());
      return;
    case 's':
    case 'q':
    case 'x':
    case 'X':
      f.FormatString(v.message());
      return;
    default:
      // Other verbs, such as %d, apply to the OS code number when there is one; otherwise they
      // fall through to the bad-verb text under the error type name.
      if (auto code = v.os_code()) {
        f.FormatUnsigned(*code, "syscall.Errno");
        return;
      }
      f.BadVerb(kErrorTypeName, AsVerbV(directive, [&](Formatter& vf) { vf.FormatString(v.message()); }));
  }
}

void FormatValue(Formatter& f, std::chrono::nanoseconds v) {
  switch (f.directive().verb) {
    case 'v':
      if (f.directive().sharp) {  // Go syntax: the number of nanoseconds
        // %#v prints the raw nanosecond count.
        f.FormatSigned(v.count(), kDurationTypeName);
        return;
      }
      [[fallthrough]];
    case 's':
    case 'q':
    case 'x':
    case 'X':
      f.FormatString(FormatDuration(v));
      return;
    case 'd':
    case 'b':
    case 'o':
    case 'O':
    case 'c':
    case 'U':
      // Integer and rune verbs apply to the signed nanosecond count.
      f.FormatSigned(v.count(), kDurationTypeName);
      return;
    default:
      f.BadVerb(kDurationTypeName, AsVerbV(f.directive(), [&](Formatter& vf) { vf.FormatString(FormatDuration(v)); }));
  }
}

void FormatValue(Formatter& f, const void* p) {
  const auto u = reinterpret_cast<uintptr_t>(p);
  FormatDirective s = f.directive();
  switch (s.verb) {
    case 'v':
      // A null pointer is "<nil>" under %v only; %p of null still prints "0x0".
      if (u == 0) {
        f.FormatNil();
        return;
      }
      [[fallthrough]];
    case 'p':
      // 0x prefix unless "#" asks for bare digits.
      s.sharp = !s.sharp;
      s.verb = 'x';
      FormatInteger(f.out(), s, u, 16, false, kLowerDigits);
      return;
    case 'b':
    case 'o':
    case 'd':
    case 'x':
    case 'X': {
      // Numeric verbs keep their flags, so %x prints bare hex and %#x adds the prefix.
      Formatter n(f.out(), s);
      n.FormatUnsigned(u, "unsafe.Pointer");
      return;
    }
    default: {
      // The bad-verb text shows the pointer in its %p form.
      s.verb = 'p';
      std::string text;
      Formatter vf(text, s);
      FormatValue(vf, p);
      f.BadVerb("unsafe.Pointer", text);
    }
  }
}

// ---- type names -----------------------------------------------------------

namespace internal {

std::string_view BuiltinTypeName(const std::type_info& ti) {
  struct Known {
    const std::type_info& ti;
    std::string_view name;
  };
  // Built once on first use. The lookup is a linear scan comparing type_info for equality.
  static const Known kKnown[] = {
      {typeid(bool), "bool"},
      {typeid(char), IntName<char>()},
      {typeid(signed char), IntName<signed char>()},
      {typeid(unsigned char), IntName<unsigned char>()},
      {typeid(short), IntName<short>()},
      {typeid(unsigned short), IntName<unsigned short>()},
      {typeid(int), IntName<int>()},
      {typeid(unsigned), IntName<unsigned>()},
      {typeid(long), IntName<long>()},
      {typeid(unsigned long), IntName<unsigned long>()},
      {typeid(long long), IntName<long long>()},
      {typeid(unsigned long long), IntName<unsigned long long>()},
      {typeid(double), "float64"},
      {typeid(float), "float32"},
      {typeid(std::string), "string"},
      {typeid(std::string_view), "string"},
      {typeid(const char*), "string"},
      {typeid(char*), "string"},
      {typeid(std::u16string), "string"},
      {typeid(std::u16string_view), "string"},
      {typeid(const char16_t*), "string"},
      {typeid(char32_t), "int32"},
#ifdef _WIN32
      {typeid(std::wstring), "string"},
      {typeid(std::wstring_view), "string"},
      {typeid(const wchar_t*), "string"},
      {typeid(wchar_t*), "string"},
#endif
      {typeid(std::nullptr_t), "<nil>"},
      {typeid(Error), kErrorTypeName},
      {typeid(std::chrono::nanoseconds), kDurationTypeName},
      {typeid(std::chrono::microseconds), kDurationTypeName},
      {typeid(std::chrono::milliseconds), kDurationTypeName},
      {typeid(std::chrono::seconds), kDurationTypeName},
      {typeid(std::chrono::minutes), kDurationTypeName},
      {typeid(std::chrono::hours), kDurationTypeName},
      {typeid(const void*), "unsafe.Pointer"},
      {typeid(void*), "unsafe.Pointer"},
      {typeid(std::vector<uint8_t>), "[]uint8"},
      {typeid(std::span<const uint8_t>), "[]uint8"},
  };
  for (const Known& k : kKnown) {
    if (k.ti == ti) return k.name;
  }
  // Types not in the table give an empty view.
  return {};
}

std::string DemangledTypeName(const std::type_info& ti) {
#if defined(__GNUG__)
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, which the unique_ptr releases with free.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && name) return name.get();
#endif
  // If demangling fails, or on compilers without the GNU ABI, the raw ti.name() text is returned.
  return ti.name();
}

}  // namespace internal

}  // namespace orvane::base
