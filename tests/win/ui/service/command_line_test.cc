/*
 * Checks that QuoteCommandLineArg leaves plain arguments unchanged but quotes empty arguments and
 * ones holding blanks, tabs or quotes.
 */
#include <gtest/gtest.h>

#include "win/ui/service/command_line.h"

namespace orvane::ui {
namespace {

TEST(QuoteCommandLineArgTest, QuotesOnlyWhatTheParserWouldSplitOrStrip) {
  struct Case {
    std::string in;
    std::string want;
  };
  // In `a\"b` the backslash before the quote doubles and the quote gains its own backslash; `a\\b
  // c` keeps its backslashes because no quote follows them.
  const Case cases[] = {
      {R"(C:\Orvane\orvaned.exe)", R"(C:\Orvane\orvaned.exe)"},
      {R"(C:\Program Files\Orvane\orvaned.exe)", R"("C:\Program Files\Orvane\orvaned.exe")"},
      {"a\tb", "\"a\tb\""},
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(dir with blank\)", R"("dir with blank\\")"},
      {R"(a\\b c)", R"("a\\b c")"},
  };
  for (const Case& c : cases) {
    // Streaming the input names the failing case.
    EXPECT_EQ(QuoteCommandLineArg(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace orvane::ui
