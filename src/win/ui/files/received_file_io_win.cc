/*
 * Implements received-file I/O on Windows, converting UTF-8 paths to extended-length wide paths
 * before each file-system call. New files are created with CREATE_NEW and no sharing, and the wide
 * path is kept so Remove deletes the name that was created.
 */
#include "base/win/windows_lean.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/files/received_file_io.h"

namespace orvane::ui {
namespace {

// The folder in the form that takes any file name literally.
std::wstring extendedPath(const std::string& dir) {
  std::wstring w = base::Utf8ToWide(dir);
  std::replace(w.begin(), w.end(), L'/', L'\\');
  while (w.size() > 3 && w.back() == L'\\') w.pop_back();
  if (w.starts_with(L"\\\\?\\")) return w;
  if (w.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + w.substr(2);
  return L"\\\\?\\" + w;
}

class winNewFile : public newFile {
 public:
  winNewFile(std::wstring wpath, std::string path, base::win::UniqueHandle h)
      : wpath_(std::move(wpath)), path_(std::move(path)), h_(std::move(h)) {}
  base::Error Write(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      // Writes at most 1 MiB per call so the size fits a DWORD. For example, 3 MiB takes three
      // calls, and a partial write continues after the n bytes written.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
      DWORD n = 0;
      if (!::WriteFile(h_.get(), bytes.data(), chunk, &n, nullptr)) {
        return base::Errorf("write %s: %w", path_, base::win::LastError());
      }
      bytes = bytes.subspan(n);
    }
    return {};
  }
  // release hands over the handle before it is closed, so the UniqueHandle does not close it again
  // and a repeated Close does nothing.
  base::Error Close() override {
    if (!h_.get()) return {};
    HANDLE h = h_.release();
    if (!::CloseHandle(h)) return base::Errorf("close %s: %w", path_, base::win::LastError());
    return {};
  }
  base::Error Remove() override {
    (void)Close();
    if (!::DeleteFileW(wpath_.c_str())) return base::Errorf("remove %s: %w", path_, base::win::LastError());
    return {};
  }

 private:
  std::wstring wpath_;
  std::string path_;
  base::win::UniqueHandle h_;
};

}  // namespace

base::Result<std::string> downloadsFolder() {
  PWSTR p = nullptr;
  // The shell allocates the returned string, which is freed with CoTaskMemFree on both paths.
  HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &p);
  if (FAILED(hr)) {
    if (p) ::CoTaskMemFree(p);
    return base::Fail(base::Error::FromOs("downloads folder: SHGetKnownFolderPath failed", static_cast<uint32_t>(hr)));
  }
  std::string dir = base::WideToUtf8(p);
  ::CoTaskMemFree(p);
  return dir;
}

base::Error checkDownloadsFolder(const std::string& dir) {
  DWORD attrs = ::GetFileAttributesW(extendedPath(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return base::Errorf("stat %s: %w", dir, base::win::LastError());
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return base::Error("downloads is not a directory");
  return {};
}

// Counts UTF-16 units, so 200 characters outside the Basic Multilingual Plane count as 400 and the
// name is too long.
bool nameTooLongForFileSystem(std::string_view name) { return base::Utf8ToUtf16(name).size() > 255; }

base::Result<std::unique_ptr<newFile>> createNewFile(const std::string& dir, std::string_view name) {
  std::wstring wpath = extendedPath(dir);
  if (!wpath.ends_with(L'\\')) wpath += L'\\';
  wpath += base::Utf8ToWide(name);
  std::string path = dir + "\\" + std::string(name);
  // Share mode 0 keeps other opens out while the file is written. FILE_FLAG_OPEN_REPARSE_POINT
  // opens a reparse point at the name itself rather than its target.
  HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(base::Errorf("open %s: %w", path, base::win::LastError()));
  return std::unique_ptr<newFile>(new winNewFile(std::move(wpath), std::move(path), base::win::UniqueHandle(h)));
}

}  // namespace orvane::ui
