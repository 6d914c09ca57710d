// A small JSON tree for re-encoding records the way the log service expects:
// objects keep their members sorted by name (byte order), strings are valid
// UTF-8, numbers read from text are double values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::logvane {

class JsonValue {
 public:
  enum class Kind : uint8_t { kNull, kBool, kNumber, kInteger, kString, kArray, kObject };
  using Member = std::pair<std::string, JsonValue>;

  JsonValue() = default;
  static JsonValue Null() { return JsonValue(); }
  static JsonValue Bool(bool b);
  static JsonValue Number(double d);
  // An exact unsigned integer (for stamps the uploader adds itself).
  static JsonValue Integer(uint64_t u);
  static JsonValue String(std::string s);
  static JsonValue Array(std::vector<JsonValue> items = {});
  static JsonValue Object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  const std::string& str() const { return str_; }
  std::string& str() { return str_; }

  // Object access (members stay sorted by name). Find returns null when the
  // member is missing or this is not an object.
  const JsonValue* Find(std::string_view name) const;
  JsonValue* Find(std::string_view name);
  // Inserts or replaces a member.
  void Set(std::string_view name, JsonValue v);

  // Appends compact JSON: sorted members, "<", ">", "&", U+2028 and U+2029
  // as \u escapes, invalid UTF-8 bytes as \ufffd, numbers with the shortest
  // digits that read back to the same double (plain decimal for
  // 1e-6 <= |x| < 1e21 and 0, else exponent form like 1e+21 or 1e-7).
  void AppendTo(std::string& out) const;

 private:
  Kind kind_ = Kind::kNull;
  bool b_ = false;
  double num_ = 0;
  uint64_t int_ = 0;
  std::string str_;
  std::vector<JsonValue> items_;
  std::vector<Member> members_;

  friend class JsonTreeBuilder;
};

// Parses one JSON object (the whole text; trailing bytes other than white
// space are an error). Invalid UTF-8 inside strings becomes U+FFFD, a
// repeated member name keeps its last value, numbers must fit a double.
// Returns none when the text is not such an object.
std::optional<JsonValue> ParseJsonObject(std::string_view text);

// Appends s as a JSON string literal with the escapes of AppendTo.
void AppendJsonString(std::string& out, std::string_view s);
// Appends d the way AppendTo writes numbers.
void AppendJsonNumber(std::string& out, double d);

}  // namespace orvane::logvane
