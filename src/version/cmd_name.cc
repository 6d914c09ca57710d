#include "version/cmd_name.h"

#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file_path.h"
#include "base/format.h"
#include "base/strings.h"
#include "version/executable.h"

namespace orvane::version {
namespace {

constexpr size_t kMarkerLen = 16;
constexpr size_t kReadSize = 64 * 1024;
constexpr size_t kMaxBlock = 64 * 1024;

// The markers are kept as hexadecimal text and decoded at run time: if their
// raw bytes appeared in this program's data, the scan of the executable would
// find this constant instead of the block.
constexpr std::string_view kStartMarkerHex = "3077af0c9274080241e1c107e6d618e6";
constexpr std::string_view kEndMarkerHex = "f932433186182072008242104116d8f2";

std::string DecodeMarker(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(base::HexDigitValue(hex[i]) << 4 | base::HexDigitValue(hex[i + 1])));
  }
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Go's path.Base over '/' only (package paths are not file paths).
std::string_view PackageBase(std::string_view path) {
  if (path.empty()) return ".";
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";
  size_t slash = path.substr(0, end).rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1,
                     end - (slash == std::string_view::npos ? 0 : slash + 1));
}

}  // namespace

std::string FallbackCmdName(std::string_view exe_path) {
  std::string lower = AsciiLower(exe_path);
  std::string_view p = lower;
  if (p.ends_with(".exe")) p.remove_suffix(4);
  return std::string(BaseName(p));
}

base::Result<std::string> ReadBuildInfoBlock(const std::string& path) {
  static const std::string start = DecodeMarker(kStartMarkerHex);
  static const std::string end = DecodeMarker(kEndMarkerHex);

  std::unique_ptr<std::FILE, FileCloser> f(base::OpenFile(path, "rb"));
  if (!f) return base::Fail(base::Errorf("open %s: %s", path, std::strerror(errno)));

  std::string window;  // carried tail of the previous read plus the new read
  std::string block;   // once the start marker is found: the text after it
  bool found_start = false;
  std::unique_ptr<char[]> buf(new char[kReadSize]);
  for (;;) {
    size_t n = std::fread(buf.get(), 1, kReadSize, f.get());
    if (n == 0) {
      if (std::ferror(f.get())) return base::Fail(base::Errorf("read %s: read error", path));
      return base::Fail(base::Error(found_start ? "end marker not found" : "start marker not found"));
    }
    if (!found_start) {
      window.append(buf.get(), n);
      size_t at = window.find(start);
      if (at == std::string::npos) {
        // Keep the last marker-length bytes so a marker that straddles two
        // reads is still found.
        if (window.size() > kMarkerLen) window.erase(0, window.size() - kMarkerLen);
        continue;
      }
      found_start = true;
      block = window.substr(at + start.size());
      window.clear();
    } else {
      block.append(buf.get(), n);
    }
    size_t stop = block.find(end);
    if (stop != std::string::npos) {
      if (stop > kMaxBlock) return base::Fail(base::Error("mod info too large"));
      block.resize(stop);
      return block;
    }
    // The end marker may start in the last marker-length bytes, so only a
    // block that is already longer than the limit plus a marker is refused.
    if (block.size() > kMaxBlock + kMarkerLen) return base::Fail(base::Error("mod info too large"));
  }
}

std::string CmdNameFromBlock(std::string_view block, std::string_view fallback) {
  constexpr std::string_view kPathPrefix = "path\t";
  while (!block.empty()) {
    size_t nl = block.find('\n');
    std::string_view line = block.substr(0, nl);
    block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
    if (!line.starts_with(kPathPrefix)) continue;
    std::string_view name = PackageBase(line.substr(kPathPrefix.size()));
    if (name.starts_with("wg") && fallback == "orvane-ipn") return std::string(fallback);
    return std::string(name);
  }
  return std::string(fallback);
}

std::string CmdNameForExe(const std::string& exe_path) {
  std::string fallback = FallbackCmdName(exe_path);
  auto block = ReadBuildInfoBlock(exe_path);
  if (!block) return fallback;
  return CmdNameFromBlock(*block, fallback);
}

std::string CmdName() {
  static const std::string name = [] {
    auto path = ExecutablePath();
    if (!path) return std::string("cmd");
    return CmdNameForExe(*path);
  }();
  return name;
}

}  // namespace orvane::version
