// How a C++ value is read from and written as JSON: one `Type` per C++ type,
// a table of function pointers that the decoders (streaming, whole text, DOM)
// and the encoder drive. Records describe their members with `Field` tables
// (see record.h); standard types are described here.
//
// Decoding rules (the daemon's): unknown object members are skipped; `null`
// leaves a plain value unchanged and empties optionals, lists and maps; a JSON
// kind that does not fit the type is an error ("json: cannot unmarshal ...").
// Type tables are immutable and may be used from any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "types/jsoncodec/writer.h"

namespace orvane::base {
class Time;
}

namespace orvane::jsoncodec {

// A number as the parser saw it.
struct Number {
  enum class Kind : uint8_t { kInt, kUint, kDouble };
  Kind kind = Kind::kInt;
  int64_t i = 0;          // kInt
  uint64_t u = 0;         // kUint (above the int64 range)
  double d = 0;           // kDouble (fraction, exponent, or beyond 64 bits)
  std::string_view text;  // the number as written
};

// The result of handing one JSON value to a Type.
enum class Outcome : uint8_t {
  kOk,
  kMismatch,  // the JSON kind does not fit the type (the caller words the error)
  kFailed,    // the value is malformed for the type; `err` holds why
};

struct Type;

// Where one JSON value goes: a type and the object it fills. A null type
// means the value is skipped.
struct Slot {
  const Type* type = nullptr;
  void* obj = nullptr;
};

// A member of a record. An empty name marks an embedded record whose members
// are read and written as members of the enclosing one.
struct Field {
  std::string_view name;
  Slot (*get)(void* record) = nullptr;
  bool omit_empty = false;  // left out of the encoding when the value is empty
};

struct Type {
  std::string_view name;  // for error texts, e.g. "bool", "ipn.State"
  // Composite types name themselves as decor + the inner type's name
  // ("[]netip.Prefix", "*netmap.NetworkMap").
  std::string_view decor;
  const Type& (*inner)() = nullptr;

  // Scalars; a null pointer means that JSON kind does not fit.
  Outcome (*on_string)(void* obj, std::string_view s, base::Error& err) = nullptr;
  Outcome (*on_bool)(void* obj, bool b, base::Error& err) = nullptr;
  Outcome (*on_number)(void* obj, const Number& n, base::Error& err) = nullptr;
  // `null`; a null pointer leaves the value unchanged.
  void (*on_null)(void* obj) = nullptr;

  // An object starts: `frame` receives the type and object whose members
  // follow (a record, or a map). Null: an object does not fit.
  Outcome (*object_begin)(void* obj, Slot& frame, base::Error& err) = nullptr;
  // Members of a non-record object (maps): where the member's value goes.
  Outcome (*member)(void* obj, std::string_view key, Slot& out, base::Error& err) = nullptr;
  // Members of a record.
  std::span<const Field> fields;

  // An array starts: `frame` receives the list that elements are added to.
  Outcome (*array_begin)(void* obj, Slot& frame, base::Error& err) = nullptr;
  // Adds one element to the list and returns where it goes.
  Slot (*element)(void* list) = nullptr;
  // Lists: the elements held, and making room for n of them at once.
  size_t (*list_size)(const void* list) = nullptr;
  void (*list_reserve)(void* list, size_t n) = nullptr;

  void (*encode)(const void* obj, Writer& w) = nullptr;
  // Written by `encode` but skipped whatever it holds when read.
  bool ignore_on_read = false;
  // For omit_empty members; null: never empty (records, keys, times).
  bool (*is_empty)(const void* obj) = nullptr;
};

// The type of T. Records and other non-standard types specialise TypeFor<T>
// with `static const Type& Get();` in their own json header.
template <class T, class Enable = void>
struct TypeFor;

template <class T>
const Type& TypeOf() {
  return TypeFor<std::remove_cv_t<T>>::Get();
}

// "json: cannot unmarshal" texts need the full type name.
std::string TypeName(const Type& t);

// Finds the slot of a record member (embedded records included); a null
// type when the record has no such member. `name` receives the table's
// (static) copy of the member name.
Slot FindMember(const Type& record, void* obj, std::string_view key, std::string_view* name = nullptr);

// Encodes a record's members (not the braces), applying omit_empty and
// inlining embedded records.
void EncodeFields(std::span<const Field> fields, const void* obj, Writer& w);

// An object whose members are all ignored ("LoginFinished": {}).
struct Empty {
  bool operator==(const Empty&) const = default;
};

// ---- names ----------------------------------------------------------------

template <class T>
concept HasGoTypeName = requires { T::kGoTypeName; };
template <class T>
concept HasFormatTypeName = requires(const T* p) {
  { FormatTypeName(p) } -> std::convertible_to<std::string_view>;
};

template <class T>
constexpr std::string_view NameOf() {
  if constexpr (HasGoTypeName<T>) {
    return T::kGoTypeName;
  } else if constexpr (HasFormatTypeName<T>) {
    return FormatTypeName(static_cast<const T*>(nullptr));
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return "int";
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return "uint16";
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return "uint32";
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return "uint64";
  } else {
    return "value";
  }
}

// ---- scalars declared here, defined in type_builtin.cc ---------------------

template <>
struct TypeFor<bool> {
  static const Type& Get();
};
template <>
struct TypeFor<std::string> {
  static const Type& Get();
};
// RFC 3339 text; the zero time is written "0001-01-01T00:00:00Z".
template <>
struct TypeFor<base::Time> {
  static const Type& Get();
};
template <>
struct TypeFor<Empty> {
  static const Type& Get();
};

// A member that is always written as [] and ignored when read.
const Type& AlwaysEmptyListType();

// ---- integers and integer enumerations (JSON numbers) ----------------------

namespace internal {
template <class T>
using IntegerOf = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;

template <class T>
Outcome NumberInto(void* obj, const Number& n, base::Error& err) {
  using I = IntegerOf<T>;
  if (n.kind == Number::Kind::kInt) {
    if constexpr (std::is_signed_v<I>) {
      if (n.i >= std::numeric_limits<I>::min() && n.i <= std::numeric_limits<I>::max()) {
        *static_cast<T*>(obj) = static_cast<T>(static_cast<I>(n.i));
        return Outcome::kOk;
      }
    } else {
      if (n.i >= 0 && static_cast<uint64_t>(n.i) <= std::numeric_limits<I>::max()) {
        *static_cast<T*>(obj) = static_cast<T>(static_cast<I>(n.i));
        return Outcome::kOk;
      }
    }
  } else if (n.kind == Number::Kind::kUint) {
    if constexpr (!std::is_signed_v<I>) {
      if (n.u <= std::numeric_limits<I>::max()) {
        *static_cast<T*>(obj) = static_cast<T>(static_cast<I>(n.u));
        return Outcome::kOk;
      }
    }
  }
  return Outcome::kMismatch;
}

template <class T>
void EncodeInteger(const void* obj, Writer& w) {
  using I = IntegerOf<T>;
  I v = static_cast<I>(*static_cast<const T*>(obj));
  if constexpr (std::is_signed_v<I>) {
    w.Int(v);
  } else {
    w.Uint(v);
  }
}

template <class T>
bool IntegerIsEmpty(const void* obj) {
  return static_cast<IntegerOf<T>>(*static_cast<const T*>(obj)) == 0;
}
}  // namespace internal

template <class T>
struct TypeFor<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) ||
                                   std::is_enum_v<T>>> {
  static const Type& Get() {
    static constexpr Type kType{
        .name = NameOf<T>(),
        .on_number = &internal::NumberInto<T>,
        .encode = &internal::EncodeInteger<T>,
        .is_empty = &internal::IntegerIsEmpty<T>,
    };
    return kType;
  }
};

// ---- types with a text form (keys, addresses, prefixes) --------------------
//
// A type opts in with two functions found by argument-dependent lookup:
//   base::Error UnmarshalText(std::string_view text, T& out);
//   void AppendText(std::string& out, const T& v);

template <class T>
concept TextCodable = requires(std::string_view s, T& t, const T& c, std::string& out) {
  { UnmarshalText(s, t) } -> std::same_as<base::Error>;
  AppendText(out, c);
};

namespace internal {
template <class T>
Outcome TextInto(void* obj, std::string_view s, base::Error& err) {
  err = UnmarshalText(s, *static_cast<T*>(obj));
  return err ? Outcome::kFailed : Outcome::kOk;
}
template <class T>
void EncodeText(const void* obj, Writer& w) {
  std::string text;
  AppendText(text, *static_cast<const T*>(obj));
  w.String(text);
}
}  // namespace internal

template <TextCodable T>
struct TypeFor<T> {
  static const Type& Get() {
    static constexpr Type kType{
        .name = NameOf<T>(),
        .on_string = &internal::TextInto<T>,
        .encode = &internal::EncodeText<T>,
    };
    return kType;
  }
};

// ---- composites ----------------------------------------------------------

namespace internal {
// Forwards a scalar to the inner type after making room for it.
template <class Holder, class T, T* (*Make)(void*)>
struct Forward {
  static Outcome String(void* obj, std::string_view s, base::Error& err) {
    const Type& in = TypeOf<T>();
    if (!in.on_string) return Outcome::kMismatch;
    return in.on_string(Make(obj), s, err);
  }
  static Outcome Bool(void* obj, bool b, base::Error& err) {
    const Type& in = TypeOf<T>();
    if (!in.on_bool) return Outcome::kMismatch;
    return in.on_bool(Make(obj), b, err);
  }
  static Outcome Num(void* obj, const Number& n, base::Error& err) {
    const Type& in = TypeOf<T>();
    if (!in.on_number) return Outcome::kMismatch;
    return in.on_number(Make(obj), n, err);
  }
  static Outcome Object(void* obj, Slot& frame, base::Error& err) {
    const Type& in = TypeOf<T>();
    if (!in.object_begin) return Outcome::kMismatch;
    return in.object_begin(Make(obj), frame, err);
  }
  static Outcome Array(void* obj, Slot& frame, base::Error& err) {
    const Type& in = TypeOf<T>();
    if (!in.array_begin) return Outcome::kMismatch;
    return in.array_begin(Make(obj), frame, err);
  }
};

template <class T>
T* EmplaceOptional(void* obj) {
  auto& o = *static_cast<std::optional<T>*>(obj);
  if (!o) o.emplace();
  return &*o;
}
template <class T>
T* MakeShared(void* obj) {
  // A fresh object each time: one that is already shared must not change.
  auto fresh = std::make_shared<T>();
  T* raw = fresh.get();
  *static_cast<std::shared_ptr<const T>*>(obj) = std::move(fresh);
  return raw;
}
}  // namespace internal

// std::optional<T>: absent <-> null; a value makes it present.
template <class T>
struct TypeFor<std::optional<T>> {
  using F = internal::Forward<std::optional<T>, T, &internal::EmplaceOptional<T>>;
  static void Null(void* obj) { static_cast<std::optional<T>*>(obj)->reset(); }
  static void Encode(const void* obj, Writer& w) {
    const auto& o = *static_cast<const std::optional<T>*>(obj);
    if (!o) {
      w.Null();
    } else {
      TypeOf<T>().encode(&*o, w);
    }
  }
  static bool IsEmpty(const void* obj) { return !static_cast<const std::optional<T>*>(obj)->has_value(); }
  static const Type& Get() {
    static constexpr Type kType{
        .decor = "*",
        .inner = &TypeOf<T>,
        .on_string = &F::String,
        .on_bool = &F::Bool,
        .on_number = &F::Num,
        .on_null = &Null,
        .object_begin = &F::Object,
        .array_begin = &F::Array,
        .encode = &Encode,
        .is_empty = &IsEmpty,
    };
    return kType;
  }
};

// std::shared_ptr<const T>: an immutable record shared by readers; decoding
// always makes a new one.
template <class T>
struct TypeFor<std::shared_ptr<const T>> {
  using F = internal::Forward<std::shared_ptr<const T>, T, &internal::MakeShared<T>>;
  static void Null(void* obj) { static_cast<std::shared_ptr<const T>*>(obj)->reset(); }
  static void Encode(const void* obj, Writer& w) {
    const auto& p = *static_cast<const std::shared_ptr<const T>*>(obj);
    if (!p) {
      w.Null();
    } else {
      TypeOf<T>().encode(p.get(), w);
    }
  }
  static bool IsEmpty(const void* obj) { return *static_cast<const std::shared_ptr<const T>*>(obj) == nullptr; }
  static const Type& Get() {
    static constexpr Type kType{
        .decor = "*",
        .inner = &TypeOf<T>,
        .on_string = &F::String,
        .on_bool = &F::Bool,
        .on_number = &F::Num,
        .on_null = &Null,
        .object_begin = &F::Object,
        .array_begin = &F::Array,
        .encode = &Encode,
        .is_empty = &IsEmpty,
    };
    return kType;
  }
};

// A list (std::vector<T>, or a container with the same interface): a JSON
// array; `null` and the empty list are the same in memory and an empty list
// is written as null (the daemon's nil list). A list type other than
// std::vector opts in with
//   template <> struct TypeFor<L> : ListTypeFor<L> {};
template <class V>
struct ListTypeFor {
  using T = typename V::value_type;
  static void Null(void* obj) { static_cast<V*>(obj)->clear(); }
  static Outcome Begin(void* obj, Slot& frame, base::Error&) {
    static_cast<V*>(obj)->clear();
    frame = Slot{&Get(), obj};
    return Outcome::kOk;
  }
  static Slot Element(void* list) {
    auto& v = *static_cast<V*>(list);
    if constexpr (sizeof(T) <= 64) {
      // Lists of small values mostly hold two or a few (a node's addresses
      // and routes): room for two at once spares one growth step.
      if (v.capacity() == 0) v.reserve(2);
    } else if (v.size() == v.capacity() && v.size() >= 64) {
      // Long lists of records (a map's peers) grow by half, not double:
      // while growing, old and new storage are both held, and that is the
      // decoder's heap peak.
      v.reserve(v.size() + v.size() / 2);
    }
    v.emplace_back();
    return Slot{&TypeOf<T>(), &v.back()};
  }
  static void Encode(const void* obj, Writer& w) {
    const auto& v = *static_cast<const V*>(obj);
    if (v.empty()) {
      w.Null();
      return;
    }
    w.BeginArray();
    const Type& in = TypeOf<T>();
    for (const T& e : v) in.encode(&e, w);
    w.EndArray();
  }
  static bool IsEmpty(const void* obj) { return static_cast<const V*>(obj)->empty(); }
  static size_t Size(const void* obj) { return static_cast<const V*>(obj)->size(); }
  static void Reserve(void* obj, size_t n) { static_cast<V*>(obj)->reserve(n); }
  static const Type& Get() {
    static constexpr Type kType{
        .decor = "[]",
        .inner = &TypeOf<T>,
        .on_null = &Null,
        .array_begin = &Begin,
        .element = &Element,
        .list_size = &Size,
        .list_reserve = &Reserve,
        .encode = &Encode,
        .is_empty = &IsEmpty,
    };
    return kType;
  }
};

template <class T>
struct TypeFor<std::vector<T>> : ListTypeFor<std::vector<T>> {};

// std::map<K, V> with an integer (or integer enumeration) key: a JSON object
// whose member names are the keys' decimal digits. Written in the order of
// the names as text, as the daemon writes its maps.
namespace internal {
// Parses a decimal integer member name; false when it is not one.
bool ParseIntegerKey(std::string_view key, int64_t& out);
// Orders decimal key texts as texts.
void SortKeyTexts(std::vector<std::pair<std::string, const void*>>& keys);
}  // namespace internal

template <class K, class V>
  requires(std::is_enum_v<K> || std::is_integral_v<K>)
struct TypeFor<std::map<K, V>> {
  using M = std::map<K, V>;
  using I = internal::IntegerOf<K>;
  static void Null(void* obj) { static_cast<M*>(obj)->clear(); }
  static Outcome Begin(void* obj, Slot& frame, base::Error&) {
    frame = Slot{&Get(), obj};
    return Outcome::kOk;
  }
  static Outcome Member(void* obj, std::string_view key, Slot& out, base::Error& err);
  static void Encode(const void* obj, Writer& w) {
    const auto& m = *static_cast<const M*>(obj);
    if (m.empty()) {
      w.Null();
      return;
    }
    std::vector<std::pair<std::string, const void*>> keys;
    keys.reserve(m.size());
    for (const auto& [k, v] : m) keys.emplace_back(std::to_string(static_cast<I>(k)), &v);
    internal::SortKeyTexts(keys);
    w.BeginObject();
    const Type& in = TypeOf<V>();
    for (const auto& [name, v] : keys) {
      w.Key(name);
      in.encode(v, w);
    }
    w.EndObject();
  }
  static bool IsEmpty(const void* obj) { return static_cast<const M*>(obj)->empty(); }
  static const Type& Get() {
    static constexpr Type kType{
        .decor = "map[" "int64" "]",
        .inner = &TypeOf<V>,
        .on_null = &Null,
        .object_begin = &Begin,
        .member = &Member,
        .encode = &Encode,
        .is_empty = &IsEmpty,
    };
    return kType;
  }
};

// A member name that is not a number in the key's range fails as the daemon's
// decoder does: "json: cannot unmarshal number <name> into Go value of type <K>".
base::Error BadMapKey(std::string_view key, std::string_view key_type);

template <class K, class V>
  requires(std::is_enum_v<K> || std::is_integral_v<K>)
Outcome TypeFor<std::map<K, V>>::Member(void* obj, std::string_view key, Slot& out, base::Error& err) {
  int64_t n = 0;
  if (!internal::ParseIntegerKey(key, n) || n < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
      (n > 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<I>::max()))) {
    err = BadMapKey(key, NameOf<K>());
    return Outcome::kFailed;
  }
  auto& m = *static_cast<M*>(obj);
  V& v = m[static_cast<K>(static_cast<I>(n))];
  out = Slot{&TypeOf<V>(), &v};
  return Outcome::kOk;
}

}  // namespace orvane::jsoncodec
