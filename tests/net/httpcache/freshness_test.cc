/*
 * Tests the pieces the cache builds on: MD5 hex digests that name stored files, parsing of three
 * HTTP date forms and formatting of one, and the rules deciding reuse. Decide takes a header, the
 * receive time and the current time, and returns whether a stored response is fresh or needs
 * revalidation. Storable says whether a reply may be kept at all, and Refresh merges the header of
 * a 304 into the stored one.
 */
#include "net/httpcache/freshness.h"

#include <gtest/gtest.h>

#include "net/httpcache/md5.h"

namespace orvane::httpcache {
namespace {

using namespace std::chrono_literals;
using net::http::Header;

// The moment each response counts as received; every case sets the current time as an offset from
// it.
const base::Time kReceived = base::Time::FromUTCDate(2024, 3, 1, 12, 0, 0);

TEST(Md5Test, KnownDigestsNameTheFiles) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  // The same URL always gives the same digest, so it always maps to the same file name.
  EXPECT_EQ(Md5Hex("https://pics.example/u/7.png"), Md5Hex("https://pics.example/u/7.png"));
}

TEST(HttpDateTest, ThreeFormsAndRoundTrip) {
  const base::Time want = base::Time::FromUTCDate(1994, 11, 6, 8, 49, 37);
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), want);
  // The two-digit year form is read as 1994 here.
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), want);
  EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), want);
  EXPECT_EQ(FormatHttpDate(want), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatHttpDate(kReceived), "Fri, 01 Mar 2024 12:00:00 GMT");
  // Rejects empty and purely numeric text, an unknown month name and an hour of 25.
  for (const char* bad : {"", "0", "-1", "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT"}) {
    EXPECT_FALSE(ParseHttpDate(bad)) << bad;
  }
}

TEST(FreshnessTest, DecideTable) {
  struct Case {
    const char* name;
    Header header;
    base::Duration later;  // now - received
    Reuse want;
  };
  const std::string date = FormatHttpDate(kReceived);
  const std::string hourAgo = FormatHttpDate(kReceived.Add(-1h));
  const std::string inHour = FormatHttpDate(kReceived.Add(1h));
  // Worked cases: with max-age=60, an Age of 50 plus 11 s gives 61, which is past 60; a Date an
  // hour before receipt already uses up max-age=3600; Last-Modified 10 h before Date gives a
  // heuristic lifetime of one tenth, 1 h, so 59 min is fresh and 61 min is not. An unparsable
  // Expires counts as past, and a quoted max-age is accepted.
  const Case cases[] = {
      {"max-age fresh", {{"Cache-Control", "max-age=60"}, {"Date", date}}, 59s, Reuse::kFresh},
      {"max-age expired", {{"Cache-Control", "max-age=60"}, {"Date", date}}, 60s, Reuse::kRevalidate},
      {"Age counts", {{"Cache-Control", "max-age=60"}, {"Date", date}, {"Age", "50"}}, 11s, Reuse::kRevalidate},
      {"old Date counts", {{"Cache-Control", "max-age=3600"}, {"Date", hourAgo}}, 1s, Reuse::kRevalidate},
      {"max-age beats Expires", {{"Cache-Control", "max-age=0"}, {"Expires", inHour}, {"Date", date}}, 0s, Reuse::kRevalidate},
      {"Expires fresh", {{"Expires", inHour}, {"Date", date}}, 30min, Reuse::kFresh},
      {"Expires past", {{"Expires", hourAgo}, {"Date", date}}, 0s, Reuse::kRevalidate},
      {"Expires invalid", {{"Expires", "0"}, {"Date", date}}, 0s, Reuse::kRevalidate},
      {"no-cache", {{"Cache-Control", "no-cache, max-age=600"}, {"Date", date}}, 0s, Reuse::kRevalidate},
      {"Pragma no-cache", {{"Pragma", "no-cache"}, {"Expires", inHour}}, 0s, Reuse::kRevalidate},
      {"must-revalidate fresh", {{"Cache-Control", "must-revalidate, max-age=60"}}, 10s, Reuse::kFresh},
      {"heuristic tenth of Last-Modified age",
       {{"Date", date}, {"Last-Modified", FormatHttpDate(kReceived.Add(-10h))}}, 59min, Reuse::kFresh},
      {"heuristic used up", {{"Date", date}, {"Last-Modified", FormatHttpDate(kReceived.Add(-10h))}}, 61min, Reuse::kRevalidate},
      {"no freshness information", {{"ETag", "\"v1\""}}, 0s, Reuse::kRevalidate},
      {"malformed max-age", {{"Cache-Control", "max-age=soon"}}, 0s, Reuse::kRevalidate},
      {"quoted max-age", {{"Cache-Control", "max-age=\"60\""}}, 1s, Reuse::kFresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decide(c.header, kReceived, kReceived.Add(c.later)), c.want) << c.name;
  }
}

TEST(FreshnessTest, StorableOnlyOkWithoutNoStoreOrVaryStar) {
  // Only a 200 can be stored, and no-store or Vary: * rules it out even then.
  EXPECT_TRUE(Storable(200, {{"Cache-Control", "max-age=60"}}));
  EXPECT_TRUE(Storable(200, {}));
  EXPECT_FALSE(Storable(200, {{"Cache-Control", "private, no-store"}}));
  EXPECT_FALSE(Storable(200, {{"Vary", "*"}}));
  EXPECT_FALSE(Storable(404, {{"Cache-Control", "max-age=60"}}));
  EXPECT_FALSE(Storable(206, {}));
}

TEST(FreshnessTest, NotModifiedRefreshesFieldsButNotFraming) {
  Header stored{{"ETag", "\"v1\""}, {"Cache-Control", "max-age=0"}, {"Content-Type", "image/png"}, {"X-Two", "a"}, {"X-Two", "b"}};
  Header got{{"Cache-Control", "max-age=600"}, {"Content-Length", "0"}, {"X-Two", "c"}, {"Date", "d"}};
  Header out = Refresh(stored, got);
  EXPECT_EQ(out.Get("Cache-Control"), "max-age=600");
  EXPECT_EQ(out.Get("Content-Type"), "image/png");
  // A field present in the 304 replaces every stored value of that name, so the two X-Two values
  // give way to the single new one.
  EXPECT_EQ(out.Values("X-Two"), std::vector<std::string>{"c"});
  EXPECT_EQ(out.Get("Date"), "d");
  // Content-Length from the 304 describes its own empty body, so it is not copied into the stored
  // header.
  EXPECT_FALSE(out.Has("Content-Length"));
}

}  // namespace
}  // namespace orvane::httpcache
