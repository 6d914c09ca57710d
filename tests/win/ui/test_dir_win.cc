#include "base/win/windows_lean.h"

#include <random>

#include "base/utf.h"
#include "test_dir.h"

namespace orvane::ui {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::wstring w = base::Utf8ToWide(utf8);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + w;
}

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      if (n == L"." || n == L"..") continue;
      std::wstring p = dir + L"\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(p);
      } else {
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(p.c_str());
      }
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryW(dir.c_str());
}

}  // namespace

TestDir::TestDir() {
  wchar_t tmp[MAX_PATH + 1] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp);
  std::string base = base::WideToUtf8(std::wstring_view(tmp, n));
  while (!base.empty() && base.back() == '\\') base.pop_back();
  std::random_device rd;
  for (;;) {
    path_ = base + "\\orvane-ui-" + std::to_string(rd());
    if (::CreateDirectoryW(Wide(path_).c_str(), nullptr)) return;
  }
}

TestDir::~TestDir() { RemoveTree(Wide(path_)); }

std::string TestDir::Join(const std::string& rel) const {
  std::string r = rel;
  for (auto& c : r) {
    if (c == '/') c = '\\';
  }
  return rel.empty() ? path_ : path_ + "\\" + r;
}

void TestDir::MakeDir(const std::string& rel) const { ::CreateDirectoryW(Wide(Join(rel)).c_str(), nullptr); }

void TestDir::WriteFile(const std::string& rel, const std::string& content) const {
  HANDLE h = ::CreateFileW(Wide(Join(rel)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD w = 0;
  ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &w, nullptr);
  ::CloseHandle(h);
}

std::string TestDir::ReadFile(const std::string& rel) const {
  HANDLE h = ::CreateFileW(Wide(Join(rel)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(h);
  return out;
}

std::vector<std::string> TestDir::List(const std::string& rel) const {
  std::vector<std::string> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((Wide(Join(rel)) + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") out.push_back(base::WideToUtf8(n));
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  return out;
}

std::vector<std::string> TestDir::Walk() const {
  std::vector<std::string> out;
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    std::string dir = todo.back();
    todo.pop_back();
    for (const auto& n : List(dir)) {
      std::string rel = dir.empty() ? n : dir + "/" + n;
      DWORD attrs = ::GetFileAttributesW(Wide(Join(rel)).c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        todo.push_back(rel);
      } else {
        out.push_back(rel);
      }
    }
  }
  return out;
}

}  // namespace orvane::ui
