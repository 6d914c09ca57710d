/*
 * Opens and sizes files for the upload path. openFile opens in binary mode and maps errno to an
 * error kind. statSize asks std::filesystem for the size. limitedFileReader turns an open file
 * into an HTTP body reader that stops after a byte budget. send uses the size from statSize as
 * that budget, so the body never runs past the length declared for the request.
 */
#include "win/shareui/local_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_path.h"
#include "base/format.h"

namespace orvane::shareui {
namespace {

base::ErrorKind KindOf(int errnum) {
  return errnum == ENOENT ? base::ErrorKind::kNotExist
                          : (errnum == EACCES ? base::ErrorKind::kPermission : base::ErrorKind::kNone);
}

class FileReader final : public net::http::Reader {
 public:
  FileReader(UniqueFile file, int64_t limit) : file_(std::move(file)), left_(limit) {}
  base::Result<size_t> Read(const base::Context&, std::span<char> buf) override {
    // Once the budget is spent, every read reports end of file, even if the file has grown since
    // it was sized.
    if (left_ <= 0) return base::Fail(base::EofError());
    size_t want = buf.size();
    // Clamps the request to what is left: with 10 bytes left and a 16 KiB buffer, only 10 bytes
    // are read.
    if (static_cast<int64_t>(want) > left_) want = static_cast<size_t>(left_);
    size_t n = std::fread(buf.data(), 1, want, file_.get());
    // A zero count is an I/O error when the stream's error flag is set, otherwise an early end of
    // file.
    if (n == 0) {
      if (std::ferror(file_.get())) return base::Fail(base::Error("read: I/O error"));
      return base::Fail(base::EofError());
    }
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  UniqueFile file_;
  int64_t left_;
};

}  // namespace

base::Result<UniqueFile> openFile(std::string_view path) {
  errno = 0;
  std::FILE* f = base::OpenFile(path, "rb");
  if (!f) {
    const int e = errno;
    return base::Fail(base::Error(base::Sprintf("open %s: %s", path, std::strerror(e)), KindOf(e)));
  }
  return UniqueFile(f);
}

base::Result<int64_t> statSize(std::string_view path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(base::PathFromUtf8(path), ec);
  if (ec) {
    return base::Fail(base::Error(base::Sprintf("stat %s: %s", path, ec.message()),
                                  ec == std::errc::no_such_file_or_directory ? base::ErrorKind::kNotExist
                                                                             : base::ErrorKind::kNone));
  }
  return static_cast<int64_t>(size);
}

std::unique_ptr<net::http::Reader> limitedFileReader(UniqueFile file, int64_t limit) {
  return std::make_unique<FileReader>(std::move(file), limit);
}

}  // namespace orvane::shareui
