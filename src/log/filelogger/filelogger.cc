/*
 * Wraps a log function so each line is also appended to a file for the current local day in a log
 * directory. NewInDir creates the directory and returns a closure that shares one LogFileWriter.
 * The writer forwards each line to the wrapped function. Then, under its mutex, it opens a new
 * file when the local date differs from the open file's, pruning the oldest files first. It writes
 * the line with a millisecond local time stamp and zone. Failures to create, list or delete files
 * are reported through the wrapped function and do not stop the forwarding.
 */
#include "log/filelogger/filelogger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "base/file_path.h"
#include "base/time.h"

namespace orvane::filelogger {
namespace {

namespace fs = std::filesystem;

// Where the logs go when the environment names no ProgramData folder: the
// system's default one, and on other systems the stand-in's.
#ifdef _WIN32
constexpr std::string_view kLogsDirWithoutProgramData = "C:\\ProgramData\\Orvane\\Logs";
#else
constexpr std::string_view kLogsDirWithoutProgramData = "/var/lib/orvane/Logs";
#endif

// Local calendar date of the open file. All zeros means no file is open; that value never equals a
// real date, so the next line tries to open a file.
struct Day {
  int year = 0, month = 0, day = 0;
  bool operator==(const Day&) const = default;
};

std::string_view Base(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "2009/01/23 01:23:23 ": the prefix of the standard logger's own stamp.
bool HasStdStamp(std::string_view s) {
  // Digits in the pattern match any digit and every other character must match exactly, so only
  // the shape of the stamp is checked.
  static constexpr std::string_view kShape = "2009/01/23 01:23:23 ";
  if (s.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = kShape[i] >= '0' && kShape[i] <= '9';
    if (digit ? !(s[i] >= '0' && s[i] <= '9') : s[i] != kShape[i]) return false;
  }
  return true;
}

class LogFileWriter {
 public:
  LogFileWriter(std::string dir, std::string_view prefix, std::string_view log_id, base::Logf wrapped,
                base::Clock& clock)
      : dir_(std::move(dir)), logID_(log_id), fileBasePrefix_(prefix), wrappedLogf_(std::move(wrapped)),
        clock_(clock) {}

  void Logf(const base::LogLine& line) {
    std::lock_guard lock(mu_);
    buf_.assign(line.text);
    // An empty line is dropped entirely, and the forwarding is skipped as well.
    if (buf_.empty()) return;
    // Forwarded before the newline is added, so the wrapped function sees the text unchanged.
    base::Log(wrappedLogf_, "%s", buf_);
    if (buf_.back() != '\n') buf_.push_back('\n');

    base::Time now = clock_.Now();
    base::Time::Civil c = now.CivilAt(base::LocalOffsetAt(now));
    if (Day{c.year, c.month, c.day} != fday_) startNewFileLocked(now);

    std::string_view text = buf_;
    // The file line carries its own stamp, so a leading 20-character stamp of the pattern above is
    // removed rather than written twice.
    if (HasStdStamp(text)) text.remove_prefix(20);
    if (f_) {
      // Milliseconds are the nanoseconds divided by 1000000, so 123456789 gives ".123".
      std::string out = base::Sprintf("%s.%03d%s: %s", LocalStamp(c), c.nanosecond / 1000000,
                                      ZoneText(base::LocalOffsetAt(now)), text);
      f_->write(out.data(), static_cast<std::streamsize>(out.size()));
      f_->flush();
    }
  }

 private:
  static std::string LocalStamp(const base::Time::Civil& c) {
    return base::Sprintf("%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
  static std::string ZoneText(int offset) {
    if (offset == 0) return "Z";
    char sign = offset < 0 ? '-' : '+';
    int a = offset < 0 ? -offset : offset;
    // The offset is in seconds. For example, 19800 gives +05:30 (19800 / 3600 = 5, 19800 / 60 =
    // 330, 330 % 60 = 30), and -3600 gives -01:00.
    return base::Sprintf("%c%02d:%02d", sign, a / 3600, a / 60 % 60);
  }

  void startNewFileLocked(base::Time now) {
    std::string previous;
    if (f_) {
      previous = std::string(Base(path_));
      f_.reset();
      fday_ = Day{};
    }
    // Cleaning runs before the new file exists, so the limits apply to the older files and the new
    // one is never removed here.
    cleanLocked();

    base::Time::Civil c = now.CivilAt(base::LocalOffsetAt(now));
    // The fixed-width date and time fields after a shared prefix make names sort in creation
    // order, which cleanLocked relies on.
    std::string name = base::Sprintf("%s-%04d%02d%02dT%02d%02d%02d-%d.txt", fileBasePrefix_, c.year, c.month,
                                     c.day, c.hour, c.minute, c.second, now.Unix());
    path_ = base::PathToUtf8(base::PathFromUtf8(dir_) / base::PathFromUtf8(name));
    auto f = std::make_unique<std::ofstream>(base::PathFromUtf8(path_),
                                             std::ios::binary | std::ios::trunc | std::ios::out);
    if (!f->is_open()) {
      base::Log(wrappedLogf_, "failed to create log file: %v",
                base::Error(base::Sprintf("open %s: cannot create file", path_)));
      // fday_ stays zero, so the next line tries to open a file again. previous is not kept, so
      // that file's first line has no continuation note.
      return;
    }
    std::string first = previous.empty()
                            ? base::Sprintf("(logID %q)\n", logID_)
                            : base::Sprintf("(logID %q; continued from log file %s)\n", logID_, previous);
    f->write(first.data(), static_cast<std::streamsize>(first.size()));
    f->flush();
    f_ = std::move(f);
    fday_ = Day{c.year, c.month, c.day};
  }

  void cleanLocked() {
    struct Entry {
      std::string name;
      fs::path path;
      int64_t size;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    std::string want = fileBasePrefix_ + "-";
    // A listing error ends the scan quietly and keeps the entries found so far.
    for (fs::directory_iterator it(base::PathFromUtf8(dir_), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = base::PathToUtf8(it->path().filename());
      if (!name.starts_with(want)) continue;
      std::error_code sec;
      uintmax_t size = it->file_size(sec);
      if (sec) {
        base::Log(wrappedLogf_, "error getting log file info: %v", base::Error(sec.message()));
        continue;
      }
      entries.push_back(Entry{name, it->path(), static_cast<int64_t>(size)});
    }
    // Name order is age order, so the loop below deletes the oldest files first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    int64_t total = 0;
    for (const auto& e : entries) total += e.size;
    int files = static_cast<int>(entries.size());
    if (total > kMaxTotalBytes) {
      base::Log(wrappedLogf_, "cleaning log files; sum byte count %d > %d", total, kMaxTotalBytes);
    }
    if (files > kMaxFiles) {
      base::Log(wrappedLogf_, "cleaning log files; number of files %d > %d", files, kMaxFiles);
    }
    for (const auto& e : entries) {
      // Stops once both limits hold. For example, 52 files under the byte limit lose their two
      // oldest.
      if (total <= kMaxTotalBytes && files <= kMaxFiles) break;
      std::error_code rec;
      fs::remove(e.path, rec);
      // Counted down even when removal fails, so one file that cannot be deleted does not keep the
      // loop going; its bytes stay in total.
      --files;
      if (rec) {
        base::Log(wrappedLogf_, "error cleaning log file: %v", base::Error(rec.message()));
        continue;
      }
      total -= e.size;
      base::Log(wrappedLogf_, "cleaned log file %s (size %d); new bytes=%v, files=%v", base::PathToUtf8(e.path),
                e.size, total, files);
    }
  }

  const std::string dir_;
  const std::string logID_;
  const std::string fileBasePrefix_;
  const base::Logf wrappedLogf_;
  base::Clock& clock_;
  std::mutex mu_;
  std::string buf_;
  Day fday_;
  std::unique_ptr<std::ofstream> f_;
  std::string path_;
};

}  // namespace

std::string LogsDir() {
  const char* pd = std::getenv("ProgramData");
  // An empty variable counts as unset.
  if (pd == nullptr || *pd == '\0') return std::string(kLogsDirWithoutProgramData);
  return std::string(pd) + base::kPathSeparator + "Orvane" + base::kPathSeparator + "Logs";
}

base::Logf NewInDir(std::string dir, std::string_view file_prefix, std::string_view log_id, base::Logf logf,
                    base::Clock& clock) {
  if (!logf) {
    std::fputs("nil logf\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::error_code ec;
  // create_directories reports true only when it made a directory, so an existing directory keeps
  // its permissions.
  if (fs::create_directories(base::PathFromUtf8(dir), ec) && !ec) {
    std::error_code pec;  // best effort: not every file system has modes
    fs::permissions(base::PathFromUtf8(dir), fs::perms::owner_all, fs::perm_options::replace, pec);
  }
  if (ec) {
    base::Log(logf, "failed to create local log directory; not writing logs to disk: %v", base::Error(ec.message()));
    return logf;
  }
  base::Log(logf, "local disk logdir: %v", dir);
  auto w = std::make_shared<LogFileWriter>(std::move(dir), file_prefix, log_id, std::move(logf), clock);
  // The closure shares ownership of the writer, so every copy of the returned function writes
  // through the same file and mutex.
  return [w](const base::LogLine& line) { w->Logf(line); };
}

base::Logf New(std::string_view file_prefix, std::string_view log_id, base::Logf logf) {
  return NewInDir(LogsDir(), file_prefix, log_id, std::move(logf), base::RealClock());
}

}  // namespace orvane::filelogger
