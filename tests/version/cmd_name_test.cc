#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/hex.h"
#include "version/cmd_name.h"
#include "version/executable.h"

namespace orvane::version {
namespace {

constexpr size_t kRead = 64 * 1024;

// Marker bytes are decoded at run time: as raw constants they would sit in
// this test binary and be found by the scan of the binary itself.
std::string Marker(std::string_view hex) {
  auto bytes = base::HexDecode(hex);
  EXPECT_TRUE(bytes.has_value());
  return std::string(bytes->begin(), bytes->end());
}
std::string StartMarker() { return Marker("3077af0c9274080241e1c107e6d618e6"); }
std::string EndMarker() { return Marker("f932433186182072008242104116d8f2"); }

class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("orvane-cmdname-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + std::to_string(counter++) + ".bin"))
                .string();
    std::ofstream out(path_, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(CmdNameTest, FallbackIsLowerCasedLastElementWithoutExe) {
  EXPECT_EQ(FallbackCmdName("C:\\Program Files\\Orvane\\Orvane-IPN.EXE"), "orvane-ipn");
  EXPECT_EQ(FallbackCmdName("/usr/bin/version_test"), "version_test");
  EXPECT_EQ(FallbackCmdName("C:/x/tool.exe.exe"), "tool.exe");
  EXPECT_EQ(FallbackCmdName(""), ".");
}

TEST(CmdNameTest, NameIsLastElementOfFirstPathLine) {
  struct Case {
    const char* block;
    const char* fallback;
    const char* want;
  };
  const Case cases[] = {
      {"path\torvane.com/win/gui\nmod\torvane.com/win/gui\t(devel)\t\n", "orvane-ipn", "gui"},
      {"mod\tx\npath\torvane.com/cmd/orvaned\npath\tsecond/one\n", "orvaned", "orvaned"},
      {"path\ta/b/c//\n", "f", "c"},
      {"path\t\n", "f", "."},
      {"path\t///\n", "f", "/"},
      {"path\tgui", "f", "gui"},  // last line without a line end
      // Names of the tunnel engine's packages never name the tray program.
      {"path\torvane.com/wgengine\n", "orvane-ipn", "orvane-ipn"},
      {"path\torvane.com/wgengine\n", "other", "wgengine"},
      {"mod\torvane.com/win/gui\n", "fallback", "fallback"},
      {"pathx\ta/b\npath a/b\n", "fallback", "fallback"},
      {"", "fallback", "fallback"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CmdNameFromBlock(c.block, c.fallback), c.want) << c.block;
  }
}

TEST(CmdNameTest, FindsBlockWhoseMarkersStraddleReadBoundaries) {
  const std::string text = "path\torvane.com/win/gui\nbuild\tvcs.revision=abc\n";
  // The start marker begins 7 bytes before the first 64 KiB boundary and the
  // end marker 5 bytes before the second, so each straddles two reads.
  const std::string prefix(kRead - 7, 'A');
  const size_t block_start = prefix.size() + 16;
  const std::string block = text + std::string(2 * kRead - 5 - block_start - text.size(), 'B');
  const std::string contents = prefix + StartMarker() + block + EndMarker() + std::string(100, 'C');
  ASSERT_EQ(contents.find(EndMarker()), 2 * kRead - 5);
  const std::string& want = block;
  TempFile f(contents);
  auto got = ReadBuildInfoBlock(f.path());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, want);
  EXPECT_EQ(CmdNameForExe(f.path()), "gui");
}

TEST(CmdNameTest, RefusesMissingMarkersAndOversizedBlocks) {
  {
    TempFile f(std::string(3 * kRead, 'x'));
    auto got = ReadBuildInfoBlock(f.path());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "start marker not found");
  }
  {
    TempFile f("junk" + StartMarker() + "path\ta/b\n");
    auto got = ReadBuildInfoBlock(f.path());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "end marker not found");
  }
  {
    TempFile f(StartMarker() + "path\ta/b\n" + std::string(kRead, 'y') + EndMarker());
    auto got = ReadBuildInfoBlock(f.path());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "mod info too large");
    // Any failure gives the name from the file's own path.
    EXPECT_EQ(CmdNameForExe(f.path()), FallbackCmdName(f.path()));
  }
  {
    // A block of exactly 64 KiB is still accepted.
    std::string text = "path\ta/b\n" + std::string(kRead - 9, 'z');
    TempFile f(StartMarker() + text + EndMarker());
    auto got = ReadBuildInfoBlock(f.path());
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, text);
  }
  auto missing = ReadBuildInfoBlock("no-such-dir/no-such-file.exe");
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(CmdNameForExe("no-such-dir/No-Such-File.EXE"), "no-such-file");
}

// The scan must find the generated block of the running binary, not a copy of
// the marker bytes elsewhere in it.
TEST(CmdNameTest, RunningTestBinaryIsNamedByItsPackagePath) {
  auto exe = ExecutablePath();
  ASSERT_TRUE(exe.has_value()) << exe.error().message();
  auto block = ReadBuildInfoBlock(*exe);
  ASSERT_TRUE(block.has_value()) << block.error().message();
  EXPECT_TRUE(block->starts_with("path\torvane.com/tests/version_test\n")) << *block;
  EXPECT_EQ(CmdNameForExe(*exe), "version_test");
  EXPECT_EQ(CmdName(), "version_test");
}

}  // namespace
}  // namespace orvane::version
