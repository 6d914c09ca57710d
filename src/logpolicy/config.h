// The persisted log configuration: the installation's log IDs and the
// collection they belong to, stored as a small JSON file.
//
// File form: one object with the members "Collection", "PrivateID" and
// "PublicID" in this order, the IDs as 64 hex digits, each member on its own
// line indented by one tab, no newline after the closing brace. Reading
// matches member names regardless of case and ignores other members.
// Values are plain data; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "types/logid/logid.h"

namespace orvane::logpolicy {

struct Config {
  std::string Collection;
  logid::PrivateID PrivateID;
  // SHA-256 of PrivateID in a valid configuration.
  logid::PublicID PublicID;

  // See logpolicy::Validate.
  [[nodiscard]] base::Error Validate(std::string_view collection) const;
  // The file form.
  std::string ToBytes() const;
  // Sets PublicID from PrivateID, creates the file's directory (mode 0750
  // where missing) and replaces `path` atomically with ToBytes() (mode 0600):
  // a temporary file "<base>.tmp<random>" in the same directory is written,
  // flushed, closed and moved over `path`. Errors: "%s already exists and is
  // not a regular file" (path), or the first failing step, after which the
  // temporary file is gone. PublicID is updated even on failure.
  [[nodiscard]] base::Error Save(const std::string& path);

  bool operator==(const Config&) const = default;
};

// A configuration with a fresh PrivateID and its PublicID. A failing random
// source ends the process.
Config NewConfig(std::string_view collection);

// Reads the whole file (a read error is returned unchanged) and parses it.
[[nodiscard]] base::Result<Config> ConfigFromFile(const std::string& path);
// Parses the file form. Errors: the JSON parser's text, "json: cannot
// unmarshal <kind> into Go value of type logpolicy.Config" for a document
// that is not an object, "json: cannot unmarshal <kind> into Go struct field
// Config.<Member> of type <type>" for a member of the wrong kind, or an ID's
// parse error. A null document or member leaves the fields zero.
[[nodiscard]] base::Result<Config> ConfigFromBytes(std::string_view bytes);

// First failing test wins:
//   null config:                      "config is nil"
//   another collection (exact match): "config collection %q does not match %q"
//   all-zero PrivateID:               "config has zero PrivateID"
//   PublicID not SHA-256(PrivateID):  "config PrivateID does not match PublicID"
[[nodiscard]] base::Error Validate(const Config* config, std::string_view collection);

}  // namespace orvane::logpolicy
