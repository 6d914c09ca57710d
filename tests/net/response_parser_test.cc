// The response reader over bytes given in one piece: framing rules that a
// fuzzer found wrong once (bodies of bodiless statuses, trailers, a fault
// in body bytes that arrived with the head).
#include "net/http/response_parser.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/format.h"

namespace orvane::net::http::internal {
namespace {

using base::Context;

// Yields the given bytes, then the end of the stream.
class BytesConn final : public Conn {
 public:
  explicit BytesConn(std::string data) : data_(std::move(data)) {}
  base::Result<size_t> Read(const Context&, std::span<char> buf) override {
    // Once every byte has been handed out, each later read fails with the EOF error, and the
    // parser takes that as the end of the stream.
    if (pos_ == data_.size()) return base::Fail(base::EofError());
    // It copies no more than the caller's buffer holds, so longer input comes out over several
    // reads.
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  base::Error Write(const Context&, std::string_view) override { return {}; }
  base::Error CloseWrite() override { return {}; }
  void Close() override {}

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Every response on the stream as "<status> len=<n> [fields] body=<body> end=<error>", until an error.
std::string Transcript(std::string bytes) {
  BytesConn conn(std::move(bytes));
  ResponseParser parser(&conn);
  std::string out;
  for (;;) {
    Response r;
    // A failed head read ends the transcript. After the last full response this gives "head: EOF",
    // which every case but the last expects at its end.
    if (base::Error e = parser.ReadHeader(Context::Background(), false, &r)) return out + "head: " + e.message();
    // content_length is -1 for a chunked body and 0 for 204 or 304, even when the header says 5,
    // as the cases show.
    out += base::Sprintf("%s len=%d", r.status, r.content_length);
    for (const auto& [name, value] : r.header.fields()) out += base::Sprintf(" %s=%s", name, value);
    std::string body;
    // The four-byte buffer forces ReadBody to hand out a body in small pieces, which tests how it
    // carries on across calls.
    char buf[4];
    base::Error end;
    for (;;) {
      auto n = parser.ReadBody(Context::Background(), buf);
      if (!n) {
        end = n.error();
        break;
      }
      body.append(buf, *n);
    }
    out += base::Sprintf(" body=%s end=%s keep=%v\n", body, end.message(), parser.keep_alive());
    // Only a clean EOF lets the loop read a further response from the same stream. Any other body
    // error, such as a bad chunk size, ends the transcript on that line.
    if (!base::Is(end, base::ErrorKind::kEof)) return out;
  }
}

// A 304 or 204 has no body whatever its Content-Length says, so the following bytes parse as the
// next response. A 103 head is dropped with its Content-Length ignored. Trailers after the last
// chunk stay out of the header. A bad chunk size in bytes that came with the head shows up in
// ReadBody and turns keep-alive off.
TEST(ResponseParserTest, FramingOfBodilessStatusesTrailersAndBodyFaults) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  struct Case {
    std::string name, bytes, want;
  } cases[] = {
      {"304 ignores its Content-Length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n" + ok,
       "304 Not Modified len=0 Content-Length=5 body= end=EOF keep=true\n"
       "200 OK len=2 Content-Length=2 body=ok end=EOF keep=true\n"
       "head: EOF"},
      {"204 ignores its Content-Length", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n" + ok,
       "204 No Content len=0 Content-Length=5 body= end=EOF keep=true\n"
       "200 OK len=2 Content-Length=2 body=ok end=EOF keep=true\n"
       "head: EOF"},
      {"1xx with Content-Length is skipped whole", "HTTP/1.1 103 Early Hints\r\nContent-Length: 3\r\nLink: </a>\r\n\r\n" + ok,
       "200 OK len=2 Content-Length=2 body=ok end=EOF keep=true\n"
       "head: EOF"},
      {"trailers stay out of the header",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n" + ok,
       "200 OK len=-1 Transfer-Encoding=chunked body=abc end=EOF keep=true\n"
       "200 OK len=2 Content-Length=2 body=ok end=EOF keep=true\n"
       "head: EOF"},
      {"a fault in body bytes that came with the head reaches the body reader",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\n",
       "200 OK len=-1 Transfer-Encoding=chunked body=abc "
       "end=malformed HTTP response: HPE_INVALID_CHUNK_SIZE (Invalid character in chunk size) keep=false\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transcript(c.bytes), c.want) << c.name;
}

}  // namespace
}  // namespace orvane::net::http::internal
