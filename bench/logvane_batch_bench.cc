// Collecting and compressing a full 256 KiB batch of log-like records from
// the buffer files, against reading the same bytes from a file plus one zstd
// call with the same parameters; and the JSON check alone over the same lines,
// the collector's largest own cost.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "logvane/batch.h"
#include "logvane/filch/filch.h"
#include "logvane/stderr_writer.h"
#include "logvane/text_record.h"
#include "logvane/valid_json.h"
#include "logvane/zstd_encoder.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// Log-like records totalling just over 256 KiB.
std::string Records() {
  // Five fixed messages used in turn, chosen by seq % 5, so the first record (seq 1) carries the
  // second message.
  static const char* kMsgs[] = {
      "magicsock: disco: node [abc12] d:4f5e6a7b8c9d0e1f now using 192.168.1.20:41641 mtu=1360 tx=1a2b3c",
      "wgengine: Reconfig: configuring userspace WireGuard config (with 3/17 peers)",
      "control: netmap: got new dial plan from control",
      "[v1] dns: resolver: forward: no upstream resolvers set, returning SERVFAIL",
      "health(warnable=network-status): ok",
  };
  std::string out;
  base::Time t = base::Time::FromUnix(1709634030, 0);
  // The size is checked before each record, so the loop stops after the first record that brings
  // out to kMaxBatchSize or beyond, overshooting by less than one record.
  for (uint64_t seq = 1; out.size() < logvane::kMaxBatchSize; ++seq) {
    // Each record's time is 731 µs later than the previous one's, counted from the fixed base time
    // t.
    logvane::Stamp stamp{t.Add(std::chrono::microseconds(seq * 731)), 3141592653u, seq};
    logvane::AppendTextRecord(out, kMsgs[seq % 5], stamp, "", 0, false);
  }
  return out;
}

// Owns a temporary directory with a random suffix, created on construction and removed with all
// its contents on destruction.
struct Files {
  fs::path dir = fs::temp_directory_path() / ("logvane-batch-" + std::to_string(std::random_device{}()));
  Files() { fs::create_directories(dir); }
  ~Files() { fs::remove_all(dir); }
};

void BM_CollectAndCompressBatch(benchmark::State& state) {
  Files files;
  std::string records = Records();
  std::unique_ptr<logvane::Encoder> enc = std::move(*logvane::NewZstdEncoder());
  std::string scratch, compressed;
  size_t batch = 0;
  for (auto _ : state) {
    // Each round drains a freshly recovered buffer, so every round collects
    // one whole batch from the start of the file.
    state.PauseTiming();
    // The first file gets all the records and the second is emptied, both rewritten before the
    // buffer is opened on prefix b.
    std::ofstream(files.dir / "b.log1.txt", std::ios::binary | std::ios::trunc) << records;
    std::ofstream(files.dir / "b.log2.txt", std::ios::binary | std::ios::trunc);
    auto buffer = std::move(*filch::Filch::New((files.dir / "b").string()));
    logvane::BatchCollector collector(*buffer, logvane::DiscardWriter(), nullptr, false);
    state.ResumeTiming();
    bool have = collector.Collect(scratch, [] { return false; });
    compressed.clear();
    enc->EncodeAll(scratch, compressed);
    benchmark::DoNotOptimize(have);
    benchmark::DoNotOptimize(compressed.data());
    state.PauseTiming();
    // The batch size is kept from the last round and checked after the loop, so a collector that
    // stopped short of a full batch fails the benchmark.
    batch = scratch.size();
    buffer.reset();
    state.ResumeTiming();
  }
  if (batch < logvane::kMaxBatchSize) state.SkipWithError("batch not full");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_CollectAndCompressBatch);

void BM_ReadFilePlusOneZstdCall(benchmark::State& state) {
  Files files;
  std::string records = Records();
  fs::path p = files.dir / "plain.txt";
  std::ofstream(p, std::ios::binary) << records;
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  // Default level and the logger's window log, so this single call compresses with the same
  // settings as the batch path.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, logvane::kZstdWindowLog);
  // out is sized by ZSTD_compressBound, so ZSTD_compress2 always has room for the compressed form
  // of records.size() input bytes.
  std::string data(records.size(), '\0'), out(ZSTD_compressBound(records.size()), '\0');
  for (auto _ : state) {
    FILE* fp = std::fopen(p.c_str(), "rb");
    size_t n = std::fread(data.data(), 1, data.size(), fp);
    std::fclose(fp);
    benchmark::DoNotOptimize(ZSTD_compress2(cctx, out.data(), out.size(), data.data(), n));
  }
  ZSTD_freeCCtx(cctx);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_ReadFilePlusOneZstdCall);

void BM_ValidJsonBatchLines(benchmark::State& state) {
  std::string records = Records();
  // The lines as the collector sees them, newline included.
  std::vector<std::string_view> lines;
  // Splits after each newline and keeps it in the line; a last line without one runs to the end,
  // so "a\nb" gives "a\n" and "b".
  for (size_t at = 0; at < records.size();) {
    size_t end = records.find('\n', at);
    end = end == std::string::npos ? records.size() : end + 1;
    lines.push_back(std::string_view(records).substr(at, end - at));
    at = end;
  }
  for (auto _ : state) {
    size_t valid = 0;
    for (std::string_view line : lines) valid += logvane::ValidJson(line);
    // Every line must pass the check; a count below lines.size() marks the run as failed.
    if (valid != lines.size()) state.SkipWithError("a record line is not valid JSON");
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(records.size()));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ValidJsonBatchLines);

}  // namespace

BENCHMARK_MAIN();
