// Sending a 100 MB file to the loopback peer file API stand-in through
// shareui::send with its progress callback, against a raw socket write loop
// of the same bytes (the same request head, then the file read and written
// 64 KiB at a time) to the same stand-in, in the same run. The stand-in only
// counts the bytes, so the figures are the sender's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/format.h"
#include "net/conn/tcp_dialer.h"
#include "servers/peer_api.h"
#include "win/shareui/send.h"

namespace orvane {
namespace {

using base::Context;
using namespace std::chrono_literals;

constexpr int64_t kFileBytes = 100 * 1024 * 1024;
constexpr size_t kWriteBuffer = 64 * 1024;

const std::string& TestFile() {
  static const std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / "orvane-push-bench.bin";
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
    for (int64_t done = 0; done < kFileBytes; done += static_cast<int64_t>(block.size())) out << block;
    return p.string();
  }();
  return path;
}

std::unique_ptr<testing::PeerApiServer> CountingPeer() {
  auto peer = testing::PeerApiServer::Start();
  if (!peer) return nullptr;
  testing::PeerBehavior b;
  b.digest = false;
  (*peer)->SetBehavior(b);
  return std::move(*peer);
}

void BM_Send(benchmark::State& state) {
  const std::string& path = TestFile();
  auto peer = CountingPeer();
  size_t n = 0;
  int64_t reported = 0;
  for (auto _ : state) {
    base::Error err = shareui::send(Context::Background(), path, peer->BaseURL(), [&](int64_t k) { reported += k; });
    if (err) {
      state.SkipWithError(err.message().c_str());
      break;
    }
    peer->WaitForUploads(++n, 60s);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  state.counters["reported_MB"] = static_cast<double>(reported) / state.iterations() / (1 << 20);
}

void BM_RawSocketWrite(benchmark::State& state) {
  const std::string& path = TestFile();
  auto peer = CountingPeer();
  size_t n = 0;
  std::string buf(kWriteBuffer, '\0');
  for (auto _ : state) {
    auto conn = net::TcpDialer().Dial(Context::Background(), "tcp", base::Sprintf("127.0.0.1:%d", peer->port()));
    if (!conn) {
      state.SkipWithError(conn.error().message().c_str());
      break;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string head = base::Sprintf(
        "PUT /v0/put/orvane-push-bench.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n", kFileBytes);
    (void)(*conn)->Write(Context::Background(), head);
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      if (base::Error err = (*conn)->Write(Context::Background(), std::string_view(buf.data(), got))) {
        state.SkipWithError(err.message().c_str());
        break;
      }
    }
    std::fclose(f);
    // The answer, so both loops end at the same point.
    char answer[256];
    (void)(*conn)->Read(Context::Background(), answer);
    peer->WaitForUploads(++n, 60s);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_Send)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RawSocketWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
