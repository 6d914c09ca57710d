// The cache against a local picture host with scripted caching headers.
#include "net/httpcache/cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/fake_clock.h"
#include "net/httpcache/freshness.h"
#include "servers/avatar_host.h"

namespace orvane::httpcache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AvatarHost;
using testing::AvatarPicture;

// Each test gets its own directory under the temp path, named after the test and removed before
// and after it, and a fake clock for all freshness decisions. NewCache builds a fresh Cache over
// that same directory, so a second NewCache behaves like a later run that has only the files;
// every log line the cache writes is collected in lines_.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvane-httpcache-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Cache> NewCache(size_t memory_limit = kDefaultMemoryLimit) {
    Options o;
    o.dir = dir_.string();
    o.clock = &clock_;
    o.memory_limit = memory_limit;
    o.logf = [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
    return std::make_unique<Cache>(o);
  }
  AvatarPicture Picture(std::string body, net::http::Header h) {
    // Date comes from the fake clock, so each picture's age is measured from the moment it was
    // served.
    h.Set("Date", FormatHttpDate(clock_.Now()));
    return AvatarPicture{200, "image/png", std::move(body), std::move(h)};
  }
  // A failed Get is recorded as a test failure but returns an empty Response so the test can go on
  // checking.
  Response MustGet(Cache& c, const std::string& url) {
    auto r = c.Get(base::Context::Background(), client_, url);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : Response{};
  }
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    // The cache may not have created its directory yet, which counts as no files.
    if (!fs::exists(dir_)) return out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }

  fs::path dir_;
  base::FakeClock clock_{base::Time::FromUTCDate(2024, 5, 6, 7, 8, 9)};
  AvatarHost host_;
  net::http::Client client_;
  std::vector<std::string> lines_;
};

TEST_F(CacheTest, FreshResponseIsReusedWithoutARequestUntilItExpires) {
  host_.Serve("/a.png", Picture("pic-a", {{"Cache-Control", "max-age=600"}}));
  auto cache = NewCache();
  const std::string url = host_.Url("/a.png");
  Response first = MustGet(*cache, url);
  EXPECT_FALSE(first.from_cache);
  EXPECT_EQ(first.body, "pic-a");
  // 599 s is still under max-age=600, so the second Get is answered from the cache without a
  // request.
  clock_.Advance(599s);
  Response second = MustGet(*cache, url);
  EXPECT_TRUE(second.from_cache);
  EXPECT_EQ(second.header.Get("X-From-Cache"), "1");
  EXPECT_EQ(second.body, "pic-a");
  EXPECT_EQ(host_.Count("/a.png"), 1);
  // The single stored file is named by PathFor for this URL.
  EXPECT_EQ(Files(), std::vector<std::string>{fs::path(cache->PathFor(url)).filename().string()});

  // At 601 s the response is past max-age, and the next Get goes to the host again.
  clock_.Advance(2s);
  EXPECT_FALSE(MustGet(*cache, url).from_cache);
  EXPECT_EQ(host_.Count("/a.png"), 2);
}

TEST_F(CacheTest, StaleResponseIsRevalidatedAndA304RefreshesItsHeader) {
  struct Case {
    const char* name;
    net::http::Header header;
    bool by_etag;
  };
  // Both headers make the stored copy stale at once: no-cache in the first case, max-age=0 with
  // must-revalidate in the second, so the second Get must revalidate with the kept validator.
  const Case cases[] = {
      {"etag", {{"ETag", "\"v1\""}, {"Cache-Control", "no-cache"}}, true},
      {"last-modified", {{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}, {"Cache-Control", "max-age=0, must-revalidate"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/") + c.name;
    host_.Serve(path, Picture("pic", c.header));
    auto cache = NewCache();
    const std::string url = host_.Url(path);
    ASSERT_EQ(MustGet(*cache, url).body, "pic");

    // The server now says the picture may be kept ten minutes.
    net::http::Header longer = c.header;
    // Only Cache-Control changes; the validators stay, so the conditional request matches and the
    // host answers 304 while the cache returns the stored body.
    longer.Set("Cache-Control", "max-age=600");
    host_.Serve(path, Picture("pic", longer));
    Response again = MustGet(*cache, url);
    EXPECT_TRUE(again.from_cache);
    EXPECT_EQ(again.body, "pic");
    auto hits = host_.Hits(path);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].answered, 304);
    if (c.by_etag) {
      EXPECT_EQ(hits[1].if_none_match, "\"v1\"");
    } else {
      EXPECT_EQ(hits[1].if_modified_since, "Mon, 01 Jan 2024 00:00:00 GMT");
    }
    // The refreshed header made it fresh, also on disk for the next run.
    clock_.Advance(60s);
    // A new cache after 60 s still finds the response fresh, which shows the header merged from
    // the 304 was written to the file; the host count stays at 2.
    EXPECT_TRUE(MustGet(*NewCache(), url).from_cache);
    EXPECT_EQ(host_.Count(path), 2);
  }
}

TEST_F(CacheTest, ChangedPictureReplacesTheStoredOne) {
  // max-age=0 makes the next Get revalidate with ETag v1; the host now carries v2, so it answers
  // 200 with the new body instead of 304.
  host_.Serve("/c.png", Picture("old", {{"ETag", "\"v1\""}, {"Cache-Control", "max-age=0"}}));
  auto cache = NewCache();
  const std::string url = host_.Url("/c.png");
  ASSERT_EQ(MustGet(*cache, url).body, "old");
  host_.Serve("/c.png", Picture("new picture", {{"ETag", "\"v2\""}, {"Cache-Control", "max-age=600"}}));
  Response r = MustGet(*cache, url);
  EXPECT_FALSE(r.from_cache);
  EXPECT_EQ(r.body, "new picture");
  EXPECT_EQ(host_.Hits("/c.png").back().answered, 200);
  EXPECT_EQ(MustGet(*NewCache(), url).body, "new picture") << "the file holds the new picture";
  EXPECT_EQ(host_.Count("/c.png"), 2);
}

TEST_F(CacheTest, JpegComesBackByteExactFromMemoryAndFromTheFile) {
  // Binary bodies hold NULs and CR LF pairs; the message-form file must not
  // mistake them for framing.
  const std::string jpeg = testing::SampleJpeg();
  // The sample must contain a NUL, or the test would not cover binary bodies.
  ASSERT_NE(jpeg.find('\0'), std::string::npos);
  AvatarPicture pic = Picture(jpeg, {{"Cache-Control", "max-age=600"}});
  pic.content_type = "image/jpeg";
  host_.Serve("/j.jpg", pic);
  const std::string url = host_.Url("/j.jpg");
  auto cache = NewCache();
  EXPECT_EQ(MustGet(*cache, url).body, jpeg);
  // The second Get comes from the memory layer and the one through a new cache from the file; both
  // must match the original byte for byte.
  Response memory = MustGet(*cache, url);
  Response disk = MustGet(*NewCache(), url);
  for (const Response* r : {&memory, &disk}) {
    EXPECT_TRUE(r->from_cache);
    EXPECT_EQ(r->body, jpeg);
    EXPECT_EQ(r->header.Get("Content-Type"), "image/jpeg");
  }
  EXPECT_EQ(host_.Count("/j.jpg"), 1);
}

TEST_F(CacheTest, NoStoreIsNeverStoredAndDropsWhatWasStored) {
  // max-age=0 with an ETag gets the picture stored but forces revalidation on the next Get.
  host_.Serve("/n.png", Picture("kept", {{"Cache-Control", "max-age=0"}, {"ETag", "\"1\""}}));
  auto cache = NewCache();
  const std::string url = host_.Url("/n.png");
  MustGet(*cache, url);
  ASSERT_TRUE(fs::exists(cache->PathFor(url)));
  host_.Serve("/n.png", Picture("secret", {{"Cache-Control", "no-store"}}));
  EXPECT_EQ(MustGet(*cache, url).body, "secret");
  // The no-store reply is passed through to the caller, and the stored file for the URL is
  // removed.
  EXPECT_FALSE(fs::exists(cache->PathFor(url)));
  EXPECT_EQ(MustGet(*cache, url).body, "secret");
  // Three requests: the first fetch, the no-store reply, and a third because nothing was kept.
  EXPECT_EQ(host_.Count("/n.png"), 3);
  EXPECT_EQ(cache->MemoryBytes(), 0u);
}

TEST_F(CacheTest, DamagedStoredFileIsIgnoredAndReplaced) {
  host_.Serve("/d.png", Picture("good", {{"Cache-Control", "max-age=600"}}));
  const std::string url = host_.Url("/d.png");
  std::string valid;
  {
    auto cache = NewCache();
    MustGet(*cache, url);
    std::ifstream in(cache->PathFor(url), std::ios::binary);
    valid.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Four damaged forms of the file: the last two bytes cut off, plain text, an 8-byte binary
  // prefix, and only the first 20 bytes.
  const std::string damaged[] = {valid.substr(0, valid.size() - 2), "garbage", std::string("\x89PNG\r\n\x1a\n", 8),
                                 valid.substr(0, 20)};
  // Counts the fetch that wrote the valid file; each damaged case adds one.
  int requests = 1;
  for (const std::string& bytes : damaged) {
    {
      // The temporary cache only supplies the file path for the URL.
      std::ofstream out(NewCache()->PathFor(url), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    lines_.clear();
    auto cache = NewCache();
    Response r = MustGet(*cache, url);
    EXPECT_FALSE(r.from_cache);
    EXPECT_EQ(r.body, "good");
    EXPECT_EQ(host_.Count("/d.png"), ++requests);
    // Each damaged file gives exactly one log line naming the file, and the Get falls back to the
    // network.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].starts_with("httpcache: ignoring stored response " + fs::path(cache->PathFor(url)).filename().string() +
                                      ": stored response: "))
        << lines_[0];
    EXPECT_TRUE(MustGet(*NewCache(), url).from_cache) << "replaced by a good file";
  }
}

TEST_F(CacheTest, SecondRunReusesTheStoredFileWithoutTheNetwork) {
  host_.Serve("/s.png", Picture("stored", {{"Cache-Control", "max-age=3600"}}));
  const std::string url = host_.Url("/s.png");
  MustGet(*NewCache(), url);
  clock_.Advance(10min);
  // The host now fails, but the stored response is only 10 minutes into its hour, so a new cache
  // answers from the file without asking.
  host_.Serve("/s.png", AvatarPicture{500, "text/plain", "down", {}});
  Response r = MustGet(*NewCache(), url);
  EXPECT_TRUE(r.from_cache);
  EXPECT_EQ(r.body, "stored");
  EXPECT_EQ(host_.Count("/s.png"), 1);
}

TEST_F(CacheTest, MemoryLayerStaysWithinItsLimitAndServesAheadOfTheFiles) {
  // A 3000-byte memory limit holds at most three of the five 1000-byte bodies at once.
  auto cache = NewCache(3000);
  for (int i = 0; i < 5; ++i) {
    std::string path = "/m" + std::to_string(i);
    host_.Serve(path, Picture(std::string(1000, 'a' + i), {{"Cache-Control", "max-age=600"}}));
    MustGet(*cache, host_.Url(path));
    EXPECT_LE(cache->MemoryBytes(), 3000u);
  }
  // The newest is in memory: it is served even with its file gone.
  fs::remove(cache->PathFor(host_.Url("/m4")));
  EXPECT_EQ(MustGet(*cache, host_.Url("/m4")).body, std::string(1000, 'e'));
  // The oldest was evicted from memory and comes back from its file.
  EXPECT_EQ(MustGet(*cache, host_.Url("/m0")).body, std::string(1000, 'a'));
  EXPECT_EQ(host_.Count("/m0"), 1);
}

TEST_F(CacheTest, FailedWriteLeavesNoPartialFileAndStillAnswers) {
  host_.Serve("/w.png", Picture("pic", {{"Cache-Control", "max-age=600"}}));
  auto cache = NewCache();
  const std::string url = host_.Url("/w.png");
  // The final name is taken by a directory that a rename cannot replace.
  fs::create_directories(fs::path(cache->PathFor(url)) / "inside");
  Response r = MustGet(*cache, url);
  EXPECT_EQ(r.body, "pic");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_TRUE(lines_[0].starts_with("httpcache: storing ")) << lines_[0];
  // The one entry is the blocking directory itself.
  EXPECT_EQ(Files().size(), 1u) << "no temporary file is left behind";
  EXPECT_TRUE(fs::is_directory(cache->PathFor(url)));
}

TEST_F(CacheTest, OversizedBodyFails) {
  Options o;
  o.dir = dir_.string();
  o.clock = &clock_;
  // A body limit of 10 bytes; the 11-byte body below fails the whole Get instead of being cut
  // short, and nothing is written.
  o.max_body = 10;
  Cache cache(o);
  host_.Serve("/big.png", Picture(std::string(11, 'x'), {}));
  auto r = cache.Get(base::Context::Background(), client_, host_.Url("/big.png"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "http: body exceeds 10 bytes");
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace orvane::httpcache
