/*
 * Checks the tray program's command-line handling: matchVerb picks a maintenance verb with its
 * remaining arguments or asks for usage, chooseUI decides between running the tray, printing usage
 * and refusing server mode, and usageMessage builds the usage text around the program path.
 */
#include "win/gui/command_line.h"

#include <gtest/gtest.h>

namespace orvane::gui {
namespace {

using args = std::vector<std::string>;

TEST(MatchVerbTest, VerbsAndTheirArgumentCounts) {
  struct Case {
    args argv;
    std::optional<verbKind> verb;
    bool usage;
    args rest;
  };
  // /push needs exactly one argument and /rmbundle at least one, else usage is asked for; /install
  // and /uninstall keep whatever follows. Unknown or differently cased switches give neither a
  // verb nor usage.
  const Case cases[] = {
      {{"ipn"}, std::nullopt, false, {}},
      {{"ipn", "/push", "a.txt"}, verbKind::push, false, {"a.txt"}},
      {{"ipn", "/push"}, std::nullopt, true, {}},
      {{"ipn", "/push", "a.txt", "b.txt"}, std::nullopt, true, {}},
      {{"ipn", "/install"}, verbKind::install, false, {}},
      {{"ipn", "/install", "extra", "more"}, verbKind::install, false, {"extra", "more"}},
      {{"ipn", "/rmbundle"}, std::nullopt, true, {}},
      {{"ipn", "/rmbundle", "{CODE}"}, verbKind::rmbundle, false, {"{CODE}"}},
      {{"ipn", "/rmbundle", "{CODE}", "123"}, verbKind::rmbundle, false, {"{CODE}", "123"}},
      {{"ipn", "/uninstall", "x"}, verbKind::uninstall, false, {"x"}},
      {{"ipn", "/uninstallwintun"}, verbKind::uninstallwintun, false, {}},
      // Letter case counts: these are not verbs.
      {{"ipn", "/INSTALL"}, std::nullopt, false, {}},
      {{"ipn", "/Push", "a.txt"}, std::nullopt, false, {}},
      {{"ipn", "/client"}, std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    verbMatch m = matchVerb(c.argv);
    EXPECT_EQ(m.usage, c.usage);
    ASSERT_EQ(m.verb.has_value(), c.verb.has_value());
    if (m.verb) {
      EXPECT_EQ(m.verb->kind, *c.verb);
      EXPECT_EQ(m.verb->args, c.rest);
    }
  }
}

TEST(ChooseUITest, ClientAloneRunsTheTrayAnythingElseIsRefused) {
  // Only no argument or /client alone runs the tray; /server is refused whatever follows it, and
  // anything else, including /CLIENT, asks for usage.
  EXPECT_EQ(chooseUI({"ipn"}), uiChoice::runUI);
  EXPECT_EQ(chooseUI({"ipn", "/client"}), uiChoice::runUI);
  EXPECT_EQ(chooseUI({"ipn", "/client", "x"}), uiChoice::usage);
  EXPECT_EQ(chooseUI({"ipn", "/CLIENT"}), uiChoice::usage);
  EXPECT_EQ(chooseUI({"ipn", "/server"}), uiChoice::refuseServer);
  EXPECT_EQ(chooseUI({"ipn", "/server", "x"}), uiChoice::refuseServer);
  EXPECT_EQ(chooseUI({"ipn", "--help"}), uiChoice::usage);
}

TEST(UsageTest, NamesTheProgramPath) {
  // The path is inserted as given, with no quoting or trimming.
  EXPECT_EQ(usageMessage("C:\\P\\orvane-ipn.exe"),
            "Usage: C:\\P\\orvane-ipn.exe [</install|/uninstall|/uninstallwintun|/rmbundle <UpgradeCode> [WaitPID]|"
            "/push <filename>>]");
}

}  // namespace
}  // namespace orvane::gui
