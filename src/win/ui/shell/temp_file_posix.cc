/*
 * Creates the file in the system temporary directory with O_EXCL, retrying on name clashes;
 * posixTempFile then owns the descriptor and closes it at most once.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/format.h"
#include "win/ui/shell/temp_file.h"

namespace orvane::ui {
namespace {

class posixTempFile : public tempFile {
 public:
  posixTempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~posixTempFile() override { (void)Close(); }
  const std::string& path() const override { return path_; }
  base::Error Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        // An interrupted write is retried, and a short write loops on the bytes left.
        if (errno == EINTR) continue;
        return base::Error::FromOs(base::Sprintf("write %s: %s", path_, std::strerror(errno)), errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }
  base::Error Close() override {
    // A second Close, or the destructor after Close, does nothing, because fd_ is set to -1 before
    // any error is returned.
    if (fd_ < 0) return {};
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return base::Error::FromOs(base::Sprintf("close %s: %s", path_, std::strerror(errno)), errno);
    return {};
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

base::Result<std::unique_ptr<tempFile>> createTempFile(std::string_view prefix, std::string_view suffix) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return base::Fail(base::Errorf("temporary directory: %s", ec.message()));
  std::random_device rd;
  std::mt19937_64 rng(rd());
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // The random part is the generator's value modulo 2^32, so it has at most 10 decimal digits,
    // as in "orvane." + "123456789" + ".txt".
    std::string name = std::string(prefix) + std::to_string(rng() % 4294967296ULL) + std::string(suffix);
    std::string path = (dir / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return std::unique_ptr<tempFile>(new posixTempFile(path, fd));
    // Only EEXIST means the name was taken; any other error ends the search at once, and 10000
    // clashes end it too.
    if (errno != EEXIST) {
      return base::Fail(base::Error::FromOs(base::Sprintf("open %s: %s", path, std::strerror(errno)), errno));
    }
  }
  return base::Fail(base::Errorf("pattern %q: cannot find an unused name", std::string(prefix) + "*" + std::string(suffix)));
}

}  // namespace orvane::ui
