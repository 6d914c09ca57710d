// Profile pictures through the HTTP response cache, per picture: a fresh
// hit from the memory layer and from the disk layer against the download,
// from the picture host stand-in on 127.0.0.1 (keep-alive connection, so
// the download figure is the request and the transfer, not the connect).
//   BM_AvatarMemoryHit  stored and fresh, held in memory: no request, no file
//   BM_AvatarDiskHit    stored and fresh, memory layer of size 0: the file
//                       read and parsed on every Get
//   BM_AvatarDownload   nothing kept (no directory, memory layer of size 0):
//                       every Get is a GET to the host
// The argument is the picture's side in pixels (an uncompressed PNG of
// side² × 4 bytes and a little more).
//   avatar_cache_bench [benchmark flags]
// Figures mean something only from an optimised build without sanitizers:
//   cmake --preset linux -B build/bench -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=
//   ninja -C build/bench avatar_cache_bench && build/bench/bench/avatar_cache_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "net/httpcache/cache.h"
#include "net/httpcache/freshness.h"
#include "servers/avatar_host.h"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

struct Harness {
  fs::path dir;
  std::unique_ptr<testing::AvatarHost> host;
  net::http::Client client;
};

Harness& H() {
  static Harness h;
  return h;
}

uint32_t Colour(int x, int y) { return 0xff000000u | (static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(y * 40503u)); }

// Serves a picture of `side` pixels fresh for an hour and returns its address.
std::string ServePicture(int side) {
  std::string path = "/avatar-" + std::to_string(side) + ".png";
  net::http::Header h{{"Cache-Control", "max-age=3600"}, {"ETag", "\"v1\""}};
  h.Set("Date", httpcache::FormatHttpDate(base::RealClock().Now()));
  H().host->Serve(path, testing::AvatarPicture{200, "image/png", testing::MakePng(side, side, Colour), std::move(h)});
  return H().host->Url(path);
}

std::unique_ptr<httpcache::Cache> NewCache(std::string dir, size_t memory_limit) {
  httpcache::Options o;
  o.dir = std::move(dir);
  o.memory_limit = memory_limit;
  o.logf = [](const base::LogLine& l) { std::fprintf(stderr, "%.*s\n", static_cast<int>(l.text.size()), l.text.data()); };
  return std::make_unique<httpcache::Cache>(o);
}

// Gets `url` once per iteration and checks each answer came from where the
// case says.
void Run(benchmark::State& state, httpcache::Cache& cache, const std::string& url, bool want_from_cache) {
  const base::Context ctx = base::Context::Background();
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = cache.Get(ctx, H().client, url);
    if (!r || r->status_code != 200 || r->from_cache != want_from_cache) {
      state.SkipWithError(r ? "unexpected answer" : r.error().message().c_str());
      break;
    }
    bytes = r->body.size();
    benchmark::DoNotOptimize(r->body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["picture_bytes"] = static_cast<double>(bytes);
}

void BM_AvatarMemoryHit(benchmark::State& state) {
  const std::string url = ServePicture(static_cast<int>(state.range(0)));
  auto cache = NewCache((H().dir / "memory").string(), httpcache::kDefaultMemoryLimit);
  (void)cache->Get(base::Context::Background(), H().client, url);  // stores it
  Run(state, *cache, url, true);
}
BENCHMARK(BM_AvatarMemoryHit)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AvatarDiskHit(benchmark::State& state) {
  const std::string url = ServePicture(static_cast<int>(state.range(0)));
  auto cache = NewCache((H().dir / "disk").string(), 0);
  (void)cache->Get(base::Context::Background(), H().client, url);  // writes the file
  if (cache->MemoryBytes() != 0 || !fs::exists(cache->PathFor(url))) {
    state.SkipWithError("the picture was not stored on disk only");
    return;
  }
  Run(state, *cache, url, true);
}
BENCHMARK(BM_AvatarDiskHit)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AvatarDownload(benchmark::State& state) {
  const std::string url = ServePicture(static_cast<int>(state.range(0)));
  auto cache = NewCache("", 0);
  Run(state, *cache, url, false);
}
BENCHMARK(BM_AvatarDownload)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/orvane-avatar-cache-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  H().dir = tmpl;
  H().host = std::make_unique<testing::AvatarHost>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  H().client.CloseIdleConnections();
  H().host.reset();
  std::error_code ec;
  fs::remove_all(H().dir, ec);
  return 0;
}
