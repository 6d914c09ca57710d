/*
 * Checks OpenFile, the UTF-8 path conversions and the path separator against real files. The
 * fixture makes a directory under the temporary folder with a random number in its name, and each
 * test builds its paths with In. TearDown removes the tree and ignores any error. On POSIX the
 * tests also check the permission bits and close-on-exec flag of opened files.
 */
#include "base/file_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace orvane::base {
namespace {

// Deleter for UniqueFile; unique_ptr calls it only for a non-null pointer, so a failed OpenFile
// never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// A fresh directory under the system's temporary folder, removed afterwards.
class FilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = "orvane-file-path-" + std::to_string(std::random_device{}());
    dir_ = PathToUtf8(std::filesystem::temp_directory_path() / name);
    std::error_code ec;
    // An ASSERT failure in SetUp skips the test body when the directory cannot be made.
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(dir_), ec)) << dir_ << ": " << ec.message();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(PathFromUtf8(dir_), ec);
  }
  std::string In(std::string_view name) const { return dir_ + kPathSeparator + std::string(name); }

  std::string dir_;
};

TEST(PathSeparatorTest, SlashEverywhereBackslashOnWindows) {
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_TRUE(IsPathSeparator(kPathSeparator));
#ifdef _WIN32
  EXPECT_EQ(kPathSeparator, '\\');
  EXPECT_TRUE(IsPathSeparator('\\'));
#else
  EXPECT_EQ(kPathSeparator, '/');
  EXPECT_FALSE(IsPathSeparator('\\')) << "a backslash is part of a POSIX file name";
#endif
  for (char c : {':', '.', ' ', 'a', '\0'}) EXPECT_FALSE(IsPathSeparator(c)) << int(c);
}

// A failed open returns a marker text with the errno message instead of failing, so the mismatch
// appears in the caller's EXPECT output.
std::string ReadAll(const std::string& path) {
  UniqueFile f(OpenFile(path, "rb"));
  if (!f) return "<open failed: " + std::string(std::strerror(errno)) + ">";
  std::string out;
  char buf[64];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) out.append(buf, n);
  return out;
}

TEST_F(FilePathTest, NamesOutsideAsciiKeepTheirCharacters) {
  // Umlaut and sharp s, CJK and an emoji: no single code page holds them all.
  const std::string name = "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84.txt";
  const std::string path = In(name);
  {
    UniqueFile f(OpenFile(path, "wb"));
    ASSERT_TRUE(f) << path << ": " << std::strerror(errno);
    ASSERT_GE(std::fputs("first", f.get()), 0);
  }
  {
    UniqueFile f(OpenFile(path, "ab"));
    ASSERT_TRUE(f) << path << ": " << std::strerror(errno);
    ASSERT_GE(std::fputs("+second", f.get()), 0);
  }
  EXPECT_EQ(ReadAll(path), "first+second");
  std::vector<std::string> listed;
  // Listing through PathFromUtf8 and converting back through PathToUtf8 must give exactly the name
  // written, as the only entry.
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(dir_))) {
    listed.push_back(PathToUtf8(entry.path().filename()));
  }
  EXPECT_EQ(listed, std::vector<std::string>{name}) << "the directory shows the name as written";
  {
    UniqueFile f(OpenFile(path, "wb"));
    ASSERT_TRUE(f);
  }
  EXPECT_EQ(ReadAll(path), "") << "\"w\" truncates";
}

TEST_F(FilePathTest, AMissingFileIsNotCreatedForReading) {
  // errno is cleared first so the ENOENT checked below comes from this OpenFile call.
  errno = 0;
  UniqueFile f(OpenFile(In("missing.txt"), "rb"));
  EXPECT_FALSE(f);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(In("missing.txt"))));
  UniqueFile g(OpenFile(In("no-such-dir") + kPathSeparator + "x.txt", "ab"));
  EXPECT_FALSE(g) << "appending does not make missing directories";
}

#ifndef _WIN32
TEST_F(FilePathTest, PosixFilesAreCloseOnExecAndTakeTheirPermissionBits) {
  // umask can only be read by setting it, so it is set and put back at once.
  const mode_t umask_now = ::umask(0022);
  ::umask(umask_now);
  const struct {
    const char* mode;
    unsigned perm;
  } cases[] = {{"ab", 0600}, {"wb", 0640}, {"w+", 0666}};
  for (const auto& c : cases) {
    // The name uses the decimal form of perm, so mode ab with 0600 gives perm-a384.
    const std::string path = In(std::string("perm-") + c.mode[0] + std::to_string(c.perm));
    UniqueFile f(OpenFile(path, c.mode, c.perm));
    ASSERT_TRUE(f) << c.mode << ": " << std::strerror(errno);
    struct stat st {};
    ASSERT_EQ(::fstat(::fileno(f.get()), &st), 0);
    // The umask clears bits from the requested mode: with a umask of 0022, 0666 becomes 0644.
    EXPECT_EQ(st.st_mode & 0777, c.perm & ~umask_now) << c.mode;
    EXPECT_NE(::fcntl(::fileno(f.get()), F_GETFD) & FD_CLOEXEC, 0) << c.mode << ": a child process must not inherit it";
  }
  errno = 0;
  EXPECT_EQ(OpenFile(In("bad-mode"), "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(OpenFile(In("bad-mode"), ""), nullptr);
}
#endif

}  // namespace
}  // namespace orvane::base
