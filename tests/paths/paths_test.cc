#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "paths/file_ops.h"
#include "paths/migrate.h"
#include "paths/state_dir.h"
#include "paths/test_env.h"

namespace orvane::paths {
namespace {

using orvane::testing::TempDir;

struct Capture {
  std::vector<std::string> lines;
  base::Logf logf() {
    return [this](const base::LogLine& l) { lines.emplace_back(l.text); };
  }
};

void Put(const std::string& path, const std::string& data) {
  ASSERT_FALSE(WriteFile(path, data, 0600)) << path;
}

std::string Get(const std::string& path) {
  auto r = ReadFile(path);
  return r ? *r : "<" + r.error().message() + ">";
}

TEST(TryConfigFileMigrationTest, CopiesTheOldFileIntoANewStateDirAndKeepsTheOld) {
  TempDir tmp;
  std::string old_file = tmp.Join("wg64.log.conf");
  std::string new_file = tmp.Join("state/orvane/orvane-ipn.log.conf");
  Put(old_file, "old contents");
  Capture log;
  EXPECT_EQ(TryConfigFileMigration(log.logf(), old_file, new_file), new_file);
  EXPECT_EQ(Get(new_file), "old contents");
  EXPECT_EQ(Get(old_file), "old contents");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], base::Sprintf("TryConfigFileMigration: successfully migrated: from %v to %v", old_file,
                                        new_file));
}

TEST(TryConfigFileMigrationTest, ChoosesThePathWithoutCopyingWhenNothingToDo) {
  TempDir tmp;
  std::string old_file = tmp.Join("old.conf");
  std::string new_file = tmp.Join("new.conf");
  struct Case {
    const char* name;
    bool old_exists, new_exists;
  };
  for (Case c : {Case{"new exists", true, true}, Case{"old missing", false, false}}) {
    (void)Remove(old_file);
    (void)Remove(new_file);
    if (c.old_exists) Put(old_file, "old");
    if (c.new_exists) Put(new_file, "new");
    Capture log;
    EXPECT_EQ(TryConfigFileMigration(log.logf(), old_file, new_file), new_file) << c.name;
    EXPECT_TRUE(log.lines.empty()) << c.name;
    if (c.new_exists) {
      EXPECT_EQ(Get(new_file), "new") << c.name;
    }
  }
  EXPECT_FALSE(Stat(new_file).has_value());  // "old missing" left no new file
}

// Below a regular file, Linux cannot query the new path ("not a directory"),
// while Windows calls it missing and then fails to make its directory.
TEST(TryConfigFileMigrationTest, NewPathBelowAFile) {
  TempDir tmp;
  std::string old_file = tmp.Join("old.conf");
  Put(old_file, "old");
  Put(tmp.Join("blocker"), "a file where a directory should be");
  std::string new_file = tmp.Join("blocker/new.conf");
  Capture log;
  std::string got = TryConfigFileMigration(log.logf(), old_file, new_file);
  ASSERT_EQ(log.lines.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(got, old_file);
  EXPECT_TRUE(log.lines[0].starts_with("TryConfigFileMigration failed; MkStateDir: mkdir ")) << log.lines[0];
#else
  EXPECT_EQ(got, new_file);
  EXPECT_TRUE(log.lines[0].starts_with("TryConfigFileMigration failed; new file: stat " + new_file + ": "))
      << log.lines[0];
#endif
}

TEST(TryConfigFileMigrationTest, KeepsTheOldPathWhenTheNewFileCannotBeWritten) {
  TempDir tmp;
  std::string old_file = tmp.Join("old.conf");
  Put(old_file, "old");
  // A dangling symbolic link into a missing directory: its status says "does
  // not exist", yet opening it for writing fails.
  std::string new_file = tmp.Join("new.conf");
  std::error_code ec;
  std::filesystem::create_symlink(std::filesystem::path(tmp.Join("missing/target")), std::filesystem::path(new_file), ec);
  if (ec) GTEST_SKIP() << "symbolic links unavailable: " << ec.message();
  Capture log;
  EXPECT_EQ(TryConfigFileMigration(log.logf(), old_file, new_file), old_file);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with("TryConfigFileMigration failed; write newFile: open ")) << log.lines[0];
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::path(new_file)));  // cleaned up
}

TEST(StateDirTest, MkStateDirCreatesParentsAndRejectsFiles) {
  TempDir tmp;
  std::string dir = tmp.Join("a/b/Orvane");
  ASSERT_FALSE(MkStateDir(dir));
  auto st = Stat(dir);
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(st->is_dir);
  EXPECT_FALSE(MkStateDir(dir));  // already there

  Put(tmp.Join("file"), "x");
  base::Error err = ensureStateDirPerms(tmp.Join("file"));
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kInvalidArgument)) << err.message();
  EXPECT_EQ(err.message(), "ensureStateDirPerms " + tmp.Join("file") + ": invalid argument");
  EXPECT_TRUE(base::Is(ensureStateDirPerms(tmp.Join("missing")), base::ErrorKind::kNotExist));
}

#ifndef _WIN32
TEST(StateDirTest, OnlyTheOrvaneDirIsMadePrivate) {
  namespace fs = std::filesystem;
  TempDir tmp;
  for (const char* name : {"Orvane", "other"}) {
    std::string dir = tmp.Join(name);
    fs::create_directory(fs::path(dir));
    fs::permissions(fs::path(dir), fs::perms(0755), fs::perm_options::replace);
    ASSERT_FALSE(ensureStateDirPerms(dir));
    auto perms = fs::status(fs::path(dir)).permissions() & fs::perms::all;
    EXPECT_EQ(perms, std::string(name) == "Orvane" ? fs::perms(0700) : fs::perms(0755)) << name;
  }
}
#endif

TEST(FileOpsTest, DirBaseJoin) {
  EXPECT_EQ(Dir("a/b/c.conf"), "a/b");
  EXPECT_EQ(Dir("c.conf"), ".");
  EXPECT_EQ(Dir("/c.conf"), "/");
  EXPECT_EQ(Base("a/b/c.conf"), "c.conf");
  EXPECT_EQ(Base("a/b/"), "b");
#ifdef _WIN32
  EXPECT_EQ(Dir("C:\\x\\Orvane\\f"), "C:\\x\\Orvane");
  EXPECT_EQ(Base("C:\\x\\Orvane"), "Orvane");
  EXPECT_EQ(Join("C:\\x", "f"), "C:\\x\\f");
#else
  EXPECT_EQ(Join("/x", "f"), "/x/f");
  EXPECT_EQ(Join("/x/", "f"), "/x/f");
#endif
}

}  // namespace
}  // namespace orvane::paths
