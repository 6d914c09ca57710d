// The HTTP response reader (llhttp underneath) and its body framing (fixed
// length, chunked, close-delimited, no body) over a scripted connection.
// Bytes split at fuzzer-chosen points, and read into fuzzer-sized buffers,
// must give exactly what the same bytes give in one piece: the same
// responses, the same body bytes, the same errors. A declared length is
// never exceeded or cut short by a body that ends cleanly.
// Input: a flag byte (bit 0: the first request was HEAD), a body buffer
// size byte, piece count and lengths (see FuzzInput::PieceSizes), then the
// bytes the server sends.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "net/http/response_parser.h"

namespace orvane::net::http {
namespace {

// Responses read from one connection; more are not needed to reach every
// state of the reader.
constexpr int kMaxResponses = 4;

// Yields the scripted pieces one read at a time (a read never spans two
// pieces), then end of stream.
class ScriptedConn final : public Conn {
 public:
  explicit ScriptedConn(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  base::Result<size_t> Read(const base::Context&, std::span<char> buf) override {
    FUZZ_CHECK(!buf.empty(), "read into an empty buffer");
    while (next_ < pieces_.size() && pieces_[next_].empty()) ++next_;
    if (next_ == pieces_.size()) return base::Fail(base::EofError());
    std::string_view& piece = pieces_[next_];
    size_t n = std::min(buf.size(), piece.size());
    std::memcpy(buf.data(), piece.data(), n);
    piece.remove_prefix(n);
    return n;
  }
  base::Error Write(const base::Context&, std::string_view) override { return {}; }
  base::Error CloseWrite() override { return {}; }
  void Close() override {}

 private:
  std::vector<std::string_view> pieces_;
  size_t next_ = 0;
};

std::string Exchange(std::vector<std::string_view> pieces, bool head_first, size_t body_buf) {
  ScriptedConn conn(std::move(pieces));
  internal::ResponseParser parser(&conn);
  const base::Context ctx = base::Context::Background();
  std::string log;
  // Not zeroed: filling 64 KiB element by element would dominate a run.
  auto storage = std::make_unique_for_overwrite<char[]>(body_buf);
  std::span<char> buf(storage.get(), body_buf);
  for (int i = 0; i < kMaxResponses; ++i) {
    Response r;
    if (base::Error err = parser.ReadHeader(ctx, head_first && i == 0, &r)) {
      log += base::Sprintf("header error %q received_any=%v\n", err.message(), parser.received_any());
      break;
    }
    log += base::Sprintf("%s %q length=%d\n", r.proto, r.status, r.content_length);
    for (const auto& [name, value] : r.header.fields()) log += base::Sprintf("  %q: %q\n", name, value);
    std::string body;
    base::Error end;
    for (;;) {
      auto n = parser.ReadBody(ctx, buf);
      if (!n) {
        end = n.error();
        break;
      }
      FUZZ_CHECK(*n > 0 && *n <= buf.size(), base::Sprintf("read returned %d", *n));
      body.append(buf.data(), *n);
    }
    log += base::Sprintf("body %q end %q complete=%v keep_alive=%v\n", body, end.message(), parser.complete(),
                         parser.keep_alive());
    if (!base::Is(end, base::ErrorKind::kEof)) break;
    if (r.content_length >= 0) {
      FUZZ_CHECK(body.size() == static_cast<size_t>(r.content_length),
                 base::Sprintf("declared %d, body has %d bytes", r.content_length, body.size()));
    }
    if (!parser.keep_alive()) break;
  }
  return log;
}

}  // namespace
}  // namespace orvane::net::http

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  bool head_first = in.Byte() & 1;
  size_t body_buf = in.Byte() % 64 + 1;
  std::vector<size_t> sizes = in.PieceSizes(16);
  std::string_view stream = in.Rest();

  std::string whole = net::http::Exchange({stream}, head_first, 64 * 1024);
  std::string split = net::http::Exchange(fuzz::Cut(stream, sizes), head_first, body_buf);
  FUZZ_CHECK(whole == split, "whole:\n" + whole + "split:\n" + split);
  return 0;
}
