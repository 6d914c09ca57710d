/*
 * Windows versions of the same helpers, using handles from CreateFileW after widening the UTF-8
 * paths. OpError takes its message and kind from base::win::ErrnoError and keeps the Win32 code.
 * WriteAll and WinFile carry all writes, so WriteFile and CreateTemp share the chunking and close
 * handling. Permission modes are accepted but not applied.
 */
#include "base/win/windows_lean.h"

#include <ntsecapi.h>  // RtlGenRandom, without loading BCrypt

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "paths/file_ops.h"

namespace orvane::paths {
namespace {

base::Error OpError(std::string_view op, std::string_view path, DWORD code) {
  base::Error cause = base::win::ErrnoError(code);
  return base::Error::FromOs(base::Sprintf("%s %s: %s", op, path, cause.message()), code, cause.kind());
}

base::Error WriteAll(HANDLE h, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    // WriteFile counts in a DWORD, so data goes out in pieces of at most 1 GiB. A 3 GiB buffer
    // takes at least three calls, each advancing by the bytes actually written.
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) return OpError("write", name, ::GetLastError());
    data.remove_prefix(written);
  }
  return {};
}

class WinFile final : public File {
 public:
  WinFile(base::win::UniqueHandle h, std::string name) : h_(std::move(h)), name_(std::move(name)) {}
  base::Error Write(std::string_view data) override { return WriteAll(h_.get(), data, name_); }
  base::Error Sync() override {
    if (!::FlushFileBuffers(h_.get())) return OpError("sync", name_, ::GetLastError());
    return {};
  }
  base::Error Close() override {
    // The handle is released from its owner first, so the destructor never closes it again and a
    // second Close has nothing to close.
    HANDLE h = h_.release();
    if (h != nullptr && h != INVALID_HANDLE_VALUE && !::CloseHandle(h)) {
      return OpError("close", name_, ::GetLastError());
    }
    return {};
  }
  const std::string& Name() const override { return name_; }

 private:
  base::win::UniqueHandle h_;
  std::string name_;
};

base::win::UniqueHandle Open(const std::string& path, DWORD access, DWORD disposition) {
  // Read and write sharing lets other openers use the file while this handle stays open.
  return base::win::UniqueHandle(::CreateFileW(base::Utf8ToWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

base::Result<std::string> ReadFile(const std::string& path) {
  base::win::UniqueHandle h = Open(path, GENERIC_READ, OPEN_EXISTING);
  if (!h) return base::Fail(OpError("open", path, ::GetLastError()));
  std::string out;
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return base::Fail(OpError("read", path, ::GetLastError()));
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

base::Error WriteFile(const std::string& path, std::string_view data, uint32_t /*mode*/) {
  // CREATE_ALWAYS truncates an existing file or creates a new one.
  base::win::UniqueHandle h = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!h) return OpError("open", path, ::GetLastError());
  WinFile f(std::move(h), path);
  if (base::Error err = f.Write(data)) return err;
  return f.Close();
}

base::Error Rename(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(base::Utf8ToWide(from).c_str(), base::Utf8ToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = ::GetLastError();
    return base::Error::FromOs(base::Sprintf("rename %s %s: %s", from, to, base::win::SystemMessage(code)), code);
  }
  return {};
}

base::Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix, uint32_t /*mode*/) {
  for (int attempt = 0;; ++attempt) {
    uint32_t r = 0;
    if (!RtlGenRandom(&r, sizeof r)) {
      // Without random bytes, the tick count times 2654435761 plus the attempt number still
      // changes the name on each retry.
      r = ::GetTickCount() * 2654435761u + static_cast<uint32_t>(attempt);
    }
    std::string name = Join(dir, base::Sprintf("%s%d", prefix, r));
    base::win::UniqueHandle h = Open(name, GENERIC_WRITE, CREATE_NEW);
    if (h) return std::unique_ptr<File>(std::make_unique<WinFile>(std::move(h), name));
    DWORD code = ::GetLastError();
    // CREATE_NEW reports a name clash with either code. Those clashes retry up to attempt 10000;
    // any other error ends the search.
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 10000) {
      return base::Fail(OpError("open", name, code));
    }
  }
}

}  // namespace orvane::paths
