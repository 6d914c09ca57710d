// Collecting received files from the simulator into a Downloads folder of
// the test's own, on the real file system of each build (under Wine: Wine's
// file system through the wide Win32 calls the program makes).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "client/sim_fixture.h"
#include "net/conn/tcp_dialer.h"
#include "servers/http_test_server.h"
#include "test_dir.h"
#include "win/ui/received_file_io.h"
#include "win/ui/received_files.h"

namespace orvane::ui {
namespace {


#ifdef _WIN32
constexpr bool kCaseInsensitiveFS = true;
#else
constexpr bool kCaseInsensitiveFS = false;
#endif

TEST(ReceivedFileName, SafeNameRule) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"report.pdf", true},
      {".profile", true},
      {"archive.tar.gz", true},
      {"name with spaces.txt", true},
      {" leading blank.txt", true},
      {"日本語のファイル.txt", true},
      {"a\u2215b.txt", true},  // DIVISION SLASH is not a separator
      {"a\uFF3Cb.txt", true},  // FULLWIDTH REVERSE SOLIDUS neither
      {"CONSOLE.txt", true},
      {"COM10", true},
      {"nul-ish", true},
      {"LPT", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"..\\x", false},
      {"a/b", false},
      {"/etc/passwd", false},
      {"C:", false},
      {"C:evil.exe", false},
      {"\\\\server\\share\\x", false},
      {"\\\\?\\C:\\x", false},
      {"a.txt:stream", false},
      {"a.txt::$DATA", false},
      {"CON", false},
      {"con.txt", false},
      {"Nul.tar.gz", false},
      {"aux .txt", false},
      {"COM1", false},
      {"lpt9.log", false},
      {"COM0", false},
      {"COM\u00B9.txt", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"a.", false},
      {"a ", false},
      {"a.txt. ", false},
      {"...", false},
      {"a\tb", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\u0085b", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"\xff\xfe.txt", false},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
  };
  for (const auto& c : cases) {
    base::Error err = checkReceivedFileName(c.name);
    EXPECT_EQ(!err, c.ok) << '"' << c.name << "\": " << err.message();
  }
  // Windows counts UTF-16 units, Linux bytes: 100 three-byte characters fit
  // NTFS and not ext4.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "\u65E5";
  EXPECT_EQ(!checkReceivedFileName(cjk), kCaseInsensitiveFS);
  EXPECT_EQ(checkReceivedFileName("../x").message(), "refusing received file name \"../x\": not a single path element");
  EXPECT_EQ(checkReceivedFileName("nul.txt").message(), "refusing received file name \"nul.txt\": reserved device name");
}

TEST(ReceivedFileName, FreeNameCandidates) {
  EXPECT_EQ(freeNameCandidate("report.pdf", 0), "report.pdf");
  EXPECT_EQ(freeNameCandidate("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(freeNameCandidate("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(freeNameCandidate("README", 9), "README (9)");
  EXPECT_EQ(freeNameCandidate(".profile", 1), " (1).profile");
}

class ReceivedFilesTest : public client::SimTest {
 protected:
  void SetUp() override {
    StartSim(R"({"State": 6})");
    dir_.MakeDir("Downloads");
    deps_.lc = &client_;
    deps_.logf = [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
    deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("Downloads"); };
  }
  void Add(const std::string& name, const std::string& content) { daemon().AddFile({name, content}); }
  std::set<std::string> Waiting() {
    auto files = client_.AwaitWaitingFiles(bg_, base::Duration::zero());
    std::set<std::string> out;
    if (files) {
      for (const auto& f : *files) out.insert(f.Name);
    }
    return out;
  }
  std::map<std::string, std::string> Downloads() {
    std::map<std::string, std::string> out;
    for (const auto& n : dir_.List("Downloads")) out[n] = dir_.ReadFile("Downloads/" + n);
    return out;
  }
  std::string LastLine() { return lines_.empty() ? "" : lines_.back(); }

  TestDir dir_;
  receivedFilesDeps deps_;
  std::vector<std::string> lines_;
};

TEST_F(ReceivedFilesTest, FreeNameSequenceUpToTheFailure) {
  dir_.WriteFile("Downloads/a.txt", "old");
  Add("a.txt", "one");
  collectReceivedFiles(deps_);
  Add("a.txt", "two");
  collectReceivedFiles(deps_);
  EXPECT_EQ(Downloads(), (std::map<std::string, std::string>{{"a.txt", "old"}, {"a (1).txt", "one"}, {"a (2).txt", "two"}}));
  EXPECT_TRUE(Waiting().empty());

  for (int i = 3; i <= 9; ++i) dir_.WriteFile("Downloads/a (" + std::to_string(i) + ").txt", "old");
  Add("a.txt", "three");
  Add("b.txt", "later");
  collectReceivedFiles(deps_);
  EXPECT_EQ(LastLine(), "fetchFiles: couldn't find free filename");
  EXPECT_EQ(Waiting(), (std::set<std::string>{"a.txt", "b.txt"})) << "the run stops at the first failure";
  EXPECT_EQ(Downloads().size(), 10u);
  EXPECT_EQ(Downloads()["a.txt"], "old");
}

TEST_F(ReceivedFilesTest, SameNameInOtherCaseNeverOverwrites) {
  dir_.WriteFile("Downloads/Report.PDF", "old");
  Add("report.pdf", "new");
  collectReceivedFiles(deps_);
  auto got = Downloads();
  EXPECT_EQ(got["Report.PDF"], "old");
  EXPECT_EQ(got[kCaseInsensitiveFS ? "report (1).pdf" : "report.pdf"], "new");
}

TEST_F(ReceivedFilesTest, DownloadsThatIsAFileStopsEveryRun) {
  dir_.WriteFile("NotAFolder", "x");
  deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("NotAFolder"); };
  Add("x.txt", "data");
  collectReceivedFiles(deps_);
  EXPECT_EQ(LastLine(), "fetchFiles: downloads is not a directory");
  EXPECT_EQ(Waiting(), std::set<std::string>{"x.txt"});
  deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("Missing"); };
  collectReceivedFiles(deps_);
  EXPECT_TRUE(LastLine().starts_with("fetchFiles: stat ")) << LastLine();
}

TEST_F(ReceivedFilesTest, FailedContentRequestRemovesTheEmptyTarget) {
  SetFaults(R"({"Errors": [{"Method": "GET", "Path": "/localapi/v0/files/x.txt", "Status": 500, "Body": "{\"Error\": \"disk on fire\"}"}]})");
  Add("x.txt", "data");
  collectReceivedFiles(deps_);
  EXPECT_TRUE(Downloads().empty());
  EXPECT_EQ(Waiting(), std::set<std::string>{"x.txt"});
  EXPECT_NE(LastLine().find("disk on fire"), std::string::npos) << LastLine();
}

TEST_F(ReceivedFilesTest, DeleteFailureLeavesTheCopyAndStops) {
  SetFaults(R"({"Errors": [{"Method": "DELETE", "Path": "/localapi/v0/files/x.txt", "Status": 500, "Body": "no"}]})");
  Add("x.txt", "data");
  collectReceivedFiles(deps_);
  EXPECT_EQ(Downloads(), (std::map<std::string, std::string>{{"x.txt", "data"}}));
  EXPECT_TRUE(LastLine().starts_with("deleting file post-copy: ")) << LastLine();
}

TEST_F(ReceivedFilesTest, TransferCutInTheMiddleLeavesNoPartialFile) {
  orvane::testing::HttpTestServer peer([](const orvane::testing::TestRequest& req, orvane::testing::ResponseWriter& w) {
    if (req.target.starts_with("/localapi/v0/files/?")) {
      w.Reply(200, R"([{"Name":"big.bin","Size":100}])");
    } else {
      w.WriteRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
      w.Drop();
    }
  });
  client::LocalClient lc;
  net::TcpDialer dialer;
  net::DialFunc tcp = dialer.AsDialFunc();
  const std::string addr = "127.0.0.1:" + std::to_string(peer.port());
  lc.Dial = [tcp, addr](const base::Context& ctx, std::string_view network, std::string_view) {
    return tcp(ctx, "tcp", addr);
  };
  deps_.lc = &lc;
  collectReceivedFiles(deps_);
  EXPECT_TRUE(Downloads().empty());
  EXPECT_EQ(LastLine(), "fetchFiles: unexpected EOF");
}

// Hostile names as other devices might send them, from the classes a file
// system treats specially, alone and in combination.
std::vector<std::string> HostileNames() {
  std::vector<std::string> frags = {
      "/", "\\", "..", ".", "../", "..\\", "/..", "\\..", "./", ".\\", "//", "\\\\",
      "C:", "c:\\", "C:/", "Z:..\\", "\\\\server\\share\\", "//server/share/", "\\\\?\\", "\\\\?\\C:\\",
      "\\\\.\\", "\\\\.\\pipe\\", "\\\\?\\UNC\\srv\\share\\", "\\??\\C:\\", "::$DATA", ":stream", ":stream:$DATA",
      "\x01", "\t", "\n", "\r", "\x1b", std::string("\0", 1), "\x7f", "\u0085", "\u009f",
      "<", ">", ":", "\"", "|", "?", "*",
      "\u2215", "\u2044", "\uFF0F", "\uFF3C", "\u29F5", "\u29F8", "\u2216", "\uFE68", "\u2571", "\u2572",
      "\uFF0E\uFF0E\uFF0F", "\u2024\u2024\u2215",
  };
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$",
                                      "COM\u00B9", "LPT\u00B2", "COM\u00B3"};
  for (int i = 0; i <= 9; ++i) {
    devices.push_back("COM" + std::to_string(i));
    devices.push_back("LPT" + std::to_string(i));
  }
  std::vector<std::string> out;
  // Fragments alone and wrapped.
  for (const auto& f : frags) {
    for (const char* w : {"%", "x%", "%x", "%evil.txt", "..%..%x", "%x.txt", "Downloads%..%outside%y"}) {
      std::string s;
      for (const char* p = w; *p; ++p) s += *p == '%' ? f : std::string(1, *p);
      out.push_back(s);
    }
  }
  // Device names with extensions, blanks and other cases.
  for (const auto& d : devices) {
    std::string lower = d;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& form : {d, lower}) {
      for (const char* tail : {"", ".txt", ".tar.gz", " .txt", " ", "."}) out.push_back(form + tail);
    }
  }
  // Trailing dots and blanks.
  for (const char* s : {"a.", "a ", "a. ", "a .", "a.txt.", "a.txt ", "a....", "a    ", "...", "  ", ". ."}) out.push_back(s);
  // Lengths around the limit, and over it.
  for (int n : {250, 251, 254, 255, 256, 300, 1000}) {
    out.push_back(std::string(n, 'L'));
    out.push_back(std::string(n - 4, 'L') + ".txt");
  }
  std::string cjk;
  for (int i = 0; i < 90; ++i) cjk += "\u65E5";
  out.push_back(cjk);
  out.push_back(cjk + cjk);
  // Names that already exist (in either case). Invalid UTF-8 cannot pass the
  // daemon's JSON list intact; the name rule's table covers it.
  for (const char* s : {"existing.txt", "EXISTING.TXT", "Existing.txt", "existing (1).txt"}) out.push_back(s);
  return out;
}

TEST_F(ReceivedFilesTest, HostileNamesLandInsideDownloadsOrNowhere) {
  auto names = HostileNames();
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  ASSERT_GE(names.size(), 500u);

  dir_.MakeDir("outside");
  dir_.WriteFile("outside/y", "sentinel");
  dir_.WriteFile("Downloads/existing.txt", "kept");
  auto before = dir_.Walk();
  std::set<std::string> expectedTree(before.begin(), before.end());
  std::map<std::string, std::string> kept = Downloads();

  int accepted = 0, refused = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string content = "payload " + std::to_string(i);
    auto listed = Downloads();
    Add(name, content);
    collectReceivedFiles(deps_);
    auto now = Downloads();
    std::vector<std::string> added;
    for (const auto& [n, c] : now) {
      if (!listed.contains(n)) added.push_back(n);
      else EXPECT_EQ(c, listed[n]) << "overwritten by " << ::testing::PrintToString(name);
    }
    if (Waiting().contains(name)) {
      ++refused;
      EXPECT_TRUE(added.empty()) << ::testing::PrintToString(name);
      EXPECT_TRUE(LastLine().starts_with("fetchFiles: ")) << ::testing::PrintToString(name);
      ASSERT_FALSE(client_.DeleteWaitingFile(bg_, name)) << "cleanup";
    } else {
      ++accepted;
      ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(name);
      EXPECT_EQ(now[added[0]], content) << ::testing::PrintToString(name);
      expectedTree.insert("Downloads/" + added[0]);
    }
    ASSERT_TRUE(Waiting().empty()) << ::testing::PrintToString(name);
  }
  // Nothing anywhere else in the tree; everything that was there is intact.
  auto after = dir_.Walk();
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expectedTree);
  EXPECT_EQ(dir_.ReadFile("outside/y"), "sentinel");
  for (const auto& [n, c] : kept) EXPECT_EQ(dir_.ReadFile("Downloads/" + n), c);
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 400);
  std::cout << names.size() << " names: " << accepted << " collected, " << refused << " refused\n";
}

TEST(ReceivedFilesFolder, DownloadsFolderIsLookedUp) {
  auto dir = downloadsFolder();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_FALSE(dir->empty());
}

}  // namespace
}  // namespace orvane::ui
