/*
 * Wraps a writer so that each write becomes one line, optionally led by a local time stamp with
 * microseconds, and passes it on in a single call.
 */
#include "logpolicy/console_writer.h"

#include "base/format.h"
#include "base/time.h"

namespace orvane::logpolicy {
namespace {

class ConsoleWriter final : public logvane::Writer {
 public:
  ConsoleWriter(std::shared_ptr<logvane::Writer> out, bool time_stamps, base::Clock& clock)
      : out_(std::move(out)), timeStamps_(time_stamps), clock_(clock) {}

  logvane::WriteResult Write(std::string_view bytes) override {
    std::string line;
    if (timeStamps_) {
      base::Time now = clock_.Now();
      base::Time::Civil c = now.CivilAt(base::LocalOffsetAt(now));
      // Microseconds are the nanoseconds divided by 1000, so 123456789 gives ".123456".
      line = base::Sprintf("%04d/%02d/%02d %02d:%02d:%02d.%06d ", c.year, c.month, c.day, c.hour, c.minute, c.second,
                           c.nanosecond / 1000);
    }
    line.append(bytes);
    // A newline is added only when one is missing, so an empty write still produces an empty line.
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // On success the caller's full length is reported, even though more bytes went out; on any
    // error zero is reported.
    logvane::WriteResult r = out_->Write(line);
    // Report what the caller handed in, as a writer must.
    return {r.err ? 0 : bytes.size(), r.err};
  }

 private:
  std::shared_ptr<logvane::Writer> out_;
  bool timeStamps_;
  base::Clock& clock_;
};

}  // namespace

std::shared_ptr<logvane::Writer> NewConsoleWriter(std::shared_ptr<logvane::Writer> out, bool time_stamps,
                                                  base::Clock& clock) {
  return std::make_shared<ConsoleWriter>(std::move(out), time_stamps, clock);
}

}  // namespace orvane::logpolicy
