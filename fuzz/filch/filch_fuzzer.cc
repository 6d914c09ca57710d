// The buffer files as a crash may leave them: two files of arbitrary
// contents and ages, then a fuzzer-chosen sequence of writes, reads,
// commits and restarts (the buffer dropped without closing, then reopened).
//  - Every line handed out is a whole line that was in a file, a file's
//    unterminated last line (with or without the newline added on reopening),
//    or an entry written whole: never two joined, never a piece.
//  - A written entry is never lost: draining at the end delivers every one.
//  - A committed entry is never delivered again, even after a restart.
// Input: a flag byte (bits 0-1: which file is older), the length of the
// first file (two bytes), the first file, the second file's length and
// contents, then one operation per byte.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "logvane/filch/filch.h"

namespace orvane::filch {
namespace {

namespace fs = std::filesystem;

// Operations and drain rounds are bounded so one input stays quick.
constexpr size_t kMaxOps = 64;
constexpr int kMaxDrainSteps = 4096;

// A directory of the process's own for the two files, removed at exit.
class Dir {
 public:
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "orvane-fuzz-filch-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    path_ = tmpl;
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Base() const { return (path_ / "orvane-ipn").string(); }

 private:
  fs::path path_;
};

void WriteFile(const std::string& path, std::string_view contents, int64_t mtime) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    FUZZ_CHECK(out.good(), path);
  }
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  FUZZ_CHECK(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, path);
}

// Adds the lines a file's contents may be read back as.
void AddLines(std::set<std::string, std::less<>>& allowed, std::string_view contents) {
  while (!contents.empty()) {
    size_t nl = contents.find('\n');
    if (nl == std::string_view::npos) {
      allowed.emplace(contents);
      allowed.emplace(std::string(contents) + "\n");
      break;
    }
    allowed.emplace(contents.substr(0, nl + 1));
    contents.remove_prefix(nl + 1);
  }
}

struct Run {
  std::string base;
  std::set<std::string, std::less<>> allowed;  // lines from the original files
  std::vector<std::string> entries;            // written, in order
  std::map<std::string, int> delivered;        // entry -> times handed out
  std::set<std::string> committed;
  std::vector<std::string> handed;             // entries handed out since the last commit
  bool entries_unique = true;                  // the files' own lines never look like entries
  std::unique_ptr<Filch> filch;

  void Open() {
    filch.reset();  // a crash: nothing is closed or committed
    handed.clear();  // what was handed out and not committed comes again
    auto f = Filch::New(base);
    FUZZ_CHECK(f.has_value(), f ? "" : f.error().message());
    filch = std::move(*f);
  }

  // One read; true when a line came.
  bool Read() {
    logvane::ReadLineResult r = filch->TryReadLine();
    FUZZ_CHECK(!r.err, r.err.message());
    if (!r.line) return false;
    std::string line(*r.line);
    bool entry = entries_unique && delivered.contains(line);
    FUZZ_CHECK(entry || allowed.contains(line), base::Sprintf("handed out %q, never written whole", line));
    if (entry) {
      FUZZ_CHECK(!committed.contains(line), base::Sprintf("committed entry %q delivered again", line));
      ++delivered[line];
      handed.push_back(line);
    }
    return true;
  }

  void Commit() {
    base::Error err = filch->Commit();
    FUZZ_CHECK(!err, err.message());
    committed.insert(handed.begin(), handed.end());
    handed.clear();
  }

  void Write() {
    std::string entry = base::Sprintf("\x7f" "entry %d\x7f\n", entries.size());
    logvane::WriteResult w = filch->Write(entry);
    FUZZ_CHECK(!w.err && w.n == entry.size(), w.err.message());
    entries.push_back(entry);
    delivered.emplace(entry, 0);
    if (!entries_unique) allowed.insert(entry);
  }
};

}  // namespace
}  // namespace orvane::filch

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  static filch::Dir dir;
  fuzz::FuzzInput in(data, size);
  uint8_t flags = in.Byte();
  std::string_view file1 = in.Take(in.U16());
  std::string_view file2 = in.Take(in.U16());
  std::string_view ops = in.Rest().substr(0, filch::kMaxOps);

  filch::Run run;
  run.base = dir.Base();
  // Ages: the second file older, the first older, or both the same.
  int64_t t1 = 1700000000, t2 = 1700000000;
  if ((flags & 3) == 1) t2 -= 10;
  if ((flags & 3) == 2) t1 -= 10;
  filch::WriteFile(run.base + ".log1.txt", file1, t1);
  filch::WriteFile(run.base + ".log2.txt", file2, t2);
  filch::AddLines(run.allowed, file1);
  filch::AddLines(run.allowed, file2);
  run.entries_unique = file1.find('\x7f') == std::string_view::npos && file2.find('\x7f') == std::string_view::npos;

  run.Open();
  for (char op : ops) {
    switch (static_cast<uint8_t>(op) % 4) {
      case 0: run.Write(); break;
      case 1: run.Read(); break;
      case 2: run.Commit(); break;
      case 3: run.Open(); break;
    }
  }
  // Drain: read and commit until nothing more comes twice in a row.
  int idle = 0;
  for (int step = 0; step < filch::kMaxDrainSteps && idle < 2; ++step) {
    if (run.Read()) {
      idle = 0;
    } else {
      run.Commit();
      ++idle;
    }
  }
  FUZZ_CHECK(idle == 2, "the buffer never ran dry");
  if (run.entries_unique) {
    for (const std::string& e : run.entries) {
      FUZZ_CHECK(run.delivered[e] > 0, base::Sprintf("entry %q lost", e));
    }
  }
  run.filch.reset();
  return 0;
}
