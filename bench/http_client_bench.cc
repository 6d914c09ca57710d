// HTTP client costs on loopback: requests over one kept-alive connection
// against a fresh connection per request, and a 100 MB chunked download
// against a plain socket read loop of the same bytes.
#include <benchmark/benchmark.h>

#include <thread>

#include "base/format.h"
#include "net/conn/tcp_dialer.h"
#include "net/conn/tcp_listener.h"
#include "net/http/client.h"
#include "servers/http_test_server.h"

namespace orvane {
namespace {

using base::Context;

// 100 MiB in 64 KiB chunks is exactly 1600 chunks (104,857,600 / 65,536), so both download loops
// send whole chunks and stop exactly at kDownloadBytes.
constexpr size_t kDownloadBytes = 100 * 1024 * 1024;
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kReadBuffer = 64 * 1024;

// One client serves every iteration, and with keep_alive false it is built with keep-alives
// disabled; the connections counter reports how many connections the server accepted over the
// whole run, which tells the two variants apart.
void Requests(benchmark::State& state, bool keep_alive) {
  testing::HttpTestServer server([](const testing::TestRequest&, testing::ResponseWriter& w) { w.Reply(200, "ok"); });
  net::http::ClientOptions opts;
  opts.disable_keep_alives = !keep_alive;
  net::http::Client client(opts);
  std::string url = server.Url("/ping");
  for (auto _ : state) {
    auto r = client.Get(Context::Background(), url);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    // The body is read to its end each time, so receiving the response is part of every timed
    // request.
    benchmark::DoNotOptimize(net::http::ReadAll(Context::Background(), *r->body));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["connections"] = server.AcceptedConnections();
}

void BM_RequestsKeptAlive(benchmark::State& state) { Requests(state, true); }
void BM_RequestsFreshConnection(benchmark::State& state) { Requests(state, false); }

void BM_ChunkedDownload100MB(benchmark::State& state) {
  // The chunk is framed once: its size in hex, then the data and CRLF. For 65,536 bytes the size
  // line is "10000\r\n".
  const std::string chunk = base::Sprintf("%x\r\n", kChunkBytes) + std::string(kChunkBytes, 'x') + "\r\n";
  testing::HttpTestServer server([&](const testing::TestRequest&, testing::ResponseWriter& w) {
    w.WriteRaw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (size_t sent = 0; sent < kDownloadBytes; sent += kChunkBytes) w.WriteRaw(chunk);
    // The zero-size chunk ends the chunked body.
    w.WriteRaw("0\r\n\r\n");
  });
  net::http::Client client;
  std::vector<char> buf(kReadBuffer);
  for (auto _ : state) {
    auto r = client.Get(Context::Background(), server.Url("/big"));
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    size_t total = 0;
    while (auto n = r->body->Read(buf)) total += *n;
    // The read loop above stops at the first result that tests false; this check then reports a
    // body cut short instead of timing it as complete.
    if (total != kDownloadBytes) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}

void BM_RawSocketRead100MB(benchmark::State& state) {
  auto listener = net::ListenTcp("127.0.0.1:0").value();
  const std::string block(kChunkBytes, 'x');
  std::vector<char> buf(kReadBuffer);
  for (auto _ : state) {
    // Each iteration's writer accepts one connection, writes 1600 blocks and closes it, which ends
    // the reader's loop; the jthread joins when the iteration ends.
    std::jthread writer([&] {
      auto c = listener->Accept(Context::Background());
      if (!c) return;
      for (size_t sent = 0; sent < kDownloadBytes; sent += kChunkBytes) (void)(*c)->Write(Context::Background(), block);
      (*c)->Close();
    });
    auto conn = net::TcpDialer{}.Dial(Context::Background(), "tcp", listener->Addr()).value();
    size_t total = 0;
    while (auto n = conn->Read(Context::Background(), buf)) total += *n;
    if (total != kDownloadBytes) state.SkipWithError("short stream");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}

BENCHMARK(BM_RequestsKeptAlive)->UseRealTime();
BENCHMARK(BM_RequestsFreshConnection)->UseRealTime();
BENCHMARK(BM_ChunkedDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
