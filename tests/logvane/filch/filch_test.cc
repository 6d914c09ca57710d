/*
 * Tests a two-file line buffer in which one file collects writes while the other is read. Each
 * test seeds the files directly with Put and SetAge to reproduce what a crash or an earlier run
 * leaves, opens a Filch on them, and checks the lines from TryReadLine, the effect of Commit, and
 * the bytes left on disk. Drain stands in for the uploader, reading and committing until nothing
 * more comes. Take leaves lines uncommitted, as a batch in hand at a kill.
 */
#include "logvane/filch/filch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include "base/win/windows_lean.h"
#else
#include <unistd.h>
#endif

namespace orvane::filch {
namespace {

namespace fs = std::filesystem;

class FilchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // A random directory per test keeps runs from sharing buffer files.
    dir_ = fs::temp_directory_path() / ("filch-test-" + std::to_string(rd()));
    fs::create_directories(dir_);
    base_ = (dir_ / "orvane-ipn").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(int n) const { return base_ + ".log" + std::to_string(n) + ".txt"; }
  std::string Contents(int n) const {
    std::ifstream in(Path(n), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Truncates, so a seeded file holds exactly `data`.
  void Put(int n, std::string_view data) const {
    std::ofstream out(Path(n), std::ios::binary | std::ios::trunc);
    out << data;
  }
  // Backdates the modification time, which the role choice between the two files compares.
  void SetAge(int n, std::chrono::seconds age) const {
    fs::last_write_time(Path(n), fs::file_time_type::clock::now() - age);
  }
  std::unique_ptr<Filch> Open(Options o = {}) {
    base::Result<std::unique_ptr<Filch>> f = Filch::New(base_, o);
    EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().message());
    return f ? std::move(*f) : nullptr;
  }
  // Reads every waiting line, committing whenever the reader waits for it,
  // as the uploader does after each delivered batch.
  static std::vector<std::string> Drain(Filch& f) {
    std::vector<std::string> lines;
    for (bool committed = false;;) {
      logvane::ReadLineResult r = f.TryReadLine();
      EXPECT_FALSE(r.err) << r.err.message();
      if (r.line) {
        lines.emplace_back(*r.line);
        committed = false;
        continue;
      }
      // Only an empty read right after a commit ends the drain: a commit can release lines held
      // back until then, so one empty read alone is not enough.
      if (committed) return lines;
      // Commit returns an empty error on success.
      EXPECT_FALSE(f.Commit());
      committed = true;
    }
  }
  // Reads up to `n` lines without committing them: a batch in hand.
  static std::vector<std::string> Take(Filch& f, size_t n) {
    std::vector<std::string> lines;
    while (lines.size() < n) {
      logvane::ReadLineResult r = f.TryReadLine();
      EXPECT_FALSE(r.err) << r.err.message();
      // Nothing ready ends the batch early, so fewer than `n` lines can come back.
      if (!r.line) break;
      lines.emplace_back(*r.line);
    }
    return lines;
  }

  fs::path dir_;
  std::string base_;
};

using Lines = std::vector<std::string>;

TEST_F(FilchTest, BothEmptyWritesToFirstFileAndReadsNothingWithoutError) {
  auto f = Open();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->recovered(), 0);
  logvane::ReadLineResult r = f->TryReadLine();
  EXPECT_FALSE(r.line);
  // An empty buffer reads as neither a line nor an error.
  EXPECT_FALSE(r.err);
  // The swap made file 2 the collecting file; a fresh open starts on file 1.
  ASSERT_FALSE(f->Close());
  auto g = Open();
  logvane::WriteResult w = g->Write("a");
  // Two bytes: "a" plus the newline added to it.
  EXPECT_EQ(w.n, 2u);
  EXPECT_FALSE(w.err);
  EXPECT_EQ(Contents(1), "a\n");
  EXPECT_EQ(Contents(2), "");
  EXPECT_EQ(Drain(*g), (Lines{"a\n"}));
  ASSERT_FALSE(g->Close());
}

TEST_F(FilchTest, OnlySecondFileWithDataIsReadFirstThenNewWrites) {
  Put(2, "old1\nold2\n");
  auto f = Open();
  // 10 is the byte count of "old1\nold2\n", the data found at open.
  EXPECT_EQ(f->recovered(), 10);
  ASSERT_FALSE(f->Write("new1\n").err);
  EXPECT_EQ(Contents(1), "new1\n");
  EXPECT_EQ(Drain(*f), (Lines{"old1\n", "old2\n", "new1\n"}));
  ASSERT_FALSE(f->Write("new2").err);
  EXPECT_EQ(Drain(*f), (Lines{"new2\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, BothWithDataReadOlderFirstAndAppendToNewer) {
  Put(1, "newer-1\n");
  Put(2, "older-1\nolder-2\n");
  SetAge(2, std::chrono::seconds(100));
  auto f = Open();
  // 24 is 8 bytes in file 1 plus 16 in file 2: recovered counts both files.
  EXPECT_EQ(f->recovered(), 24);
  // New entries go after what the newer file holds, never over it.
  ASSERT_FALSE(f->Write("new-1").err);
  EXPECT_EQ(Contents(1), "newer-1\nnew-1\n");
  EXPECT_EQ(Drain(*f), (Lines{"older-1\n", "older-2\n", "newer-1\n", "new-1\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, NewEntryNeverJoinsALineACrashCutShort) {
  // File 1 ends mid-line, as a crash can leave it; "newer-cut" must come back as a line of its
  // own, not joined with the next write.
  Put(1, "newer-1\nnewer-cut");
  Put(2, "older-1\n");
  SetAge(2, std::chrono::seconds(100));
  auto f = Open();
  ASSERT_FALSE(f->Write("new-1").err);
  EXPECT_EQ(Drain(*f), (Lines{"older-1\n", "newer-1\n", "newer-cut\n", "new-1\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, RoleChoiceWhenBothHoldData) {
  // Equal times: file 1 counts as the newer (collecting) one. A blanked
  // start marks the drained file whatever the times say.
  const struct {
    const char* name;
    std::string one, two;
    // Which file SetAge makes 100 seconds older.
    int older;  // 0: equal times
    Lines want;
  } cases[] = {
      {"equal times", "one\n", "two\n", 0, {"two\n", "one\n"}},
      {"file 1 older", "one\n", "two\n", 1, {"one\n", "two\n"}},
      {"blanked start beats time", "\n\nleft\n", "two\n", 2, {"left\n", "two\n"}},
      {"both blanked: time decides", "\none\n", "\ntwo\n", 1, {"one\n", "two\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(1, c.one);
    Put(2, c.two);
    // File 2 is given file 1's exact time rather than trusting two writes to land on the same
    // timestamp.
    if (c.older == 0) fs::last_write_time(Path(2), fs::last_write_time(Path(1)));
    if (c.older != 0) SetAge(c.older, std::chrono::seconds(100));
    auto f = Open();
    EXPECT_EQ(Drain(*f), c.want);
    ASSERT_FALSE(f->Close());
  }
}

TEST_F(FilchTest, LinesInHandSurviveACrashAndDeliveredOnesDoNotReturn) {
  {
    auto f = Open();
    for (int i = 1; i <= 6; ++i) ASSERT_FALSE(f->Write("r" + std::to_string(i)).err);
    // First batch delivered; second in hand when the process dies.
    EXPECT_EQ(Take(*f, 2), (Lines{"r1\n", "r2\n"}));
    // Only r1 and r2 are delivered; r3 and r4 are taken but not committed.
    ASSERT_FALSE(f->Commit());
    EXPECT_EQ(Take(*f, 2), (Lines{"r3\n", "r4\n"}));
    ASSERT_FALSE(f->Write("r7").err);
    // No Close: the files are left as a kill leaves them.
  }
  // Reopened without Close: the uncommitted r3 and r4 come back, the committed r1 and r2 do not.
  auto f = Open();
  EXPECT_EQ(Drain(*f), (Lines{"r3\n", "r4\n", "r5\n", "r6\n", "r7\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, DryFileWaitsForCommitBeforeSwapping) {
  auto f = Open();
  ASSERT_FALSE(f->Write("a").err);
  // The first read swapped collection to file 2, so "b" lands there.
  EXPECT_EQ(Take(*f, 5), (Lines{"a\n"}));
  ASSERT_FALSE(f->Write("b").err);
  // "a" is still undelivered: its file is kept and "b" waits.
  EXPECT_EQ(Take(*f, 5), Lines{});
  EXPECT_EQ(Contents(1), "a\n");
  ASSERT_FALSE(f->Commit());
  // With every line of file 1 delivered, the commit leaves it empty.
  EXPECT_EQ(Contents(1), "");
  EXPECT_EQ(Take(*f, 5), (Lines{"b\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, CommitInsideAFileBlanksDeliveredLinesAndReadingGoesOn) {
  std::string big;
  Lines want;
  for (int i = 0; i < 3000; ++i) {
    std::string line = "line-" + std::to_string(i) + "-" + std::string(40, 'q') + "\n";
    big += line;
    want.push_back(line);
  }
  Put(1, big);
  auto f = Open();
  // 1000 of the 3000 lines delivered, so the commit lands in the middle of file 1.
  Lines got = Take(*f, 1000);
  ASSERT_FALSE(f->Commit());
  std::string stored = Contents(1);
  size_t delivered = 0;
  for (int i = 0; i < 1000; ++i) delivered += want[i].size();
  // Delivered bytes are overwritten by newlines in place, so the file keeps its length and
  // undelivered lines keep their offsets.
  EXPECT_EQ(stored.substr(0, delivered), std::string(delivered, '\n'));
  EXPECT_EQ(stored.substr(delivered), big.substr(delivered));
  // Reading continues where it stopped, across the blanked stretch.
  Lines rest = Drain(*f);
  got.insert(got.end(), rest.begin(), rest.end());
  // The blank lines left by the commit are never returned as lines.
  EXPECT_EQ(got, want);
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, LastLineWithoutNewlineIsReturnedWithoutOne) {
  Put(1, "a\nb");
  auto f = Open();
  // Only the final line lacks a newline, and it is returned as stored.
  EXPECT_EQ(Drain(*f), (Lines{"a\n", "b"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, SizeIsFirstTestedOnThe101stWrite) {
  // 10 bytes is passed after the first few writes, so only the write count can hold back the size
  // test.
  auto f = Open(Options{.MaxFileSize = 10});
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(f->Write("l" + std::to_string(i)).err);
  // After 100 writes file 1 is far over 10 bytes, yet nothing has moved.
  EXPECT_EQ(Contents(2), "") << "no size test before the 101st write";
  ASSERT_FALSE(f->Write("l100").err);
  std::string first100;
  for (int i = 0; i < 100; ++i) first100 += "l" + std::to_string(i) + "\n";
  // The 101st write moved the first 100 lines to file 2 and went alone into file 1.
  EXPECT_EQ(Contents(2), first100);
  EXPECT_EQ(Contents(1), "l100\n");
  Lines want;
  for (int i = 0; i <= 100; ++i) want.push_back("l" + std::to_string(i) + "\n");
  EXPECT_EQ(Drain(*f), want);
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, FoldWhileIdleKeepsFoldedLinesIntactAndOrdered) {
  // After a drain the reader is gone; a fold must not leave the folded lines
  // where the next writes overwrite them.
  auto f = Open(Options{.MaxFileSize = 10});
  // Draining first leaves the reader with nothing in hand when the fold comes.
  EXPECT_EQ(Drain(*f), Lines{});
  Lines want;
  for (int i = 0; i < 150; ++i) {
    std::string line = "record-" + std::to_string(i) + "\n";
    ASSERT_FALSE(f->Write(line).err);
    want.push_back(line);
  }
  // All 150 lines come back in order, though the fold at the 101st write moved the first 100 of
  // them.
  EXPECT_EQ(Drain(*f), want);
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, FoldDuringReadGivesUpUnreadLinesButNeverSplicesLines) {
  std::string old;
  for (int i = 0; i < 500; ++i) old += "old-" + std::to_string(i) + "-" + std::string(20, 'x') + "\n";
  Put(1, old);
  auto f = Open(Options{.MaxFileSize = 10});
  // One read leaves the reader partway into file 1's 500 old lines, and the first read made file 2
  // the collecting file.
  logvane::ReadLineResult r = f->TryReadLine();
  ASSERT_TRUE(r.line);
  EXPECT_EQ(*r.line, "old-0-" + std::string(20, 'x') + "\n");
  Lines want;
  for (int i = 0; i < 101; ++i) {
    std::string line = "new-" + std::to_string(i) + "\n";
    ASSERT_FALSE(f->Write(line).err);
    want.push_back(line);
  }
  // The fold replaced the unread old lines by the first 100 new ones.
  EXPECT_EQ(Drain(*f), want);
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, LineTooLongEndsThatFileOnceAndReadingGoesOn) {
  // 70000 bytes is over the longest line that fits, which holds 65535 bytes before its newline.
  Put(1, "ok\n" + std::string(70000, 'z') + "\nlost\n");
  auto f = Open();
  logvane::ReadLineResult r = f->TryReadLine();
  ASSERT_TRUE(r.line);
  EXPECT_EQ(*r.line, "ok\n");
  r = f->TryReadLine();
  // The long line is reported once, and "lost" after it in the same file is not read.
  EXPECT_FALSE(r.line);
  EXPECT_EQ(r.err.message(), "filch: line too long");
  ASSERT_FALSE(f->Write("next").err);
  // Later writes are read normally after the error.
  EXPECT_EQ(Drain(*f), (Lines{"next\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, LongestLineThatFitsIsRead) {
  // 65535 bytes plus the newline is the largest line that reads back whole.
  std::string line(65535, 'w');
  Put(1, line + "\n" + "after\n");
  auto f = Open();
  EXPECT_EQ(Drain(*f), (Lines{line + "\n", "after\n"}));
  ASSERT_FALSE(f->Close());
}

TEST_F(FilchTest, MoveContentsCutsDestinationToCopiedLength) {
  Put(1, "long destination content\n");
  Put(2, "short\n");
  auto dst = File::Open(Path(1));
  auto src = File::Open(Path(2));
  ASSERT_TRUE(dst && src);
  // An empty error means success; without the cut, the tail of the longer old content would stay
  // after "short\n".
  ASSERT_FALSE(moveContents(**dst, **src));
  EXPECT_EQ(Contents(1), "short\n");
  EXPECT_EQ(Contents(2), "");
}

TEST_F(FilchTest, OpenFailureIsWrapped) {
  // The parent directory does not exist, so the open fails.
  base::Result<std::unique_ptr<Filch>> f = Filch::New((dir_ / "missing-dir" / "x").string());
  ASSERT_FALSE(f.has_value());
  EXPECT_TRUE(f.error().message().starts_with("filch: open ")) << f.error().message();
}

TEST_F(FilchTest, BufferFileThatIsALinkIsRefusedAndItsTargetUntouched) {
  fs::path existing = dir_ / "precious.txt";
  {
    std::ofstream out(existing, std::ios::binary);
    out << "keep me\n";
  }
  fs::path missing = dir_ / "never-created.txt";
  // A link to an existing file and a link to a missing one: the first must stay unchanged and the
  // second must never be created.
  for (const fs::path& target : {existing, missing}) {
    // Clears the previous pass's link so each pass makes a fresh one.
    fs::remove(Path(1));
#ifdef _WIN32
    // 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (Windows 10); older
    // systems refuse the flag, so it is tried without as well.
    std::wstring link = fs::path(Path(1)).wstring(), to = target.wstring();
    if (!::CreateSymbolicLinkW(link.c_str(), to.c_str(), 2) && !::CreateSymbolicLinkW(link.c_str(), to.c_str(), 0)) {
      GTEST_SKIP() << "cannot make a symbolic link here: error " << ::GetLastError();
    }
    // Wine 8 reports success but makes a link that does not resolve.
    DWORD attrs = ::GetFileAttributesW(link.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
      GTEST_SKIP() << "symbolic links made here are not reparse points";
    }
    const std::string want = "filch: open " + Path(1) + ": is a reparse point";
#else
    std::error_code ec;
    fs::create_symlink(target, Path(1), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The strerror text of ELOOP.
    const std::string want = "filch: open " + Path(1) + ": Too many levels of symbolic links";
#endif
    base::Result<std::unique_ptr<Filch>> f = Filch::New(base_);
    ASSERT_FALSE(f.has_value()) << target;
    EXPECT_EQ(f.error().message(), want);
  }
  std::ifstream in(existing, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "keep me\n");
  EXPECT_FALSE(fs::exists(missing));
}

// Writes once through the OS handle or descriptor and once through C stdio, so the redirection is
// checked at both levels.
void WriteStderrBothWays(const std::string& os_text, const std::string& crt_text) {
#ifdef _WIN32
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), os_text.data(), static_cast<DWORD>(os_text.size()), &n,
              nullptr);
#else
  ASSERT_EQ(::write(2, os_text.data(), os_text.size()), static_cast<ssize_t>(os_text.size()));
#endif
  // Flushed so the stdio text is in the file before Contents reads it.
  std::fputs(crt_text.c_str(), stderr);
  std::fflush(stderr);
}

TEST_F(FilchTest, RedirectedStderrFollowsCollectingFileAcrossSwaps) {
  auto f = Open(Options{.ReplaceStderr = true});
  // The original stream is kept so that Close can give it back.
  ASSERT_TRUE(f->OrigStderr());
  ASSERT_FALSE(f->Write("w1").err);
  WriteStderrBothWays("os1\n", "crt1\n");
  // Both kinds of stderr writes land in the collecting file, in write order, among the logged
  // lines.
  EXPECT_EQ(Contents(1), "w1\nos1\ncrt1\n");
  // The first read swaps: file 2 collects now, and standard error with it.
  logvane::ReadLineResult r = f->TryReadLine();
  ASSERT_TRUE(r.line);
  EXPECT_EQ(*r.line, "w1\n");
  WriteStderrBothWays("os2\n", "crt2\n");
  ASSERT_FALSE(f->Write("w2").err);
  // After the swap, stderr writes follow the collecting file to file 2.
  EXPECT_EQ(Contents(2), "os2\ncrt2\nw2\n");
  EXPECT_EQ(Drain(*f), (Lines{"os1\n", "crt1\n", "os2\n", "crt2\n", "w2\n"}));
  ASSERT_FALSE(f->Close());
  // The program's error stream is given back.
  std::fputs("after close\n", stderr);
  std::fflush(stderr);
  // After Close, stderr text reaches neither buffer file.
  EXPECT_EQ(Contents(1).find("after close"), std::string::npos);
  EXPECT_EQ(Contents(2).find("after close"), std::string::npos);
}

}  // namespace
}  // namespace orvane::filch
