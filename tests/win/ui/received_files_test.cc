// Collecting received files from the simulator into a Downloads folder of
// the test's own, on the real file system of each build (under Wine: Wine's
// file system through the wide Win32 calls the program makes).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "client/sim_fixture.h"
#include "net/conn/tcp_dialer.h"
#include "servers/http_test_server.h"
#include "test_dir.h"
#include "win/ui/files/received_file_io.h"
#include "win/ui/files/received_files.h"

namespace orvane::ui {
namespace {


#ifdef _WIN32
// Windows file names compare case-insensitively and the length limit counts UTF-16 units; this
// selects which outcome the tests expect on each build.
constexpr bool kCaseInsensitiveFS = true;
#else
constexpr bool kCaseInsensitiveFS = false;
#endif

// checkReceivedFileName returns an error falsy for acceptable names. Device names are refused only
// as an exact stem (CON, con.txt, "aux .txt", COM0, superscript digits); CONSOLE, COM10 and LPT
// pass. Trailing dots or blanks, separators, streams, control and reserved characters are refused;
// 255 bytes pass, 256 do not.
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
  // 100 copies of a three-byte character make 300 UTF-8 bytes but 100 UTF-16 units, so the name
  // passes only where the limit counts units.
  for (int i = 0; i < 100; ++i) cjk += "\u65E5";
  EXPECT_EQ(!checkReceivedFileName(cjk), kCaseInsensitiveFS);
  // The message quotes the name, then gives the reason.
  EXPECT_EQ(checkReceivedFileName("../x").message(), "refusing received file name \"../x\": not a single path element");
  EXPECT_EQ(checkReceivedFileName("nul.txt").message(), "refusing received file name \"nul.txt\": reserved device name");
}

// Names other systems allow are stored under a safe form of themselves;
// names that must never be written are refused with the reason.
TEST(ReceivedFileName, SafeFormOfNamesOtherSystemsAllow) {
  struct Case {
    std::string name;
    // When ok is false, want holds the reason that follows the quoted name in the refusal.
    std::string want;  // the safe form, or the refusal's reason
    bool ok = true;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {".profile", ".profile"},
      {" leading blank.txt", " leading blank.txt"},
      {"日本語のファイル.txt", "日本語のファイル.txt"},
      {"a\u2215b.txt", "a\u2215b.txt"},
      {"report: Q3.pdf", "report_ Q3.pdf"},
      {"what?.txt", "what_.txt"},
      {"a|b", "a_b"},
      {"\"quoted\"", "_quoted_"},
      {"<>:\"|?*.txt", "_______.txt"},
      {"C:evil.exe", "C_evil.exe"},
      {"a.txt::$DATA", "a.txt__$DATA"},
      {"trailing.", "trailing"},
      {"trailing ", "trailing"},
      {"a.txt. . ", "a.txt"},
      {"what?. ", "what_"},
      {"CON.txt", "_CON.txt"},
      {"con", "_con"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"aux .txt", "_aux .txt"},
      {"CON.", "_CON"},
      {"COM1 .", "_COM1"},
      {"lpt\u00B9.log", "_lpt\u00B9.log"},
      {"conout$", "_conout$"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"COM10", "COM10"},
      {"...", "received file"},
      {"  ", "received file"},
      {". .", "received file"},
      {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
      {"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069", "_a_b_c_d_e_f_g_h_i_"},
      {std::string(255, 'x'), std::string(255, 'x')},
      {"", "not a single path element", false},
      {".", "not a single path element", false},
      {"..", "not a single path element", false},
      {"a/b", "not a single path element", false},
      {"a\\b", "not a single path element", false},
      {"../x", "not a single path element", false},
      {"a?/b", "not a single path element", false},
      {"a\tb", "control character", false},
      {"a\x7f", "control character", false},
      {"a\u0085b", "control character", false},
      {std::string("a\0b", 3), "control character", false},
      {"\xff\xfe.txt", "not valid UTF-8", false},
      {std::string(256, 'x'), "too long", false},
  };
  // Reserved characters become '_', trailing dots and blanks are stripped (\"COM1 .\" to \"COM1\",
  // then prefixed), device stems get a leading '_', bidi controls become '_', and names that strip
  // to nothing become "received file". Separators, control characters, invalid UTF-8 and over-long
  // names are refused, so "a?/b" is refused, not repaired.
  for (const auto& c : cases) {
    auto got = safeReceivedFileName(c.name);
    if (c.ok) {
      ASSERT_TRUE(got) << ::testing::PrintToString(c.name) << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << ::testing::PrintToString(c.name);
      // Every safe form must itself pass the name check.
      EXPECT_FALSE(checkReceivedFileName(*got)) << "the safe form is safe: " << ::testing::PrintToString(*got);
    } else {
      ASSERT_FALSE(got) << ::testing::PrintToString(c.name) << " gave " << ::testing::PrintToString(*got);
      EXPECT_EQ(got.error().message(), base::Sprintf("refusing received file name %q: %s", c.name, c.want));
    }
  }
}

TEST(ReceivedFileName, FreeNameCandidates) {
  // Candidate 0 is the name unchanged.
  EXPECT_EQ(freeNameCandidate("report.pdf", 0), "report.pdf");
  EXPECT_EQ(freeNameCandidate("report.pdf", 1), "report (1).pdf");
  // The number goes before the last extension only: "archive.tar.gz" with 2 gives "archive.tar
  // (2).gz".
  EXPECT_EQ(freeNameCandidate("archive.tar.gz", 2), "archive.tar (2).gz");
  EXPECT_EQ(freeNameCandidate("README", 9), "README (9)");
  // A leading dot counts as the extension, leaving an empty stem before " (1)".
  EXPECT_EQ(freeNameCandidate(".profile", 1), " (1).profile");
}

class ReceivedFilesTest : public client::SimTest {
 protected:
  void SetUp() override {
    // Starts the simulator from the given JSON and makes an empty Downloads folder for each test.
    StartSim(R"({"State": 6})");
    dir_.MakeDir("Downloads");
    deps_.lc = &client_;
    // Collected log lines are kept in order for LastLine and direct comparison.
    deps_.logf = [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
    deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("Downloads"); };
  }
  void Add(const std::string& name, const std::string& content) { daemon().AddFile({name, content}); }
  std::set<std::string> Waiting() {
    // Lists the files still waiting in the daemon; a failed listing gives an empty set.
    auto files = client_.AwaitWaitingFiles(bg_, base::Duration::zero());
    std::set<std::string> out;
    if (files) {
      for (const auto& f : *files) out.insert(f.Name);
    }
    return out;
  }
  std::map<std::string, std::string> Downloads() {
    std::map<std::string, std::string> out;
    // Maps each file name in Downloads to its content.
    for (const auto& n : dir_.List("Downloads")) out[n] = dir_.ReadFile("Downloads/" + n);
    return out;
  }
  // Empty when nothing was logged.
  std::string LastLine() { return lines_.empty() ? "" : lines_.back(); }

  TestDir dir_;
  receivedFilesDeps deps_;
  std::vector<std::string> lines_;
};

TEST_F(ReceivedFilesTest, FreeNameSequenceUpToTheFailure) {
  // The existing a.txt pushes the first received copy to "a (1).txt" and the second to "a
  // (2).txt".
  dir_.WriteFile("Downloads/a.txt", "old");
  Add("a.txt", "one");
  collectReceivedFiles(deps_);
  Add("a.txt", "two");
  collectReceivedFiles(deps_);
  EXPECT_EQ(Downloads(), (std::map<std::string, std::string>{{"a.txt", "old"}, {"a (1).txt", "one"}, {"a (2).txt", "two"}}));
  EXPECT_TRUE(Waiting().empty());

  // With a.txt and "a (1)" to "a (9)" all present, the candidates tried for the third a.txt run
  // out.
  for (int i = 3; i <= 9; ++i) dir_.WriteFile("Downloads/a (" + std::to_string(i) + ").txt", "old");
  Add("a.txt", "three");
  Add("b.txt", "later");
  collectReceivedFiles(deps_);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.front(), "fetchFiles: couldn't find free filename");
  // The failure is logged once and the run goes on to b.txt.
  EXPECT_EQ(lines_.size(), 1u) << "tried once in the run, not again";
  EXPECT_EQ(Waiting(), (std::set<std::string>{"a.txt"})) << "the file without a free name waits; the one after it does not";
  // 11 files: a.txt, "a (1)" to "a (9)" and b.txt.
  EXPECT_EQ(Downloads().size(), 11u);
  EXPECT_EQ(Downloads()["a.txt"], "old");
  EXPECT_EQ(Downloads()["b.txt"], "later");
}

// A refused name neither stops the run nor makes it loop: the files after
// it land, the refused one stays waiting in the daemon, and names Windows
// does not take land under their safe form.
TEST_F(ReceivedFilesTest, RefusedNameDoesNotHoldUpTheFilesAfterIt) {
  // Two refused names interleaved with a name that has a safe form and a plain one.
  Add("a/b", "never");
  Add("report: Q3.pdf", "quarter");
  Add("..", "never");
  Add("later.txt", "later");
  collectReceivedFiles(deps_);
  EXPECT_EQ(Downloads(), (std::map<std::string, std::string>{{"report_ Q3.pdf", "quarter"}, {"later.txt", "later"}}));
  // Refused files are left in the daemon, not deleted.
  EXPECT_EQ(Waiting(), (std::set<std::string>{"a/b", ".."}));
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "fetchFiles: refusing received file name \"a/b\": not a single path element",
                        "fetchFiles: refusing received file name \"..\": not a single path element",
                    }));
  // The next run tries them again (and only logs again).
  lines_.clear();
  // The next run retries both refused names, logs two lines again and writes nothing new.
  collectReceivedFiles(deps_);
  EXPECT_EQ(lines_.size(), 2u);
  EXPECT_EQ(Downloads().size(), 2u);
}

// A listing whose first entry cannot be read as sent (invalid UTF-8, a lone
// surrogate escape) still gives the entries after it.
TEST_F(ReceivedFilesTest, BadEntryInTheListingLeavesTheOthersReachable) {
  std::mutex mu;
  std::vector<std::string> requests;
  orvane::testing::HttpTestServer peer([&](const orvane::testing::TestRequest& req, orvane::testing::ResponseWriter& w) {
    {
      std::lock_guard lock(mu);
      requests.push_back(req.method + " " + req.target);
    }
    if (req.target.starts_with("/localapi/v0/files/?")) {
      bool done = false;
      {
        std::lock_guard lock(mu);
        // Once ok.txt is deleted the listing drops it, so the second listing holds only the two
        // bad entries.
        done = std::ranges::count(requests, std::string("DELETE /localapi/v0/files/ok.txt")) > 0;
      }
      // The daemon's list as sent: a lone surrogate escape, a raw invalid byte.
      const std::string bad = R"([{"Name":"\udfffa.txt","Size":1},{"Name":")" "\xff" R"(.txt","Size":1})";
      w.Reply(200, done ? bad + "]" : bad + R"(,{"Name":"ok.txt","Size":2}])");
    } else if (req.target == "/localapi/v0/files/ok.txt") {
      w.Reply(req.method == "DELETE" ? 204 : 200, req.method == "DELETE" ? "" : "ok");
    } else {
      w.Reply(404, "{\"error\":\"no such file\"}");
    }
  });
  client::LocalClient lc;
  net::TcpDialer dialer;
  net::DialFunc tcp = dialer.AsDialFunc();
  const std::string addr = "127.0.0.1:" + std::to_string(peer.port());
  // Every dial goes to the test server, whatever network and address are asked for.
  lc.Dial = [tcp, addr](const base::Context& ctx, std::string_view, std::string_view) { return tcp(ctx, "tcp", addr); };
  deps_.lc = &lc;
  collectReceivedFiles(deps_);
  EXPECT_EQ(Downloads(), (std::map<std::string, std::string>{{"ok.txt", "ok"}}));
  std::lock_guard lock(mu);
  // Each bad entry was still requested, under a name with the percent-encoded UTF-8 replacement
  // character where the unreadable part was.
  EXPECT_NE(std::ranges::find(requests, "GET /localapi/v0/files/%EF%BF%BDa.txt"), requests.end())
      << ::testing::PrintToString(requests);
  EXPECT_NE(std::ranges::find(requests, "GET /localapi/v0/files/%EF%BF%BD.txt"), requests.end())
      << ::testing::PrintToString(requests);
  // A first listing and a second holding only names already tried; the run then ends instead of
  // looping.
  EXPECT_EQ(std::ranges::count_if(requests, [](const std::string& r) { return r.starts_with("GET /localapi/v0/files/?"); }), 2)
      << "a second listing holds only files already tried: the run ends";
}

TEST_F(ReceivedFilesTest, SameNameInOtherCaseNeverOverwrites) {
  dir_.WriteFile("Downloads/Report.PDF", "old");
  Add("report.pdf", "new");
  collectReceivedFiles(deps_);
  auto got = Downloads();
  EXPECT_EQ(got["Report.PDF"], "old");
  // On a case-insensitive file system "report.pdf" collides with Report.PDF and gets candidate 1;
  // elsewhere the two names are distinct.
  EXPECT_EQ(got[kCaseInsensitiveFS ? "report (1).pdf" : "report.pdf"], "new");
}

TEST_F(ReceivedFilesTest, DownloadsThatIsAFileStopsEveryRun) {
  // A regular file where the folder should be stops the run with x.txt still waiting.
  dir_.WriteFile("NotAFolder", "x");
  deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("NotAFolder"); };
  Add("x.txt", "data");
  collectReceivedFiles(deps_);
  EXPECT_EQ(LastLine(), "fetchFiles: downloads is not a directory");
  EXPECT_EQ(Waiting(), std::set<std::string>{"x.txt"});
  // A missing folder fails at the stat of the path.
  deps_.downloads = [this]() -> base::Result<std::string> { return dir_.Join("Missing"); };
  collectReceivedFiles(deps_);
  EXPECT_TRUE(LastLine().starts_with("fetchFiles: stat ")) << LastLine();
}

TEST_F(ReceivedFilesTest, FailedContentRequestRemovesTheEmptyTarget) {
  // Makes the simulator answer the content request for x.txt with a 500 and this body.
  SetFaults(R"({"Errors": [{"Method": "GET", "Path": "/localapi/v0/files/x.txt", "Status": 500, "Body": "{\"Error\": \"disk on fire\"}"}]})");
  Add("x.txt", "data");
  collectReceivedFiles(deps_);
  // The target created before the fetch is removed when the fetch fails, and the file stays in the
  // daemon.
  EXPECT_TRUE(Downloads().empty());
  EXPECT_EQ(Waiting(), std::set<std::string>{"x.txt"});
  EXPECT_NE(LastLine().find("disk on fire"), std::string::npos) << LastLine();
}

TEST_F(ReceivedFilesTest, DeleteFailureLeavesTheCopyAndStops) {
  // Only the deletion after the copy fails, so the copy stays in Downloads and the run stops with
  // a log line.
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
      // Declares 100 bytes, sends 10, then drops the connection: the client sees an unexpected
      // EOF.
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
  // The partly written file is removed.
  EXPECT_TRUE(Downloads().empty());
  EXPECT_EQ(LastLine(), "fetchFiles: unexpected EOF");
}

// Hostile names as other devices might send them, from the classes a file
// system treats specially, alone and in combination.
std::vector<std::string> HostileNames() {
  // Separators, traversal, drive, UNC and device path prefixes, stream suffixes, control
  // characters, reserved characters and look-alike slashes and dots.
  std::vector<std::string> frags = {
      "/", "\\", "..", ".", "../", "..\\", "/..", "\\..", "./", ".\\", "//", "\\\\",
      "C:", "c:\\", "C:/", "Z:..\\", "\\\\server\\share\\", "//server/share/", "\\\\?\\", "\\\\?\\C:\\",
      "\\\\.\\", "\\\\.\\pipe\\", "\\\\?\\UNC\\srv\\share\\", "\\??\\C:\\", "::$DATA", ":stream", ":stream:$DATA",
      "\x01", "\t", "\n", "\r", "\x1b", std::string("\0", 1), "\x7f", "\u0085", "\u009f",
      "<", ">", ":", "\"", "|", "?", "*",
      "\u2215", "\u2044", "\uFF0F", "\uFF3C", "\u29F5", "\u29F8", "\u2216", "\uFE68", "\u2571", "\u2572",
      "\uFF0E\uFF0E\uFF0F", "\u2024\u2024\u2215",
  };
  // Device stems, including forms with superscript digits; COM0 to COM9 and LPT0 to LPT9 are added
  // below.
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$",
                                      "COM\u00B9", "LPT\u00B2", "COM\u00B3"};
  for (int i = 0; i <= 9; ++i) {
    devices.push_back("COM" + std::to_string(i));
    devices.push_back("LPT" + std::to_string(i));
  }
  std::vector<std::string> out;
  // Fragments alone and wrapped.
  for (const auto& f : frags) {
    // Templates in which each % is replaced by the fragment: "/" in "..%..%x" gives "../../x".
    for (const char* w : {"%", "x%", "%x", "%evil.txt", "..%..%x", "%x.txt", "Downloads%..%outside%y"}) {
      std::string s;
      for (const char* p = w; *p; ++p) s += *p == '%' ? f : std::string(1, *p);
      out.push_back(s);
    }
  }
  // Device names with extensions, blanks and other cases.
  for (const auto& d : devices) {
    std::string lower = d;
    // std::tolower on an unsigned char; in the default C locale only ASCII letters change, so
    // multibyte characters stay intact.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& form : {d, lower}) {
      // Each form with no tail, extensions, a blank before the extension, and trailing blank or
      // dot.
      for (const char* tail : {"", ".txt", ".tar.gz", " .txt", " ", "."}) out.push_back(form + tail);
    }
  }
  // Trailing dots and blanks.
  for (const char* s : {"a.", "a ", "a. ", "a .", "a.txt.", "a.txt ", "a....", "a    ", "...", "  ", ". ."}) out.push_back(s);
  // Lengths around the limit, and over it.
  for (int n : {250, 251, 254, 255, 256, 300, 1000}) {
    out.push_back(std::string(n, 'L'));
    // n-4 letters plus ".txt" keeps the total at n.
    out.push_back(std::string(n - 4, 'L') + ".txt");
  }
  std::string cjk;
  // 90 three-byte characters: 270 bytes but 90 UTF-16 units; doubled, 540 bytes and 180 units.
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
  // Templates can yield the same string more than once, so duplicates are removed before counting.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  ASSERT_GE(names.size(), 500u);

  dir_.MakeDir("outside");
  dir_.WriteFile("outside/y", "sentinel");
  dir_.WriteFile("Downloads/existing.txt", "kept");
  // Snapshot of the whole tree; expectedTree grows by each file that lands.
  auto before = dir_.Walk();
  std::set<std::string> expectedTree(before.begin(), before.end());
  std::map<std::string, std::string> kept = Downloads();

  int accepted = 0, refused = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string content = "payload " + std::to_string(i);
    // Listing before this name, to find the one file it adds.
    auto listed = Downloads();
    Add(name, content);
    collectReceivedFiles(deps_);
    auto now = Downloads();
    std::vector<std::string> added;
    for (const auto& [n, c] : now) {
      // A file already present whose content changed would mean an overwrite.
      if (!listed.contains(n)) added.push_back(n);
      else EXPECT_EQ(c, listed[n]) << "overwritten by " << ::testing::PrintToString(name);
    }
    // Still waiting after the run means the name was refused.
    if (Waiting().contains(name)) {
      ++refused;
      // Only a name without a safe form stays, or one the file system
      // would not take under any candidate (Wine keeps names on the host's
      // file system, 255 bytes at most).
      EXPECT_TRUE(!safeReceivedFileName(name) || LastLine() == "fetchFiles: couldn't find free filename")
          << ::testing::PrintToString(name) << ": " << LastLine();
      EXPECT_TRUE(added.empty()) << ::testing::PrintToString(name);
      EXPECT_TRUE(LastLine().starts_with("fetchFiles: ")) << ::testing::PrintToString(name);
      // Removed from the daemon so each name starts with an empty waiting list, as checked at the
      // end of the loop.
      ASSERT_FALSE(client_.DeleteWaitingFile(bg_, name)) << "cleanup";
    } else {
      ++accepted;
      ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(name);
      EXPECT_EQ(now[added[0]], content) << ::testing::PrintToString(name);
      auto safe = safeReceivedFileName(name);
      ASSERT_TRUE(safe) << ::testing::PrintToString(name);
      // Under Wine a name beyond the host's 255 bytes lands shortened; the
      // others land under a candidate of their safe form.
      if (safe->size() + 5 <= 255) {
        bool numbered = false;
        // Accepts any candidate k below the attempt limit, the name itself included.
        for (int k = 0; k < kMaxFreeNameAttempts; ++k) numbered |= added[0] == freeNameCandidate(*safe, k);
        EXPECT_TRUE(numbered) << ::testing::PrintToString(name) << " landed as " << ::testing::PrintToString(added[0]);
      }
      expectedTree.insert("Downloads/" + added[0]);
    }
    ASSERT_TRUE(Waiting().empty()) << ::testing::PrintToString(name);
  }
  // Nothing anywhere else in the tree; everything that was there is intact.
  auto after = dir_.Walk();
  // Equal trees show nothing was written outside Downloads and no extra file appeared.
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expectedTree);
  EXPECT_EQ(dir_.ReadFile("outside/y"), "sentinel");
  for (const auto& [n, c] : kept) EXPECT_EQ(dir_.ReadFile("Downloads/" + n), c);
  // Most hostile names have a safe form; paths, control characters and
  // over-long names do not.
  EXPECT_GT(accepted, 500);
  EXPECT_GT(refused, 200);
  std::cout << names.size() << " names: " << accepted << " collected, " << refused << " refused\n";
}

TEST(ReceivedFilesFolder, DownloadsFolderIsLookedUp) {
  // Looks up the running user's real Downloads folder, not the test's; only a non-empty path is
  // required.
  auto dir = downloadsFolder();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_FALSE(dir->empty());
}

}  // namespace
}  // namespace orvane::ui
