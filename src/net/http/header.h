// HTTP header fields: an ordered multi-map whose names compare without
// regard to ASCII case. Names keep the spelling of their first use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::net::http {

// Whether `name` may be sent as a field name: a non-empty HTTP token
// (letters, digits and ! # $ % & ' * + - . ^ _ ` | ~). Anything else could
// end the field early or start another one on the wire.
bool ValidFieldName(std::string_view name);

class Header {
 public:
  using Field = std::pair<std::string, std::string>;

  Header() = default;
  Header(std::initializer_list<Field> fields);

  // Replaces every value of `name` with `value`.
  void Set(std::string_view name, std::string_view value);
  // Adds one more value for `name`.
  void Add(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  // The first value of `name`, or "" when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  // True when one of the comma-separated values of `name` equals `token`
  // (ignoring case), e.g. Connection: close.
  bool HasToken(std::string_view name, std::string_view token) const;

  // Every field in order of addition.
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace orvane::net::http
