#include "net/httpcache/stored_response.h"

#include <gtest/gtest.h>

namespace orvane::httpcache {
namespace {

StoredResponse Sample() {
  StoredResponse r;
  r.status_code = 200;
  r.status = "200 OK";
  r.header.Add("Content-Type", "image/png");
  r.header.Add("ETag", "\"v1\"");
  r.body = std::string("\x89PNG\r\n\r\n\0body", 14);
  r.received = base::Time::FromUnix(1700000000);
  return r;
}

TEST(StoredResponseTest, RoundTripsAsAnHttpMessage) {
  StoredResponse r = Sample();
  r.header.Add("Transfer-Encoding", "chunked");  // framing of the wire, not of the file
  std::string bytes = Serialize(r);
  EXPECT_TRUE(bytes.starts_with("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nETag: \"v1\"\r\n"
                                "X-Orvane-Cache-Received: 1700000000\r\nContent-Length: 14\r\n\r\n"))
      << bytes;
  auto back = Parse(bytes);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->status_code, 200);
  EXPECT_EQ(back->status, "200 OK");
  EXPECT_EQ(back->body, r.body);
  EXPECT_EQ(back->received, r.received);
  EXPECT_EQ(back->header.Get("ETag"), "\"v1\"");
  EXPECT_FALSE(back->header.Has("Transfer-Encoding"));
  EXPECT_FALSE(back->header.Has("X-Orvane-Cache-Received"));
}

TEST(StoredResponseTest, DamagedFilesAreRejected) {
  const std::string good = Serialize(Sample());
  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  };
  const Case cases[] = {
      {"empty", "", "stored response: no end of header"},
      {"truncated body", good.substr(0, good.size() - 3), "stored response: body length differs from its header"},
      {"extra bytes", good + "x", "stored response: body length differs from its header"},
      {"truncated head", good.substr(0, 30), "stored response: no end of header"},
      {"a picture, not a message", "\x89PNG\r\n\x1a\n\r\n\r\n", "stored response: bad status line"},
      {"bad status", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\nX-Orvane-Cache-Received: 1\r\n\r\n", "stored response: bad status line"},
      {"no length", "HTTP/1.1 200 OK\r\nX-Orvane-Cache-Received: 1\r\n\r\n", "stored response: no length"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "stored response: bad length"},
      {"no receipt time", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "stored response: no receipt time"},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\nContent-Length: 0\r\n\r\n", "stored response: bad header line"},
      {"control byte in value", "HTTP/1.1 200 OK\r\nA: b\x01\r\nContent-Length: 0\r\n\r\n", "stored response: bad header line"},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace orvane::httpcache
