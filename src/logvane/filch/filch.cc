#include "logvane/filch/filch.h"

#include "base/format.h"
#include "logvane/stderr_writer.h"

namespace orvane::filch {
namespace {

base::Error Wrap(const base::Error& err) { return base::Error::Wrap("filch: " + err.message(), err); }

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
    base::Result<int64_t> t1 = (*f1)->ModTime();
    if (!t1) return base::Fail(Wrap(t1.error()));
    base::Result<int64_t> t2 = (*f2)->ModTime();
    if (!t2) return base::Fail(Wrap(t2.error()));
    std::unique_ptr<File> newer, older;
    if (*t1 >= *t2) {
      newer = std::move(*f1);
      older = std::move(*f2);
    } else {
      newer = std::move(*f2);
      older = std::move(*f1);
    }
    if (base::Error err = moveContents(*older, *newer)) {
      std::string msg = base::Sprintf("filch: recover move failed: %v\n", err);
      logvane::WriteToStderrHandle(msg);
      (void)older->Write(msg);
    }
    f->cur_ = std::move(newer);
    f->alt_ = std::move(older);
  } else {
    f->cur_ = std::move(*f1);
    f->alt_ = std::move(*f2);
  }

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

void Filch::startReader() { altscan_.emplace(alt_.get()); }

logvane::WriteResult Filch::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (writeCounter_ == kWritesPerSizeTest) {
    writeCounter_ = 0;
    base::Result<int64_t> size = cur_->Size();
    if (!size) return {0, size.error()};
    if (*size >= maxFileSize_) {
      if (base::Error err = moveContents(*alt_, *cur_)) return {0, err};
      // `alt` now holds only what `cur` held: read it from its start. The
      // old reader's buffered bytes belong to the replaced content.
      startReader();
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

logvane::ReadLineResult Filch::scan() {
  std::optional<std::string_view> line = altscan_->Next();
  if (line) return {line, {}};
  base::Error err = altscan_->err();
  base::Error cut = alt_->Truncate(0);
  base::Error seek = alt_->SeekStart();
  altscan_.reset();
  if (!err) err = cut;
  if (!err) err = seek;
  return {std::nullopt, err};
}

logvane::ReadLineResult Filch::TryReadLine() {
  std::lock_guard lock(mu_);
  if (altscan_) {
    logvane::ReadLineResult r = scan();
    if (r.line || r.err) return r;
  }
  std::swap(cur_, alt_);
  if (origStderr_) {
    if (base::Error err = Dup2Stderr(cur_.get())) return {std::nullopt, err};
  }
  if (base::Error err = alt_->SeekStart()) return {std::nullopt, err};
  startReader();
  return scan();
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
