// Go-verb formatting for every log and error text of the program.
//
// Supported verbs: %v %s %q %#q %d %x %X %c %t %w %T %#v %f %g %p and %%,
// flags "#", "+", "-", " ", "0", widths and precisions (%5d, %-10s, %.20v,
// %.2f, %*d is not supported). Semantics follow Go's fmt package:
//   - %v of a bool is true/false, of a duration its Go text (1m5s), of a
//     list "[a b c]", of an empty optional / null pointer / success Error "<nil>";
//   - %q quotes with Go's escapes (\a \b \f \n \r \t \v \\ \"), \xNN for bytes
//     that are not valid UTF-8 and \uNNNN / \UNNNNNNNN for unprintable runes;
//     printable Unicode is kept as is; %q of an integer is a quoted rune;
//   - %#q uses back-quotes when the text holds no back-quote and only
//     printable runes, otherwise falls back to %q;
//   - %w prints an Error like %v (Errorf keeps the argument as the wrapped
//     cause); anything else, or a success Error, is a bad verb ("%!w(...)");
//   - %#v of an Error with an OS code prints the code in hexadecimal (0x5),
//     and %d prints it in decimal; without a code both print as Go would;
//   - wrong or missing arguments print as Go does: %!d(string=hi),
//     %!v(MISSING), %!(EXTRA type=value).
//
// Types opt in with an overload found by argument-dependent lookup:
//   void FormatValue(orvane::base::Formatter& f, const MyType& v);
// which writes the value for f.directive() (usually via f.WriteString(...), as a
// Go Stringer would, or by formatting a standard type with f.Format(x)). A
// type name for %T comes from `static constexpr std::string_view
// kGoTypeName` in the type, or a
//   std::string_view FormatTypeName(const MyType*);
// overload; lists, maps, optionals and shared pointers are named from their
// elements ("[]string", "map[string]int", "*int"); otherwise the demangled
// C++ name is used.
//
// Not supported: argument indexes (%[2]d) and '*' widths; they print as
// Go's bad-verb form.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/error.h"

namespace orvane::base {

struct FormatDirective {
  char verb = 'v';
  bool sharp = false;  // '#'
  bool plus = false;   // '+'
  bool minus = false;  // '-'
  bool space = false;  // ' '
  bool zero = false;   // '0'
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
};

class Formatter;

namespace internal {
struct FormatArg {
  const void* value;
  void (*format)(Formatter&, const void*);
  std::string_view (*type_name)();
  // Non-null when the argument is a base::Error (for %w).
  const Error* error = nullptr;
  // True for nullptr: Go's untyped nil.
  bool nil_value = false;
};
}  // namespace internal

// Passed to FormatValue overloads: the verb and flags of the directive being
// formatted and the output it appends to.
class Formatter {
 public:
  Formatter(std::string& out, const FormatDirective& directive) : out_(out), directive_(directive) {}
  const FormatDirective& directive() const { return directive_; }
  // Appends text, applying width and padding of the directive.
  void WritePadded(std::string_view text);
  // Appends text as is.
  void WriteRaw(std::string_view text) { out_.append(text); }
  // Formats a text the way a Go string is formatted for this directive (%v %s %q %#q %x).
  void FormatString(std::string_view s);
  // The text of a Go Stringer: the same as FormatString.
  void WriteString(std::string_view s) { FormatString(s); }
  // Formats any formattable value with this directive.
  template <typename T>
  void Format(const T& v);
  // `type_name` is what Go's bad-verb form names (%!t(int=5)).
  void FormatBool(bool b);
  void FormatSigned(int64_t v, std::string_view type_name = "int");
  void FormatUnsigned(uint64_t v, std::string_view type_name = "uint");
  void FormatDouble(double v, std::string_view type_name = "float64");
  // Bytes as Go formats a []byte: %s %q %x as text, %v %d as "[1 2 3]".
  void FormatBytes(std::string_view bytes);
  void FormatNil();  // "<nil>" for %v; Go's "%!d(<nil>)" for other verbs
  // Writes Go's bad-verb form "%!<verb>(<type>=<value>)".
  void BadVerb(std::string_view type_name, std::string_view value_text);
  std::string& out() { return out_; }

 private:
  std::string& out_;
  FormatDirective directive_;
};

// ---- FormatValue for standard types -------------------------------------
void FormatValue(Formatter& f, bool v);
void FormatValue(Formatter& f, char v);  // a byte: %c prints it, %d its number
void FormatValue(Formatter& f, signed char v);
void FormatValue(Formatter& f, unsigned char v);
void FormatValue(Formatter& f, short v);
void FormatValue(Formatter& f, unsigned short v);
void FormatValue(Formatter& f, int v);
void FormatValue(Formatter& f, unsigned v);
void FormatValue(Formatter& f, long v);
void FormatValue(Formatter& f, unsigned long v);
void FormatValue(Formatter& f, long long v);
void FormatValue(Formatter& f, unsigned long long v);
void FormatValue(Formatter& f, double v);
void FormatValue(Formatter& f, float v);
void FormatValue(Formatter& f, std::string_view v);
void FormatValue(Formatter& f, const std::string& v);
void FormatValue(Formatter& f, const char* v);  // null prints "<nil>"
void FormatValue(Formatter& f, std::nullptr_t);
void FormatValue(Formatter& f, const Error& v);  // success prints "<nil>"
void FormatValue(Formatter& f, std::chrono::nanoseconds v);  // Go duration text
void FormatValue(Formatter& f, const std::u16string& v);     // as UTF-8 text
void FormatValue(Formatter& f, std::u16string_view v);       // as UTF-8 text
void FormatValue(Formatter& f, const char16_t* v);           // as UTF-8 text; null "<nil>"
void FormatValue(Formatter& f, char32_t v);  // a rune (Go int32): %c / %q / %U print it, %v its number
#ifdef _WIN32
// Windows wide texts print as UTF-8 text.
void FormatValue(Formatter& f, std::wstring_view v);
void FormatValue(Formatter& f, const std::wstring& v);
void FormatValue(Formatter& f, const wchar_t* v);  // null prints "<nil>"
#endif
void FormatValue(Formatter& f, const void* p);               // %p / %v: 0x...; null "<nil>"
// Byte lists print as Go's []byte: "%x" is one hex string, "%s" the text.
void FormatValue(Formatter& f, const std::vector<uint8_t>& v);
void FormatValue(Formatter& f, std::span<const uint8_t> v);

template <typename Rep, typename Period>
  requires(!std::is_same_v<std::chrono::duration<Rep, Period>, std::chrono::nanoseconds>)
void FormatValue(Formatter& f, std::chrono::duration<Rep, Period> v) {
  FormatValue(f, std::chrono::duration_cast<std::chrono::nanoseconds>(v));
}

namespace internal {
template <typename T>
concept Formattable = requires(Formatter& f, const T& v) { FormatValue(f, v); };

template <typename T>
std::string_view TypeNameOf();

template <typename T>
void FormatErased(Formatter& f, const void* p) {
  FormatValue(f, *static_cast<const T*>(p));
}
}  // namespace internal

// Lists print as "[a b c]" (each element with the same verb).
template <typename T>
void FormatValue(Formatter& f, const std::vector<T>& v) {
  f.WriteRaw("[");
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) f.WriteRaw(" ");
    if constexpr (std::is_same_v<T, bool>) {
      FormatValue(f, static_cast<bool>(v[i]));
    } else {
      FormatValue(f, v[i]);
    }
  }
  f.WriteRaw("]");
}
template <typename T>
void FormatValue(Formatter& f, std::span<const T> v) {
  f.WriteRaw("[");
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) f.WriteRaw(" ");
    FormatValue(f, v[i]);
  }
  f.WriteRaw("]");
}
// Maps print as "map[k1:v1 k2:v2]" in key order.
template <typename K, typename V, typename C>
void FormatValue(Formatter& f, const std::map<K, V, C>& m) {
  f.WriteRaw("map[");
  bool first = true;
  for (const auto& [k, v] : m) {
    if (!first) f.WriteRaw(" ");
    first = false;
    FormatValue(f, k);
    f.WriteRaw(":");
    FormatValue(f, v);
  }
  f.WriteRaw("]");
}
// An absent optional prints "<nil>".
template <typename T>
void FormatValue(Formatter& f, const std::optional<T>& v) {
  if (!v) {
    f.FormatNil();
  } else {
    FormatValue(f, *v);
  }
}
template <typename T>
void FormatValue(Formatter& f, const std::shared_ptr<T>& v) {
  if (!v) {
    f.FormatNil();
  } else {
    FormatValue(f, *v);
  }
}
// Enums print as their number unless they have their own FormatValue.
template <typename E>
  requires std::is_enum_v<E>
void FormatValue(Formatter& f, E v) {
  FormatValue(f, static_cast<std::underlying_type_t<E>>(v));
}
// Character arrays (string literals) print as text.
template <size_t N>
void FormatValue(Formatter& f, const char (&v)[N]) {
  FormatValue(f, std::string_view(v, strnlen(v, N)));
}

namespace internal {
std::string FormatImpl(std::string_view format, std::span<const FormatArg> args);
// The Error argument consumed by the first %w directive, if any.
const Error* FindWrapped(std::string_view format, std::span<const FormatArg> args);

template <typename T>
FormatArg MakeArg(const T& v) {
  using D = std::decay_t<T>;
  FormatArg a{&v, &FormatErased<T>, &TypeNameOf<D>};
  if constexpr (std::is_same_v<D, Error>) a.error = &v;
  if constexpr (std::is_same_v<D, std::nullptr_t>) a.nil_value = true;
  return a;
}
}  // namespace internal

// Formats with Go's verbs (see the top of this file).
template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  const internal::FormatArg list[] = {internal::MakeArg(args)..., internal::FormatArg{}};
  return internal::FormatImpl(format, std::span<const internal::FormatArg>(list, sizeof...(Args)));
}

// Like Sprintf, returning an Error. The argument matched by the first %w
// becomes the wrapped cause (and its kind and OS code stay reachable).
template <typename... Args>
[[nodiscard]] Error Errorf(std::string_view format, const Args&... args) {
  const internal::FormatArg list[] = {internal::MakeArg(args)..., internal::FormatArg{}};
  std::span<const internal::FormatArg> span(list, sizeof...(Args));
  Error wrapped;
  if (const Error* e = internal::FindWrapped(format, span)) wrapped = *e;
  std::string text = internal::FormatImpl(format, span);
  if (wrapped) return Error::Wrap(std::move(text), wrapped);
  return Error(std::move(text));
}

// The log function every component is given. It receives the format as well
// as the formatted text so rate limiting can key on the format.
struct LogLine {
  std::string_view format;
  std::string_view text;
};
using Logf = std::function<void(const LogLine&)>;

// Formats once and hands the line to logf (does nothing when logf is empty).
template <typename... Args>
void Log(const Logf& logf, std::string_view format, const Args&... args) {
  if (!logf) return;
  std::string text = Sprintf(format, args...);
  logf(LogLine{format, text});
}

// A Logf that discards everything.
Logf DiscardLogf();

// ---- type names for %T ----------------------------------------------------
namespace internal {
template <typename T>
concept HasGoTypeName = requires { T::kGoTypeName; };
template <typename T>
concept HasTypeNameFn = requires(const T* p) { FormatTypeName(p); };

// Go's name for the standard types FormatValue knows ("int", "string",
// "time.Duration" ...); empty for others.
std::string_view BuiltinTypeName(const std::type_info& ti);
// The readable C++ name of any type.
std::string DemangledTypeName(const std::type_info& ti);

template <typename T>
struct IsStdVector : std::false_type {};
template <typename T, typename A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsStdMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsStdMap<std::map<K, V, C, A>> : std::true_type {};
template <typename T>
struct IsPointerLike : std::false_type {};
template <typename T>
struct IsPointerLike<std::optional<T>> : std::true_type {
  using element = T;
};
template <typename T>
struct IsPointerLike<std::shared_ptr<T>> : std::true_type {
  using element = T;
};

template <typename T>
std::string_view TypeNameOf() {
  if constexpr (HasGoTypeName<T>) {
    return T::kGoTypeName;
  } else if constexpr (HasTypeNameFn<T>) {
    return FormatTypeName(static_cast<const T*>(nullptr));
  } else if constexpr (IsStdVector<T>::value) {
    static const std::string name = "[]" + std::string(TypeNameOf<typename T::value_type>());
    return name;
  } else if constexpr (IsStdMap<T>::value) {
    static const std::string name = "map[" + std::string(TypeNameOf<typename T::key_type>()) +
                                    "]" + std::string(TypeNameOf<typename T::mapped_type>());
    return name;
  } else if constexpr (IsPointerLike<T>::value) {
    static const std::string name =
        "*" + std::string(TypeNameOf<typename IsPointerLike<T>::element>());
    return name;
  } else {
    std::string_view builtin = BuiltinTypeName(typeid(T));
    if (!builtin.empty()) return builtin;
    static const std::string name = DemangledTypeName(typeid(T));
    return name;
  }
}
}  // namespace internal

template <typename T>
void Formatter::Format(const T& v) {
  FormatValue(*this, v);
}

}  // namespace orvane::base
