// Appends JSON text the way the daemon's encoder writes it: no spaces,
// strings escaped with \" \\ \n \r \t, other control characters and <, >, &,
// U+2028, U+2029 as \u00XX / \u2028 / \u2029, invalid UTF-8 as \ufffd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::jsoncodec {

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Null();
  void Bool(bool b);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void String(std::string_view s);
  // A value that is already JSON text (written as is).
  void RawValue(std::string_view json);

  void BeginObject();
  // The member name; the next call writes its value.
  void Key(std::string_view name);
  void EndObject();
  void BeginArray();
  void EndArray();

  std::string& out() { return out_; }

 private:
  // Writes the separator that the next value or key needs.
  void Separate();

  std::string& out_;
  bool first_ = true;
  bool after_key_ = false;
};

// Appends s as a JSON string literal (quotes included).
void AppendQuoted(std::string& out, std::string_view s);

}  // namespace orvane::jsoncodec
