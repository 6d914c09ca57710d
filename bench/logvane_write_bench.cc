// Logger::Write of a 100-byte line into the two buffer files, against a bare
// write system call of the same record bytes to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "logvane/filch/filch.h"
#include "logvane/logger.h"
#include "logvane/stderr_writer.h"
#include "logvane/text_record.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// 7 bytes of prefix, 92 of filler and the newline make 100 bytes.
const std::string kLine = std::string("bench: ") + std::string(92, 'x') + "\n";  // 100 bytes

// A fresh directory with a random suffix, so runs don't share files.
fs::path TempDir() {
  fs::path d = fs::temp_directory_path() / ("logvane-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(d);
  return d;
}

void BM_LoggerWriteToBufferFiles(benchmark::State& state) {
  fs::path dir = TempDir();
  auto f = filch::Filch::New((dir / "bench").string());
  logvane::LoggerConfig c;
  c.Collection = "bench.log.orvane.io";
  c.ServerURL = "http://127.0.0.1:9";  // refused: the upload task idles in its retry wait
  c.Buffer = std::shared_ptr<filch::Filch>(std::move(*f));
  c.Stderr = logvane::DiscardWriter();
  c.IncludeProcID = true;
  c.IncludeProcSequence = true;
  c.FlushDelayFn = [] { return std::chrono::hours(1); };
  {
    // The logger lives in the inner scope so it is destroyed, after Shutdown, before its directory
    // is removed.
    logvane::Logger logger(std::move(c));
    for (auto _ : state) benchmark::DoNotOptimize(logger.Write(kLine));
    (void)logger.Shutdown([] {
      // Shutdown receives a context that was cancelled before the call, and its result is
      // discarded.
      auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
      cancel();
      return ctx;
    }());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_LoggerWriteToBufferFiles);

void BM_BareWriteOfSameRecord(benchmark::State& state) {
  fs::path dir = TempDir();
  std::string record;
  logvane::Stamp stamp{base::Time::FromUnix(1709634030, 123456789), 123456789, 42};
  // The record is built once outside the loop with a fixed stamp, so each iteration times only the
  // write call.
  logvane::AppendTextRecord(record, kLine, stamp, "", 0, false);
  // Without O_APPEND or O_TRUNC, each write continues at the offset the previous one left, so the
  // file grows by one record per iteration.
  int fd = ::open((dir / "bare.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, record.data(), record.size()));
  ::close(fd);
  fs::remove_all(dir);
}
BENCHMARK(BM_BareWriteOfSameRecord);

}  // namespace

BENCHMARK_MAIN();
