// Helper of the crash test: writes numbered records through a Logger on the
// buffer files until it is killed, and after each write that returned
// appends the record's number to a progress file.
//   logvane_crash_child <buffer base path> <server URL> <first number> <progress file>
// A negative first number writes only the record "drain marker": once it
// arrives, everything buffered before it has been uploaded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "logvane/filch/filch.h"
#include "logvane/logger.h"
#include "logvane/stderr_writer.h"

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s base url first progress\n", argv[0]);
    return 2;
  }
  auto f = filch::Filch::New(argv[1]);
  if (!f) {
    std::fprintf(stderr, "%s\n", f.error().message().c_str());
    return 1;
  }
  logvane::LoggerConfig c;
  c.Collection = "crash.log.orvane.io";
  c.PrivateID.fill(0x22);
  c.ServerURL = argv[2];
  c.Buffer = std::shared_ptr<filch::Filch>(std::move(*f));
  c.Stderr = logvane::DiscardWriter();
  c.IncludeProcSequence = true;
  c.FlushDelayFn = [] { return std::chrono::milliseconds(5); };
  logvane::Logger logger(std::move(c));

  long first = std::strtol(argv[3], nullptr, 10);
  if (first < 0) logger.Logf("drain marker");
  std::FILE* progress = std::fopen(argv[4], "ab");
  if (progress == nullptr) return 1;
  for (long n = first; first >= 0; ++n) {
    logger.Logf("rec %d", n);
    // Flushed at once: a number in the file means its write had returned
    // before the kill.
    std::fprintf(progress, "%ld\n", n);
    std::fflush(progress);
    // A logging program, not a flood: keeps each run's volume modest.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}
