// One file's upload to the peer file API stand-in: the URL, the bytes, the
// progress reports and every failure text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/context.h"
#include "net/http/body.h"
#include "servers/peer_api.h"
#include "servers/sha256.h"
#include "win/shareui/file_list.h"
#include "win/shareui/progress_reader.h"
#include "win/shareui/send.h"

namespace orvane::shareui {
namespace {

using namespace std::chrono_literals;
using testing::PeerApiServer;
using testing::PeerBehavior;

// One directory per run, named from gtest's random seed and shared by the tests of that run. The
// tests use different file names.
std::string TempFile(const std::string& name, const std::string& content) {
  auto dir = std::filesystem::temp_directory_path() / ("shareui-send-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

TEST(SendTest, FileNameIsTheLastPathElementEscapedAsOneSegment) {
  struct Case {
    const char* path;
    const char* name;
    const char* url;
  };
  // Both backslashes and slashes split paths. Space, #, ;, ,, ? and % are escaped, while the
  // unreserved marks and $&+:=@ stay. Non-ASCII is escaped byte by byte as UTF-8, so ü becomes
  // %C3%BC.
  const Case cases[] = {
      {"C:\\Users\\ana\\report.pdf", "report.pdf", "http://p:1/v0/put/report.pdf"},
      {"photos/b c#1.jpg", "b c#1.jpg", "http://p:1/v0/put/b%20c%231.jpg"},
      {"keep-_.~$&+:=@these", "keep-_.~$&+:=@these", "http://p:1/v0/put/keep-_.~$&+:=@these"},
      {"d:\\a;b,c?d%e", "a;b,c?d%e", "http://p:1/v0/put/a%3Bb%2Cc%3Fd%25e"},
      {"ünï.txt", "ünï.txt", "http://p:1/v0/put/%C3%BCn%C3%AF.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(putURL("http://p:1", c.path), c.url) << c.path;
  }
}

TEST(SendTest, FileListKeepsDuplicatesInOrder) {
  FileList list;
  // Add keeps repeats in insertion order. Value(2) gives the last path element of the third entry.
  for (const char* p : {"a\\x.txt", "b/y.txt", "a\\x.txt"}) list.Add(p);
  EXPECT_EQ(list.ItemCount(), 3);
  EXPECT_EQ(list.PathNames, (std::vector<std::string>{"a\\x.txt", "b/y.txt", "a\\x.txt"}));
  EXPECT_EQ(list.Value(2), "x.txt");
}

TEST(SendTest, ProgressReaderReportsEachReadAndPassesResultsThrough) {
  std::vector<int64_t> seen;
  // The callback receives the byte count of each read from the wrapped reader.
  ProgressReader r(net::http::StringReader("hello world"), [&](int64_t n) { seen.push_back(n); });
  char buf[4];
  std::string got;
  for (;;) {
    auto n = r.Read(base::Context::Background(), buf);
    if (!n) {
      EXPECT_TRUE(base::Is(n.error(), base::ErrorKind::kEof));
      break;
    }
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "hello world");
  // 11 bytes through a 4-byte buffer give 4, 4, 3, and then 0 for the read that returns end of
  // file, which is reported too.
  EXPECT_EQ(seen, (std::vector<int64_t>{4, 4, 3, 0}));
}

TEST(SendTest, SendsTheBytesAndReportsThemAll) {
  auto peer = PeerApiServer::Start();
  ASSERT_TRUE(peer) << peer.error().message();
  // 3 MiB whose bytes depend on i and shift every 4096 bytes, so dropped or reordered chunks
  // change the hash.
  std::string content(3 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
  const std::string path = TempFile("big file.bin", content);
  int64_t reported = 0;
  // The sum of the progress counts must equal the file size.
  base::Error err = send(base::Context::Background(), path, (*peer)->BaseURL(), [&](int64_t n) { reported += n; });
  ASSERT_FALSE(err) << err.message();
  auto uploads = (*peer)->WaitForUploads(1, 10s);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].target, "/v0/put/big%20file.bin");
  // The length declared in the request matches the file size.
  EXPECT_EQ(uploads[0].declared, static_cast<int64_t>(content.size()));
  EXPECT_EQ(uploads[0].sha256, testing::Sha256Hex(content));
  EXPECT_EQ(reported, static_cast<int64_t>(content.size()));
}

TEST(SendTest, FailuresCarryTheirTexts) {
  auto peer = PeerApiServer::Start();
  ASSERT_TRUE(peer) << peer.error().message();
  const std::string path = TempFile("note.txt", std::string(100000, 'n'));

  (*peer)->SetBehavior({PeerBehavior::Kind::kFail, 0, 403, "not your device"});
  // A null progress callback is accepted.
  base::Error err = send(base::Context::Background(), path, (*peer)->BaseURL(), nullptr);
  EXPECT_EQ(err.message(), "403 Forbidden\nnot your device");

  (*peer)->SetBehavior({PeerBehavior::Kind::kDrop, 1000});
  err = send(base::Context::Background(), path, (*peer)->BaseURL(), nullptr);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("Put \"" + (*peer)->BaseURL() + "/v0/put/note.txt\": ")) << err.message();

  // A missing file fails before any request, as a not-exist error that starts with "open" and the
  // path.
  err = send(base::Context::Background(), path + ".missing", (*peer)->BaseURL(), nullptr);
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kNotExist)) << err.message();
  EXPECT_TRUE(err.message().starts_with("open " + path + ".missing: ")) << err.message();
}

TEST(SendTest, CancellingTheContextEndsAStalledUpload) {
  auto peer = PeerApiServer::Start();
  ASSERT_TRUE(peer) << peer.error().message();
  const std::string path = TempFile("stall.bin", std::string(32 << 20, 's'));
  (*peer)->SetBehavior({PeerBehavior::Kind::kStall, 1 << 20});
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  std::thread canceller([&, cancel = cancel] {
    ASSERT_TRUE((*peer)->WaitForStall(30s));
    cancel();
  });
  base::Error err = send(ctx, path, (*peer)->BaseURL(), nullptr);
  canceller.join();
  EXPECT_TRUE(base::Is(err, base::ErrorKind::kCanceled)) << err.message();
  (*peer)->Release();
  auto uploads = (*peer)->WaitForUploads(1, 10s);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(uploads[0].complete);
}

}  // namespace
}  // namespace orvane::shareui
