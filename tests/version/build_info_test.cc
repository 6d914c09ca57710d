/*
 * Checks how the version texts are derived. The short and long versions come from link-time
 * stamps, or, when those are empty, from build info embedded in the binary. The file also covers
 * parsing that embedded block, the unstable-track rule, recognising the tray program's path and
 * cutting out the git-hash suffix. Most tests are input tables run through ShortFrom, LongFrom,
 * ParseEmbeddedInfo, IsUnstable, IsWindowsGUIPath and GitHashOf. The last test checks that the
 * process-wide accessors agree with those pure forms applied to the stamps linked into this
 * binary.
 */
#include <gtest/gtest.h>

#include "version/build_info.h"
#include "version/version.h"

namespace orvane::version {
namespace {

// Base version as stamped, with its trailing newline; the cases show it is trimmed before use.
constexpr char kBase[] = "1.77.0\n";

// Builds a record whose last field, valid, is true, as ParseEmbeddedInfo sets it when both commit
// and full date are present.
EmbeddedInfo Valid(std::string commit, std::string date, bool dirty = false) {
  return EmbeddedInfo{std::move(commit), std::move(date), dirty, true};
}

TEST(VersionTextTest, ShortAndLongFollowStampsThenBuildInfoThenError) {
  struct Case {
    const char* name;
    Stamps stamps;
    EmbeddedInfo info;
    const char* want_short;
    const char* want_long;
  };
  // Stamps are short, long and base. A stamped short version wins outright. Otherwise valid build
  // info gives <base>-dev<date> as short, and long adds -t plus up to 9 commit characters and
  // -dirty for a modified tree, so commit 0123456789abcdef gives t012345678. Without valid info
  // both become <base>-ERR-BuildInfo, and the last case shows surrounding spaces and CRLF of the
  // base are trimmed.
  const Case cases[] = {
      {"stamped build ignores build info",
       {"1.76.1", "1.76.1-tabcdef012-g345678901", kBase},
       Valid("0123456789abcdef", "20240102"),
       "1.76.1",
       "1.76.1-tabcdef012-g345678901"},
      {"dev build uses commit date and 9 commit digits",
       {"", "", kBase},
       Valid("0123456789abcdef", "20240102"),
       "1.77.0-dev20240102",
       "1.77.0-dev20240102-t012345678"},
      {"dirty tree is marked in long only",
       {"", "", kBase},
       Valid("0123456789abcdef", "20240102", true),
       "1.77.0-dev20240102",
       "1.77.0-dev20240102-t012345678-dirty"},
      {"short commit is used whole",
       {"", "", kBase},
       Valid("abc", "20240102"),
       "1.77.0-dev20240102",
       "1.77.0-dev20240102-tabc"},
      {"no build info", {"", "", kBase}, EmbeddedInfo{}, "1.77.0-ERR-BuildInfo",
       "1.77.0-ERR-BuildInfo"},
      {"invalid build info counts as none",
       {"", "", " 1.77.0 \r\n"},
       EmbeddedInfo{"0123", "", false, false},
       "1.77.0-ERR-BuildInfo",
       "1.77.0-ERR-BuildInfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortFrom(c.stamps, c.info), c.want_short);
    EXPECT_EQ(LongFrom(c.stamps, c.info), c.want_long);
  }
}

TEST(VersionTextTest, ParseEmbeddedInfoRequiresCommitAndFullDate) {
  struct Case {
    const char* block;
    EmbeddedInfo want;
  };
  // Lines are tab-separated build fields; vcs.time gives its date with the dashes removed, so
  // 2024-01-02T03:04:05Z becomes 20240102, and valid needs both a revision and such a date.
  const Case cases[] = {
      {"path\torvane.com/win/gui\nmod\torvane.com\t(devel)\t\nbuild\tvcs=git\n"
       "build\tvcs.revision=0123456789abcdef\nbuild\tvcs.time=2024-01-02T03:04:05Z\n"
       "build\tvcs.modified=true\n",
       {"0123456789abcdef", "20240102", true, true}},
      // Only the exact text "true" marks a modified tree.
      {"build\tvcs.revision=ab\nbuild\tvcs.time=2024-01-02T03:04:05Z\nbuild\tvcs.modified=True\n",
       {"ab", "20240102", false, true}},
      // A time shorter than a date gives no date, so the record is not valid.
      {"build\tvcs.revision=ab\nbuild\tvcs.time=2024-01\n", {"ab", "", false, false}},
      {"build\tvcs.time=2024-01-02T03:04:05Z\n", {"", "20240102", false, false}},
      {"path\torvane.com/win/gui\n", {"", "", false, false}},
      {"", {"", "", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EmbeddedInfo got = ParseEmbeddedInfo(c.block);
    EXPECT_EQ(got.commit, c.want.commit);
    EXPECT_EQ(got.commitDate, c.want.commitDate);
    EXPECT_EQ(got.dirty, c.want.dirty);
    EXPECT_EQ(got.valid, c.want.valid);
  }
}

TEST(VersionTextTest, ReleaseTrackIsOddMiddleNumber) {
  struct Case {
    const char* short_version;
    bool unstable;
  };
  // Unstable means the second dot-separated field parses as an odd integer: 5, 77 and -3 are odd,
  // 4 and 76 even. Fewer than three fields, an empty or non-numeric field, trailing letters, a
  // leading plus and a value too large to parse all count as stable.
  const Case cases[] = {
      {"1.5.0", true},        {"1.4.0", false},       {"1.77.3-dev20240102", true},
      {"1.76.0", false},      {"1.77", false},        {"1", false},
      {"", false},            {"1.x.0", false},       {"1..0", false},
      {"1.-3.0", true},       {"1.+4.0", false},      {"1.5a.0", false},
      {"1.99999999999999999999.0", false},  // does not fit: not a number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUnstable(c.short_version), c.unstable) << c.short_version;
  }
}

TEST(VersionTextTest, WindowsGUIIsTheTrayExecutableByNameOnly) {
  struct Case {
    const char* path;
    bool gui;
  };
  // Only the last path element counts, compared without letter case and with or without .exe, and
  // either slash separates elements; a directory named orvane-ipn.exe or a .bak suffix does not
  // match.
  const Case cases[] = {
      {"C:\\Program Files\\Orvane\\orvane-ipn.exe", true},
      {"D:\\Some Folder\\ORVANE-IPN.EXE", true},
      {"C:/tools/Orvane-Ipn", true},
      {"orvane-ipn.exe", true},
      {"C:\\Program Files\\Orvane\\orvaned.exe", false},
      {"C:\\orvane-ipn.exe\\other.exe", false},
      {"C:\\Program Files\\Orvane\\orvane-ipn.exe.bak", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWindowsGUIPath(c.path), c.gui) << c.path;
  }
}

TEST(VersionTextTest, GitHashDropsShortPrefixOnlyWhenPresent) {
  // GitHashOf removes "<short>-" from the front of long; when long does not start with that text,
  // including when long equals short as in the error case, long is returned whole.
  EXPECT_EQ(GitHashOf("1.76.1", "1.76.1-tabcdef012-g345678901"), "tabcdef012-g345678901");
  EXPECT_EQ(GitHashOf("1.77.0-dev20240102", "1.77.0-dev20240102-t012345678"), "t012345678");
  // "1.7.1-" is not a prefix of "1.7.10-...": nothing is cut.
  EXPECT_EQ(GitHashOf("1.7.1", "1.7.10-tabc-gdef"), "1.7.10-tabc-gdef");
  EXPECT_EQ(GitHashOf("1.77.0-ERR-BuildInfo", "1.77.0-ERR-BuildInfo"), "1.77.0-ERR-BuildInfo");
}

// The running test binary carries a generated block; the process values must
// be derived from it exactly as the pure forms say.
TEST(VersionTextTest, ProcessValuesComeFromTheLinkedStamps) {
  Stamps stamps = LinkedStamps();
  EXPECT_EQ(Short(), ShortFrom(stamps, GetEmbeddedInfo()));
  EXPECT_EQ(Long(), LongFrom(stamps, GetEmbeddedInfo()));
  EXPECT_EQ(IsUnstableBuild(), IsUnstable(Short()));
  EXPECT_EQ(Track(), IsUnstableBuild() ? "unstable" : "stable");
  // This test binary is not the tray program, so its own path must not match.
  EXPECT_FALSE(IsWindowsGUI());
  EXPECT_EQ(versionGitHash(), GitHashOf(Short(), Long()));

  // base_version carries its trailing newline, which is dropped before the prefix checks.
  std::string base = stamps.base_version;
  ASSERT_TRUE(base.ends_with("\n"));
  base.pop_back();
  EXPECT_TRUE(Short().starts_with(base)) << Short();
  EXPECT_TRUE(Long().starts_with(Short())) << Long();
  if (!stamps.short_version.empty()) {
    // A build from a git tree stamps "<short>-t<9 hex>-g<9 hex>".
    EXPECT_EQ(stamps.short_version, base);
    // t plus 9 hex, -g, then 9 hex is 1 + 9 + 2 + 9 = 21 characters, as in tabcdef012-g345678901.
    EXPECT_EQ(versionGitHash().size(), 1 + 9 + 2 + 9) << versionGitHash();
  }
}

}  // namespace
}  // namespace orvane::version
