/*
 * Builds the update feed's request address and turns its JSON answer into a version and an
 * installer address. parseFeedAnswer reads the Version and Installer members and keeps only the
 * installer entry for the requested architecture. It resolves that entry with installerURL.
 * wellFormedVersion checks the shape of a version string.
 */
#include "win/ui/updates/update_feed.h"

#include <boost/json.hpp>

#include "base/format.h"
#include "base/strings.h"
#include "net/url/url.h"

namespace orvane::ui {

namespace json = boost::json;

namespace {

std::string_view jsonKind(const json::value& v) {
  switch (v.kind()) {
    case json::kind::bool_: return "bool";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return "number";
    case json::kind::string: return "string";
    case json::kind::array: return "array";
    case json::kind::object: return "object";
    case json::kind::null: return "null";
  }
  return "value";
}

}  // namespace

std::string feedURL(const feedRequest& r) {
  // Example: base B, track stable and arch amd64 give B/stable/?mode=json&os=windows&arch=amd64.
  return r.baseURL + "/" + r.track + "/?mode=json&os=windows&arch=" + r.arch;
}

std::string installerURL(const feedRequest& r, std::string_view value) {
  // An absolute https address is kept as it is. A bare file name such as x.msi becomes
  // B/track/x.msi, escaped. An empty value, a value with a slash, or any other scheme gives an
  // empty string.
  if (value.starts_with("https://")) return std::string(value);
  if (!value.empty() && value.find('/') == std::string_view::npos) {
    return r.baseURL + "/" + r.track + "/" + net::url::PathEscape(value);
  }
  return "";
}

bool wellFormedVersion(std::string_view v) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  int parts = 0;
  for (;;) {
    size_t start = i;
    while (i < v.size() && digit(v[i])) ++i;
    if (i == start) return false;
    ++parts;
    if (i == v.size() || v[i] != '.') break;
    ++i;
  }
  // Accepts two to four dot-separated digit groups and an optional non-empty suffix after '-'.
  // Example: 1.2.3-pre.1 passes; 1 fails on its group count and 1.2. fails on its empty last
  // group.
  if (parts < 2 || parts > 4) return false;
  if (i == v.size()) return true;
  if (v[i] != '-' || i + 1 == v.size()) return false;
  for (char c : v.substr(i + 1)) {
    if (!digit(c) && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != '.' && c != '-') return false;
  }
  return true;
}

base::Result<feedAnswer> parseFeedAnswer(const feedRequest& r, std::string_view body) {
  std::error_code ec;
  json::value doc = json::parse(body, ec);
  if (ec) return base::Fail(base::Errorf("decoding update feed: %s", ec.message()));
  std::string version;
  std::string installer;
  if (doc.is_object()) {
    // The key is matched exactly, for example amd64.msi. Entries for other architectures are only
    // type-checked.
    const std::string key = r.arch + ".msi";
    // Members match without regard to case; a later one overwrites an earlier.
    for (const auto& [name, value] : doc.as_object()) {
      if (base::EqualFoldAscii(name, "Version")) {
        // A null member counts as absent.
        if (value.is_null()) continue;
        if (!value.is_string()) {
          return base::Fail(base::Errorf("decoding update feed: cannot read %s into Version (a string)", jsonKind(value)));
        }
        version = std::string(value.as_string());
      } else if (base::EqualFoldAscii(name, "Installer")) {
        if (value.is_null()) continue;
        if (!value.is_object()) {
          return base::Fail(base::Errorf("decoding update feed: cannot read %s into Installer (an object)", jsonKind(value)));
        }
        for (const auto& [k, v] : value.as_object()) {
          if (!v.is_string() && !v.is_null()) {
            return base::Fail(base::Errorf("decoding update feed: cannot read %s into Installer[%q] (a string)",
                                           jsonKind(v), std::string_view(k)));
          }
          if (k == key && v.is_string()) installer = std::string(v.as_string());
        }
      }
    }
  } else if (!doc.is_null()) {
    // Any document that is neither an object nor null is refused. A null document falls through to
    // the no-version error below.
    return base::Fail(base::Errorf("decoding update feed: cannot read %s into the feed answer (an object)", jsonKind(doc)));
  }
  // An empty Version string fails the same way as a missing one. A missing installer entry gives
  // an empty installer address.
  if (version.empty()) return base::Fail(base::Error("no version found in response JSON"));
  return feedAnswer{std::move(version), installerURL(r, installer)};
}

}  // namespace orvane::ui
