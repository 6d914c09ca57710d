#include "logvane/filch/filch.h"

#include <algorithm>
#include <span>

#include "base/format.h"

namespace orvane::filch {
namespace {

base::Error Wrap(const base::Error& err) { return base::Error::Wrap("filch: " + err.message(), err); }

base::Result<bool> StartsWithNewline(File& f) {
  char c = 0;
  base::Result<size_t> n = f.Read(std::span<char>(&c, 1));
  if (!n) return base::Fail(n.error());
  if (base::Error err = f.SeekStart()) return base::Fail(err);
  return *n == 1 && c == '\n';
}

// Whether `a` (rather than `b`, both holding data) is the file that was being
// drained. A blanked start marks delivered lines of a drained file; failing
// that, the drained file is the older one (its time is set back when it
// takes the role), and equal times count `b` as drained.
base::Result<bool> IsDrainedOf(File& a, File& b) {
  base::Result<bool> blankA = StartsWithNewline(a);
  if (!blankA) return base::Fail(blankA.error());
  base::Result<bool> blankB = StartsWithNewline(b);
  if (!blankB) return base::Fail(blankB.error());
  if (*blankA != *blankB) return *blankA;
  base::Result<int64_t> ta = a.ModTime();
  if (!ta) return base::Fail(ta.error());
  base::Result<int64_t> tb = b.ModTime();
  if (!tb) return base::Fail(tb.error());
  return *ta < *tb;
}

// Positions `f` (holding `size` bytes) at its end for appending, first
// ending a line that a crash cut short, so the next entry does not join it.
base::Error EndWithNewline(File& f, int64_t size) {
  if (base::Error err = f.SeekStart(size - 1)) return err;
  char last = 0;
  base::Result<size_t> n = f.Read(std::span<char>(&last, 1));
  if (!n) return n.error();
  if (*n == 1 && last != '\n') {
    base::Result<size_t> w = f.Write("\n");
    if (!w) return w.error();
  }
  return {};
}

// Newlines written over delivered lines, a chunk at a time.
constexpr size_t kBlankChunk = 64 * 1024;

}  // namespace

base::Error moveContents(File& dst, File& src) {
  base::Error err;
  int64_t copied = 0;
  err = src.SeekStart();
  if (!err) err = dst.SeekStart();
  if (!err) {
    char chunk[32 * 1024];
    while (true) {
      base::Result<size_t> n = src.Read(chunk);
      if (!n) {
        err = n.error();
        break;
      }
      if (*n == 0) break;
      base::Result<size_t> w = dst.Write(std::string_view(chunk, *n));
      if (!w) {
        err = w.error();
        break;
      }
      copied += static_cast<int64_t>(*w);
    }
    // Whatever the destination held beyond the copy is older than the copy
    // and would otherwise be read again after it.
    base::Error cut = dst.Truncate(copied);
    if (!err) err = cut;
  }
  base::Error e2 = src.SeekStart();
  base::Error e3 = src.Truncate(0);
  base::Error e4 = dst.SeekStart();
  if (!err) err = e2;
  if (!err) err = e3;
  if (!err) err = e4;
  return err;
}

base::Result<std::unique_ptr<Filch>> Filch::New(std::string_view path, Options options) {
  std::string base_path(path);
  base::Result<std::unique_ptr<File>> f1 = File::Open(base_path + ".log1.txt");
  if (!f1) return base::Fail(Wrap(f1.error()));
  base::Result<std::unique_ptr<File>> f2 = File::Open(base_path + ".log2.txt");
  if (!f2) return base::Fail(Wrap(f2.error()));
  base::Result<int64_t> s1 = (*f1)->Size();
  if (!s1) return base::Fail(Wrap(s1.error()));
  base::Result<int64_t> s2 = (*f2)->Size();
  if (!s2) return base::Fail(Wrap(s2.error()));

  std::unique_ptr<Filch> f(new Filch());
  f->maxFileSize_ = options.MaxFileSize > 0 ? options.MaxFileSize : kDefaultMaxFileSize;
  if (*s1 + *s2 > 0) f->recovered_ = *s1 + *s2;

  if (*s1 > 0 && *s2 == 0) {
    f->cur_ = std::move(*f2);
    f->alt_ = std::move(*f1);
  } else if (*s1 == 0 && *s2 > 0) {
    f->cur_ = std::move(*f1);
    f->alt_ = std::move(*f2);
  } else if (*s1 > 0 && *s2 > 0) {
    // The run before ended while draining one file and collecting into the
    // other: read the drained one first, then go on appending to the other.
    base::Result<bool> drained1 = IsDrainedOf(**f1, **f2);
    if (!drained1) return base::Fail(Wrap(drained1.error()));
    if (*drained1) {
      f->alt_ = std::move(*f1);
      f->cur_ = std::move(*f2);
    } else {
      f->alt_ = std::move(*f2);
      f->cur_ = std::move(*f1);
    }
    int64_t curSize = *drained1 ? *s2 : *s1;
    if (base::Error err = EndWithNewline(*f->cur_, curSize)) return base::Fail(Wrap(err));
  } else {
    f->cur_ = std::move(*f1);
    f->alt_ = std::move(*f2);
  }
  f->markRoles();

  if (f->recovered_ > 0) f->startReader();

  if (options.ReplaceStderr) {
    base::Result<std::shared_ptr<SavedStderr>> saved = SaveStderr();
    if (!saved) return base::Fail(Wrap(saved.error()));
    if (base::Error err = Dup2Stderr(f->cur_.get())) return base::Fail(Wrap(err));
    f->origStderr_ = std::move(*saved);
  }
  return f;
}

Filch::~Filch() {
  std::lock_guard lock(mu_);
  // Never leave the program's error stream pointing at a closed file.
  if (origStderr_) RestoreStderrStream(*origStderr_);
}

std::shared_ptr<SavedStderr> Filch::OrigStderr() const {
  std::lock_guard lock(mu_);
  return origStderr_;
}

void Filch::startReader() {
  altscan_.emplace(alt_.get());
  delivered_ = 0;
  committed_ = 0;
  altDry_ = false;
}

void Filch::markRoles() {
  (void)alt_->SetModTime(kDrainedModTime);
  (void)cur_->SetModTime(std::nullopt);
}

logvane::WriteResult Filch::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (writeCounter_ == kWritesPerSizeTest) {
    writeCounter_ = 0;
    base::Result<int64_t> size = cur_->Size();
    if (!size) return {0, size.error()};
    if (*size >= maxFileSize_) {
      if (base::Error err = moveContents(*alt_, *cur_)) return {0, err};
      // `alt` now holds only what `cur` held: read it from its start. The
      // old reader's buffered bytes belong to the replaced content, and so
      // do the lines handed out but not yet committed.
      startReader();
      markRoles();
    }
  }
  ++writeCounter_;
  std::string_view out = bytes;
  if (!bytes.ends_with('\n')) {
    lineCopy_.assign(bytes);
    lineCopy_.push_back('\n');
    out = lineCopy_;
  }
  base::Result<size_t> n = cur_->Write(out);
  if (!n) return {0, n.error()};
  return {*n, {}};
}

base::Error Filch::finishAlt() {
  base::Error err = altscan_->err();
  base::Error cut = alt_->Truncate(0);
  base::Error seek = alt_->SeekStart();
  altscan_.reset();
  altDry_ = false;
  if (!err) err = cut;
  if (!err) err = seek;
  return err;
}

logvane::ReadLineResult Filch::scan() {
  std::optional<std::string_view> line = altscan_->Next();
  if (line) {
    delivered_ = altscan_->consumed();
    return {line, {}};
  }
  if (!altscan_->err() && delivered_ > committed_) {
    // Lines of `alt` are still in a batch in hand: keep them on disk until
    // they are delivered.
    altDry_ = true;
    return {};
  }
  return {std::nullopt, finishAlt()};
}

logvane::ReadLineResult Filch::TryReadLine() {
  std::lock_guard lock(mu_);
  if (altscan_) {
    logvane::ReadLineResult r = scan();
    if (r.line || r.err || altscan_) return r;
  }
  std::swap(cur_, alt_);
  if (origStderr_) {
    if (base::Error err = Dup2Stderr(cur_.get())) return {std::nullopt, err};
  }
  if (base::Error err = alt_->SeekStart()) return {std::nullopt, err};
  startReader();
  markRoles();
  return scan();
}

base::Error Filch::blankDelivered() {
  static const std::string kNewlines(kBlankChunk, '\n');
  base::Error err = alt_->SeekStart(committed_);
  for (int64_t at = committed_; !err && at < delivered_;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(delivered_ - at, kBlankChunk));
    base::Result<size_t> w = alt_->Write(std::string_view(kNewlines).substr(0, n));
    if (!w) err = w.error();
    at += static_cast<int64_t>(n);
  }
  // The reader goes on from where it stopped reading.
  base::Error seek = alt_->SeekStart(altscan_->readTo());
  if (!err) err = seek;
  if (!err) committed_ = delivered_;
  (void)alt_->SetModTime(kDrainedModTime);
  return err;
}

base::Error Filch::Commit() {
  std::lock_guard lock(mu_);
  if (!altscan_ || delivered_ <= committed_) return {};
  if (altDry_) return finishAlt();
  return blankDelivered();
}

base::Error Filch::Close() {
  std::lock_guard lock(mu_);
  if (origStderr_) {
    RestoreStderrStream(*origStderr_);
    origStderr_.reset();
  }
  altscan_.reset();
  base::Error e1 = cur_->Close();
  base::Error e2 = alt_->Close();
  return e1 ? e1 : e2;
}

}  // namespace orvane::filch
