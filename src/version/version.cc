/*
 * Derives the version texts from the linked stamps and the parsed build information block: pure
 * functions take their inputs as arguments, and the process functions call them once through
 * function-local statics, which C++ initializes once even under concurrent first calls.
 */
#include "version/version.h"

#include <charconv>
#include <mutex>

#include "base/format.h"
#include "base/strings.h"
#include "version/executable.h"

namespace orvane::version {
namespace {

constexpr std::string_view kNoBuildInfo = "-ERR-BuildInfo";
constexpr size_t kCommitPrefixLen = 9;

}  // namespace

std::string ShortFrom(const Stamps& stamps, const EmbeddedInfo& info) {
  // A stamp wins as is; otherwise base "1.2.3\n" trims to "1.2.3" and becomes "1.2.3-dev" plus
  // commitDate, or "1.2.3-ERR-BuildInfo" without valid build information.
  if (!stamps.short_version.empty()) return stamps.short_version;
  std::string base(base::TrimSpace(stamps.base_version));
  if (info.valid) return base + "-dev" + info.commitDate;
  return base + std::string(kNoBuildInfo);
}

std::string LongFrom(const Stamps& stamps, const EmbeddedInfo& info) {
  if (!stamps.long_version.empty()) return stamps.long_version;
  std::string base(base::TrimSpace(stamps.base_version));
  if (info.valid) {
    std::string_view commit = info.commit;
    // With commitDate D, commit "abcdef0123456" and dirty set, this gives
    // "1.2.3-devD-tabcdef012-dirty"; a commit shorter than nine characters is used whole.
    return base::Sprintf("%s-dev%s-t%s%s", base, info.commitDate,
                         commit.substr(0, kCommitPrefixLen), info.dirty ? "-dirty" : "");
  }
  return base + std::string(kNoBuildInfo);
}

bool IsUnstable(std::string_view short_version) {
  size_t first = short_version.find('.');
  if (first == std::string_view::npos) return false;
  std::string_view rest = short_version.substr(first + 1);
  size_t second = rest.find('.');
  if (second == std::string_view::npos) return false;
  std::string_view middle = rest.substr(0, second);
  // Read as Go's strconv.Atoi does: an optional sign, then decimal digits
  // that fit in a signed 64-bit integer.
  std::string_view digits = middle;
  // from_chars accepts no '+', so the sign is dropped; a dropped '-' cannot change whether the
  // value is odd.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Text after the digits or a value beyond 64 bits makes the track stable: "1.39.2" is unstable,
  // "1.3x.0" is stable.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return false;
  return n % 2 != 0;
}

bool IsWindowsGUIPath(std::string_view exe_path) {
  std::string_view name = BaseName(exe_path);
  return base::EqualFoldAscii(name, "orvane-ipn.exe") || base::EqualFoldAscii(name, "orvane-ipn");
}

std::string GitHashOf(std::string_view short_version, std::string_view long_version) {
  std::string prefix = std::string(short_version) + "-";
  // For short "1.2.3" and long "1.2.3-t1-g2" the result is "t1-g2".
  if (long_version.starts_with(prefix)) return std::string(long_version.substr(prefix.size()));
  return std::string(long_version);
}

// ---- process values --------------------------------------------------------

const EmbeddedInfo& GetEmbeddedInfo() {
  static const EmbeddedInfo info = ParseEmbeddedInfo(LinkedBlock());
  return info;
}

std::string Short() {
  static const std::string v = ShortFrom(LinkedStamps(), GetEmbeddedInfo());
  return v;
}

std::string Long() {
  static const std::string v = LongFrom(LinkedStamps(), GetEmbeddedInfo());
  return v;
}

bool IsUnstableBuild() {
  static const bool v = IsUnstable(Short());
  return v;
}

std::string_view Track() { return IsUnstableBuild() ? "unstable" : "stable"; }

bool IsWindowsGUI() {
  static const bool v = [] {
    auto path = ExecutablePath();
    return path.has_value() && IsWindowsGUIPath(*path);
  }();
  return v;
}

std::string versionGitHash() { return GitHashOf(Short(), Long()); }

}  // namespace orvane::version
