// The package server's update feed: its address for a request, and its
// JSON answer read into a version and an installer address. The answer is
// outside input; nothing here touches the network.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::ui {

// What a feed request needs besides the network.
struct feedRequest {
  std::string baseURL;         // without a trailing "/"
  std::string track;           // "stable" or "unstable"
  std::string arch;            // native architecture ("amd64", "x86", "arm64")
  std::string currentVersion;  // the running short version
  std::string osVersion;       // host information's OS version text
  std::string packaging;       // host information's packaging type; "" sends no header
};

struct feedAnswer {
  std::string version;
  std::string installer;  // empty when the feed names none usable
};

// base + "/" + track + "/?mode=json&os=windows&arch=" + arch.
std::string feedURL(const feedRequest& r);
// The installer address for the feed's value under arch + ".msi": an
// "https://" value unchanged; a bare file name (no "/") under the track's
// folder of the package server, escaped as one path segment ("Orvane
// Setup.msi" gives ".../Orvane%20Setup.msi"); anything else empty.
std::string installerURL(const feedRequest& r, std::string_view value);

// Whether a version text is one the program could be: two to four runs of
// ASCII digits joined by ".", then optionally "-" and a suffix of ASCII
// letters, digits, "." and "-" ("1.76.0", "1.77.12-dev20240102"). "banana",
// " 1.75.0" and "v1.75.0" are not; only well-formed versions are updates.
bool wellFormedVersion(std::string_view v);
// Reads the feed's JSON: "Version" and "Installer" matched without regard
// to case; other members ignored. A decoding error is returned; an empty
// version gives "no version found in response JSON".
[[nodiscard]] base::Result<feedAnswer> parseFeedAnswer(const feedRequest& r, std::string_view body);

}  // namespace orvane::ui
