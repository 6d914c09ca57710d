// The standard scalar types and the shared helpers of type.h.
#include <algorithm>
#include <charconv>

#include "base/format.h"
#include "base/time.h"
#include "types/jsoncodec/type.h"

namespace orvane::jsoncodec {
namespace {

// Stores JSON true or false as given; it never fails, so `err` is left untouched.
Outcome BoolInto(void* obj, bool b, base::Error&) {
  *static_cast<bool*>(obj) = b;
  return Outcome::kOk;
}
void EncodeBool(const void* obj, Writer& w) { w.Bool(*static_cast<const bool*>(obj)); }
// A false bool counts as empty, so an omit_empty bool member is written only when it is true.
bool BoolIsEmpty(const void* obj) { return !*static_cast<const bool*>(obj); }

// `assign` copies the text, so the string keeps its own bytes once the view it was handed is gone.
Outcome StringInto(void* obj, std::string_view s, base::Error&) {
  static_cast<std::string*>(obj)->assign(s);
  return Outcome::kOk;
}
void EncodeString(const void* obj, Writer& w) { w.String(*static_cast<const std::string*>(obj)); }
bool StringIsEmpty(const void* obj) { return static_cast<const std::string*>(obj)->empty(); }

// A text that ParseRFC3339 rejects fails with that parser's error and leaves the stored time as it
// was.
Outcome TimeInto(void* obj, std::string_view s, base::Error& err) {
  auto t = base::ParseRFC3339(s);
  if (!t) {
    err = t.error();
    return Outcome::kFailed;
  }
  *static_cast<base::Time*>(obj) = *t;
  return Outcome::kOk;
}
void EncodeTime(const void* obj, Writer& w) { w.String(base::FormatRFC3339Nano(*static_cast<const base::Time*>(obj))); }

// The frame is the Empty type, which has no fields, so FindMember finds none of the object's
// members and each one is skipped.
Outcome EmptyBegin(void* obj, Slot& frame, base::Error&) {
  frame = Slot{&TypeFor<Empty>::Get(), obj};
  return Outcome::kOk;
}
void EncodeEmpty(const void*, Writer& w) {
  w.BeginObject();
  w.EndObject();
}

// The member's value is never read: whatever it holds, it is written as [].
void EncodeEmptyList(const void*, Writer& w) {
  w.BeginArray();
  w.EndArray();
}

}  // namespace

const Type& TypeFor<bool>::Get() {
  static constexpr Type kType{
      .name = "bool", .on_bool = &BoolInto, .encode = &EncodeBool, .is_empty = &BoolIsEmpty};
  return kType;
}

const Type& TypeFor<std::string>::Get() {
  static constexpr Type kType{
      .name = "string", .on_string = &StringInto, .encode = &EncodeString, .is_empty = &StringIsEmpty};
  return kType;
}

const Type& TypeFor<base::Time>::Get() {
  static constexpr Type kType{.name = "time.Time", .on_string = &TimeInto, .encode = &EncodeTime};
  return kType;
}

const Type& TypeFor<Empty>::Get() {
  static constexpr Type kType{.name = "struct {}", .object_begin = &EmptyBegin, .encode = &EncodeEmpty};
  return kType;
}

const Type& AlwaysEmptyListType() {
  static constexpr Type kType{.name = "[]struct {}", .encode = &EncodeEmptyList, .ignore_on_read = true};
  return kType;
}

// Recurses through `inner`: an std::vector<std::optional<int64_t>> gives "[]" + "*" + "int64" =
// "[]*int64".
std::string TypeName(const Type& t) {
  if (t.inner) return std::string(t.decor) + TypeName(t.inner());
  return std::string(t.name);
}

// Fields are searched in table order, and an embedded record is searched depth-first at its own
// position. The first match wins.
Slot FindMember(const Type& record, void* obj, std::string_view key, std::string_view* name) {
  for (const Field& f : record.fields) {
    if (f.name.empty()) {
      Slot embedded = f.get(obj);
      Slot s = FindMember(*embedded.type, embedded.obj, key, name);
      if (s.type) return s;
    } else if (f.name.size() == key.size() && f.name == key) {
      if (name) *name = f.name;
      return f.get(obj);
    }
  }
  return Slot{};
}

void EncodeFields(std::span<const Field> fields, const void* obj, Writer& w) {
  // Encoding only reads; the slot accessors are shared with decoding.
  void* rec = const_cast<void*>(obj);
  for (const Field& f : fields) {
    Slot s = f.get(rec);
    // An embedded record's members go into the current object with no key of their own, and
    // omit_empty is not applied to the record itself.
    if (f.name.empty()) {
      EncodeFields(s.type->fields, s.obj, w);
      continue;
    }
    // A type without `is_empty` is always written, even when omit_empty is set.
    if (f.omit_empty && s.type->is_empty && s.type->is_empty(s.obj)) continue;
    w.Key(f.name);
    s.type->encode(s.obj, w);
  }
}

base::Error BadMapKey(std::string_view key, std::string_view key_type) {
  return base::Errorf("json: cannot unmarshal number %s into Go value of type %s", key, key_type);
}

namespace internal {

// Takes an optional '-' and digits, and leading zeros are accepted ("07" gives 7). "5x" fails
// because `ptr` stops before the end, and a value beyond the int64 range fails because
// `from_chars` reports an error.
bool ParseIntegerKey(std::string_view key, int64_t& out) {
  if (key.empty()) return false;
  const char* begin = key.data();
  const char* end = key.data() + key.size();
  if (*begin == '+') return false;
  auto r = std::from_chars(begin, end, out);
  return r.ec == std::errc() && r.ptr == end;
}

// Compares as text, not as numbers: keys 2, 10 and 1 are written in the order "1", "10", "2".
void SortKeyTexts(std::vector<std::pair<std::string, const void*>>& keys) {
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace internal
}  // namespace orvane::jsoncodec
