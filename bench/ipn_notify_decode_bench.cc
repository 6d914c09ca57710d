// Decoding one large notification (a network map of 10,000 peers, ~13 MB)
// into the records, fed in 64 KiB pieces as the pipe delivers it:
//   BM_NotifyStreamDecoder   the streaming decoder the watcher uses, the
//                            records freed as each decode ends
//   BM_NotifyStreamDecoderKeeping  the same, the freeing left out of the
//                            timing (the watcher's own share)
//   BM_NotifyStreamDecoderAfterAMap  one decoder for all runs: each map
//                            read after one of the same size
//   BM_DomParseThenConvert   boost::json::parse into a document (default
//                            allocator), then conversion into the records
//   BM_StreamKeepNothing     the same bytes through the streaming reader into
//                            a record that keeps no member: what reading
//                            the JSON alone costs
//   BM_SimdjsonWalk          (when built with simdjson) an on-demand walk of
//                            the whole message in memory reading the same
//                            members, without making records: the reference
// The streaming decoder also reports "release_ms", the part of its time spent
// freeing the decoded records, and "allocs_per_peer", the heap blocks of one
// decode per peer of the map. The first two report "peak_extra_bytes" (the most heap held beyond what was
// held before the decode, counted by this binary's operator new during one
// measured decode only, so the timed runs pay nothing for it) and its ratio
// to the message size.
// Goal: the streaming decoder >= 10x Go's encoding/json decoding the same
// bytes into structs (bench/go-decode) and <= 2x the simdjson walk, with the
// peak kept at ~0.8x the message. bench/decode-compare runs all three on one
// file and prints the ratios.
//   ipn_notify_decode_bench [--input FILE] [benchmark flags]
// FILE holds a notification exactly as the daemon sends it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "fixture.h"
#ifdef ORVANE_HAVE_SIMDJSON
#include "notify_simdjson_walk.h"
#endif
#include "ipn/notify_stream_decoder.h"
#include "types/jsoncodec/decode.h"
#include "types/jsoncodec/stream_decoder.h"

namespace {

// ---- heap accounting -------------------------------------------------------

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_allocations{0};
// Only while one decode is measured: malloc_usable_size on every allocation
// would otherwise be part of every timed decode.
std::atomic<bool> g_counting{false};

void Count(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  int64_t now = g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void* Allocate(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p);
  return p;
}

void Release(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

constexpr size_t kPiece = 64 * 1024;

std::string& Message() {
  static std::string m;
  return m;
}

// Runs fn once and returns the most heap it held beyond the start.
// Everything fn allocates must be freed before it returns.
template <class Fn>
int64_t PeakExtra(Fn&& fn) {
  g_live.store(0);
  g_peak.store(0);
  g_allocations.store(0);
  g_counting.store(true);
  fn();
  g_counting.store(false);
  return g_peak.load();
}

// Decodes msg; each notification is dropped at once, or appended to `kept`.
// A fresh decoder unless `reused` is given.
size_t DecodeStream(const std::string& msg, std::vector<orvane::ipn::Notify>* kept = nullptr,
                    orvane::ipn::NotifyStreamDecoder* reused = nullptr) {
  orvane::ipn::NotifyStreamDecoder fresh;
  orvane::ipn::NotifyStreamDecoder& d = reused ? *reused : fresh;
  size_t peers = 0;
  for (size_t off = 0; off < msg.size(); off += kPiece) {
    std::string_view piece(msg.data() + off, std::min(kPiece, msg.size() - off));
    while (!piece.empty()) {
      auto n = d.Next(piece);
      if (!n) {
        std::fprintf(stderr, "decode: %s\n", n.error().message().c_str());
        std::abort();
      }
      if (!*n) continue;
      if ((*n)->NetMap) peers += (*n)->NetMap->Peers.size();
      if (kept) kept->push_back(std::move(**n));
    }
  }
  return peers;
}

size_t DecodeDom(const std::string& msg) {
  boost::json::error_code ec;
  boost::json::value v = boost::json::parse(msg, ec);
  if (ec) std::abort();
  orvane::ipn::Notify n;
  if (orvane::jsoncodec::FromDom(v, n)) std::abort();
  return n.NetMap ? n.NetMap->Peers.size() : 0;
}

size_t ReadKeepingNothing(const std::string& msg) {
  orvane::jsoncodec::Empty nothing;
  orvane::jsoncodec::StreamDecoder d(orvane::jsoncodec::Slot{&orvane::jsoncodec::TypeOf<orvane::jsoncodec::Empty>(), &nothing});
  size_t values = 0;
  for (size_t off = 0; off < msg.size(); off += kPiece) {
    std::string_view piece(msg.data() + off, std::min(kPiece, msg.size() - off));
    while (!piece.empty()) {
      auto p = d.Write(piece);
      if (!p) std::abort();
      piece.remove_prefix(p->consumed);
      values += p->value_done;
    }
  }
  return values;
}

void Report(benchmark::State& state, int64_t peak) {
  const auto size = static_cast<double>(Message().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["msg_bytes"] = size;
  state.counters["peak_extra_bytes"] = static_cast<double>(peak);
  state.counters["peak_over_msg"] = static_cast<double>(peak) / size;
}

// Heap blocks one measured decode made, per peer of the map.
void ReportAllocations(benchmark::State& state, size_t peers) {
  state.counters["allocs_per_peer"] = static_cast<double>(g_allocations.load()) / static_cast<double>(peers);
}

// The time of freeing one decoded notification, which every decode above
// includes (the records of the previous map are freed when a new one
// replaces them): reported apart so the decoding work can be told from it.
double ReleaseMillis(const std::string& msg) {
  orvane::ipn::NotifyStreamDecoder d;
  std::vector<orvane::ipn::Notify> out;
  if (d.Write(msg, out)) std::abort();
  auto start = std::chrono::steady_clock::now();
  out.clear();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_NotifyStreamDecoder(benchmark::State& state) {
  size_t peers = 0;
  int64_t peak = PeakExtra([&] { peers = DecodeStream(Message()); });
  ReportAllocations(state, peers);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeStream(Message()));
  Report(state, peak);
  state.counters["release_ms"] = ReleaseMillis(Message());
}
BENCHMARK(BM_NotifyStreamDecoder)->Unit(benchmark::kMillisecond);

// What the watcher's Next() costs: the same decode with the records freed
// outside the timing. The watcher hands each notification on; the previous
// map is freed later by whoever drops the last reference to it.
void BM_NotifyStreamDecoderKeeping(benchmark::State& state) {
  std::vector<orvane::ipn::Notify> kept;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeStream(Message(), &kept));
    state.PauseTiming();
    kept.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Message().size()));
}
BENCHMARK(BM_NotifyStreamDecoderKeeping)->Unit(benchmark::kMillisecond);

// A map after a map, as a connection's one decoder reads them: the list of
// peers starts with room for as many as the previous map had.
void BM_NotifyStreamDecoderAfterAMap(benchmark::State& state) {
  orvane::ipn::NotifyStreamDecoder d;
  benchmark::DoNotOptimize(DecodeStream(Message(), nullptr, &d));
  int64_t peak = PeakExtra([&] { benchmark::DoNotOptimize(DecodeStream(Message(), nullptr, &d)); });
  for (auto _ : state) benchmark::DoNotOptimize(DecodeStream(Message(), nullptr, &d));
  Report(state, peak);
}
BENCHMARK(BM_NotifyStreamDecoderAfterAMap)->Unit(benchmark::kMillisecond);

void BM_StreamKeepNothing(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadKeepingNothing(Message()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Message().size()));
}
BENCHMARK(BM_StreamKeepNothing)->Unit(benchmark::kMillisecond);

void BM_DomParseThenConvert(benchmark::State& state) {
  int64_t peak = PeakExtra([] { benchmark::DoNotOptimize(DecodeDom(Message())); });
  for (auto _ : state) benchmark::DoNotOptimize(DecodeDom(Message()));
  Report(state, peak);
}
BENCHMARK(BM_DomParseThenConvert)->Unit(benchmark::kMillisecond);

#ifdef ORVANE_HAVE_SIMDJSON
// simdjson reads up to 64 bytes past the end: the message with padding.
std::string& PaddedMessage() {
  static std::string m;
  return m;
}

void BM_SimdjsonWalk(benchmark::State& state) {
  std::string_view json(PaddedMessage().data(), Message().size());
  for (auto _ : state) benchmark::DoNotOptimize(orvane::bench::SimdjsonWalkNotify(json));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
  state.counters["msg_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_SimdjsonWalk)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

int main(int argc, char** argv) {
  std::vector<char*> rest;
  const char* input = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--input" && i + 1 < argc) {
      input = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (input) {
    std::ifstream f(input, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "cannot read %s\n", input);
      return 1;
    }
    Message().assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } else {
    Message() = orvane::fixture::MakeNotifyJson(10000);
  }
  size_t peers = DecodeStream(Message());
  if (peers != DecodeDom(Message())) {
    std::fprintf(stderr, "the two decoders disagree\n");
    return 1;
  }
#ifdef ORVANE_HAVE_SIMDJSON
  PaddedMessage() = Message() + std::string(64, ' ');
  if (orvane::bench::SimdjsonWalkNotify(std::string_view(PaddedMessage().data(), Message().size())).peers != peers) {
    std::fprintf(stderr, "the simdjson walk saw another number of peers\n");
    return 1;
  }
#endif
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
