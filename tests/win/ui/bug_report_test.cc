// The bug report's marker and file text, in both builds.
#include <gtest/gtest.h>

#include <regex>

#include "win/ui/updates/bug_report.h"

namespace orvane::ui {
namespace {

TEST(BugReport, LocalMarkerNamesLogIdUtcTimeAndRandomDigits) {
  const std::string logid(64, 'e');
  std::string m = localBugMarker(logid, base::Time::FromUTCDate(2024, 1, 2, 3, 4, 5));
  // The marker is BUG-, the log ID, the UTC time as yyyymmddhhmmss with Z, "-frontend" and 16 hex
  // digits.
  EXPECT_TRUE(std::regex_match(m, std::regex("BUG-e{64}-20240102030405Z-frontend[0-9a-f]{16}"))) << m;
  EXPECT_NE(m, localBugMarker(logid, base::Time::FromUTCDate(2024, 1, 2, 3, 4, 5))) << "random tail";
}

TEST(BugReport, FileTextWithWindowsLineEnds) {
  // Every line ends in CRLF, and the marker line starts with a tab.
  EXPECT_EQ(bugReportText("BUG-x", "help@example.com"),
            "Bugreport marker created:\r\n\r\n\tBUG-x\r\n\r\nEmail that to help@example.com with a description of the "
            "problem.\r\n");
  // randHex(8) yields 16 characters, matching the marker's 16-digit tail.
  EXPECT_EQ(randHex(8).size(), 16u);
}

}  // namespace
}  // namespace orvane::ui
