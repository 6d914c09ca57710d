// The installer's text rules: the PATH edit and upgrade-code parsing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "win/ui/setup/path_edit.h"
#include "win/ui/setup/upgrade_code.h"

namespace orvane::ui {
namespace {

constexpr const char* kEntry = ";%PROGRAMFILES(X86)%\\Orvane IPN";

struct PathCase {
  const char* name;
  std::string before;
  pathEdit edit;
  std::optional<std::string> after;  // nothing: no change needed
};

TEST(PathEditTest, AddsAndRemovesTheEntryByTheInstallersRules) {
  const std::string sys = "C:\\Windows\\system32;C:\\Windows";
  const PathCase cases[] = {
      {"add appends the entry", sys, pathEdit::add, sys + kEntry},
      {"add drops one trailing separator", sys + ";", pathEdit::add, sys + kEntry},
      {"add keeps a second trailing separator", sys + ";;", pathEdit::add, sys + ";" + kEntry},
      {"add to an empty path", "", pathEdit::add, std::string(kEntry)},
      {"add leaves any mention of Orvane", sys + ";D:\\MyOrvaneTools", pathEdit::add, std::nullopt},
      {"add leaves the entry already there", sys + kEntry, pathEdit::add, std::nullopt},
      {"add does not match another case", sys + ";D:\\orvane", pathEdit::add, sys + ";D:\\orvane" + kEntry},
      {"remove deletes the entry", sys + kEntry, pathEdit::remove, sys},
      {"remove deletes every occurrence", sys + kEntry + ";D:\\x" + kEntry, pathEdit::remove, sys + ";D:\\x"},
      {"remove without the entry or a mention", sys, pathEdit::remove, std::nullopt},
      {"remove keeps other mentions", sys + ";D:\\Orvane Tools", pathEdit::remove, sys + ";D:\\Orvane Tools"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(EditedPath(c.before, c.edit), c.after) << c.name;
  }
}

TEST(PathEditTest, RemovingWhatAddingAddedGivesTheTextBack) {
  for (std::string before : {"C:\\Windows", "C:\\Windows;", ""}) {
    auto added = EditedPath(before, pathEdit::add);
    ASSERT_TRUE(added);
    auto removed = EditedPath(*added, pathEdit::remove);
    ASSERT_TRUE(removed);
    // The one trailing ";" that adding dropped is not restored.
    EXPECT_EQ(*removed, before.ends_with(";") ? before.substr(0, before.size() - 1) : before);
  }
}

TEST(UpgradeCodeTest, ParsesTheRegistryFormIntoGuidMemoryOrder) {
  auto code = ParseUpgradeCode("{01234567-89AB-cdef-0123-456789ABCDEF}");
  ASSERT_TRUE(code) << code.error().message();
  const upgradeCode want = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                            0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(*code, want);
  auto lower = ParseUpgradeCode("{01234567-89ab-CDEF-0123-456789abcdef}");
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, want) << "digits of either case match";
}

TEST(UpgradeCodeTest, RefusesEverythingButTheBracedForm) {
  for (const char* text : {
           "01234567-89AB-CDEF-0123-456789ABCDEF",     // no braces
           "{01234567-89AB-CDEF-0123-456789ABCDE}",    // a digit short
           "{01234567-89AB-CDEF-0123-456789ABCDEF0}",  // a digit too many
           "{0123456-789AB-CDEF-0123-456789ABCDEF}",   // dash misplaced
           "{01234567-89AB-CDEF-0123-456789ABCDEG}",   // not hexadecimal
           "{01234567+89AB-CDEF-0123-456789ABCDEF}",
           "(01234567-89AB-CDEF-0123-456789ABCDEF)",
           "Word.Document",  // a program id is not looked up
           "",
       }) {
    auto code = ParseUpgradeCode(text);
    ASSERT_FALSE(code) << text;
    EXPECT_EQ(code.error().message(), std::string("invalid upgrade code \"") + text + "\"");
  }
}

}  // namespace
}  // namespace orvane::ui
