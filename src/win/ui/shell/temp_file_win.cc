/*
 * Creates the file with CREATE_NEW under a random name in GetTempPathW's folder, retrying on name
 * clashes; winTempFile owns the handle until Close or destruction.
 */
#include "base/win/windows_lean.h"

#include <algorithm>
#include <random>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/shell/temp_file.h"

namespace orvane::ui {
namespace {

class winTempFile : public tempFile {
 public:
  winTempFile(std::string path, base::win::UniqueHandle h) : path_(std::move(path)), h_(std::move(h)) {}
  const std::string& path() const override { return path_; }
  base::Error Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      // WriteFile takes a DWORD count, so bytes go in chunks of at most 1 MiB, and the loop
      // carries on after partial writes.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
      if (!::WriteFile(h_.get(), bytes.data(), chunk, &n, nullptr)) {
        return base::Errorf("write %s: %w", path_, base::win::LastError());
      }
      bytes.remove_prefix(n);
    }
    return {};
  }
  base::Error Close() override {
    // Releasing the handle closes the file; a second Close finds no handle and still succeeds.
    h_.reset();
    return {};
  }

 private:
  std::string path_;
  base::win::UniqueHandle h_;
};

}  // namespace

base::Result<std::unique_ptr<tempFile>> createTempFile(std::string_view prefix, std::string_view suffix) {
  wchar_t dir[MAX_PATH + 2] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
  // A result above the buffer length is the size the path would need, so a folder path too long
  // for the buffer counts as failure.
  if (n == 0 || n > MAX_PATH + 1) return base::Fail(base::Errorf("GetTempPath: %w", base::win::LastError()));
  std::string base_dir = base::WideToUtf8(std::wstring_view(dir, n));
  std::random_device rd;
  std::mt19937_64 rng(rd());
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // GetTempPathW's folder ends with a backslash, so the name is appended directly.
    std::string path =
        base_dir + std::string(prefix) + std::to_string(rng() % 4294967296ULL) + std::string(suffix);
    std::wstring wpath = base::Utf8ToWide(path);
    HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return std::unique_ptr<tempFile>(new winTempFile(path, base::win::UniqueHandle(h)));
    if (::GetLastError() != ERROR_FILE_EXISTS) return base::Fail(base::Errorf("open %s: %w", path, base::win::LastError()));
  }
  return base::Fail(base::Errorf("pattern %q: cannot find an unused name", std::string(prefix) + "*" + std::string(suffix)));
}

}  // namespace orvane::ui
