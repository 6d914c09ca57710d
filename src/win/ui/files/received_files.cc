#include "win/ui/files/received_files.h"

#include <array>
#include <cctype>
#include <set>

#include "base/strings.h"
#include "base/utf.h"
#include "net/http/body.h"
#include "win/ui/files/received_file_io.h"

namespace orvane::ui {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

base::Error refuse(std::string_view name, std::string_view reason) {
  return base::Errorf("refusing received file name %q: %s", name, reason);
}

// The part before the first ".", trailing blanks dropped, upper-cased
// (ASCII only: the device names are ASCII apart from the superscripts).
std::string deviceStem(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return base::AsciiUpper(stem);
}

bool isReservedDevice(std::string_view name) {
  const std::string stem = deviceStem(name);
  static constexpr std::array<std::string_view, 7> kFixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (auto d : kFixed) {
    if (stem == d) return true;
  }
  if (stem.size() < 4 || (!stem.starts_with("COM") && !stem.starts_with("LPT"))) return false;
  std::string_view rest = std::string_view(stem).substr(3);
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits here.
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

bool isControl(char32_t r) { return r < 0x20 || (r >= 0x7F && r <= 0x9F); }

bool isWindowsReserved(char32_t r) {
  return r < 0x80 && std::string_view("<>:\"|?*").find(static_cast<char>(r)) != std::string_view::npos;
}

bool isBidiControl(char32_t r) {
  return r == 0x200E || r == 0x200F || (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

constexpr std::string_view kEmptySafeName = "received file";

}  // namespace

base::Result<std::string> safeReceivedFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return base::Fail(refuse(name, "not a single path element"));
  if (!base::ValidUtf8(name)) return base::Fail(refuse(name, "not valid UTF-8"));
  std::string out;
  out.reserve(name.size());
  for (std::string_view rest = name; !rest.empty();) {
    base::DecodedRune r = base::DecodeRune(rest);
    if (r.rune == '/' || r.rune == '\\') return base::Fail(refuse(name, "not a single path element"));
    if (isControl(r.rune)) return base::Fail(refuse(name, "control character"));
    if (isWindowsReserved(r.rune) || isBidiControl(r.rune)) {
      out.push_back('_');
    } else {
      out.append(rest.substr(0, r.size));
    }
    rest.remove_prefix(r.size);
  }
  // Windows drops them when it opens the name, and would reach another file.
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (isReservedDevice(out)) out.insert(out.begin(), '_');
  if (out.empty()) out = kEmptySafeName;
  if (nameTooLongForFileSystem(out)) return base::Fail(refuse(name, "too long"));
  // The safe form passes the plain rule by construction; checked all the
  // same, as the last word before a name reaches the file system.
  if (base::Error err = checkReceivedFileName(out)) return base::Fail(err);
  return out;
}

base::Error checkReceivedFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return refuse(name, "not a single path element");
  if (!base::ValidUtf8(name)) return refuse(name, "not valid UTF-8");
  for (std::string_view rest = name; !rest.empty();) {
    base::DecodedRune r = base::DecodeRune(rest);
    rest.remove_prefix(r.size);
    if (r.rune == '/' || r.rune == '\\') return refuse(name, "not a single path element");
    if (isControl(r.rune)) return refuse(name, "control character");
    if (isWindowsReserved(r.rune)) return refuse(name, "reserved character");
  }
  if (name.back() == '.' || name.back() == ' ') return refuse(name, "ends in a dot or blank");
  if (isReservedDevice(name)) return refuse(name, "reserved device name");
  if (nameTooLongForFileSystem(name)) return refuse(name, "too long");
  return {};
}

std::string freeNameCandidate(std::string_view name, int attempt) {
  if (attempt == 0) return std::string(name);
  size_t dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return base::Sprintf("%s (%d)%s", stem, attempt, ext);
}

base::Result<std::string> receivedFilesFolder(const receivedFilesDeps& d) {
  auto dir = d.downloads();
  if (!dir) return base::Fail(dir.error());
  if (base::Error err = checkDownloadsFolder(*dir)) return base::Fail(err);
  return dir;
}

base::Error copyReceivedFile(const receivedFilesDeps& d, std::string_view name) {
  auto dir = receivedFilesFolder(d);
  if (!dir) return dir.error();
  return copyReceivedFileTo(d, *dir, name);
}

base::Error copyReceivedFileTo(const receivedFilesDeps& d, const std::string& dir, std::string_view name) {
  auto safe = safeReceivedFileName(name);
  if (!safe) return safe.error();

  std::unique_ptr<newFile> out;
  for (int attempt = 0; attempt < kMaxFreeNameAttempts && !out; ++attempt) {
    // Any failure to create, not only an existing file, moves on.
    auto f = createNewFile(dir, freeNameCandidate(*safe, attempt));
    if (f) out = std::move(*f);
  }
  if (!out) return base::Error("couldn't find free filename");

  auto stream = d.lc->GetWaitingFile(d.ctx, name);
  if (!stream) {
    (void)out->Remove();
    return stream.error();
  }
  // A copy cut short must not look like a received file: it is removed, and
  // the daemon keeps the file for the next run.
  std::string buf(kCopyChunk, '\0');
  for (;;) {
    auto n = stream->body->Read(d.ctx, buf);
    if (!n) {
      if (base::Is(n.error(), base::ErrorKind::kEof)) break;
      stream->body->Close();
      (void)out->Remove();
      return n.error();
    }
    if (base::Error err = out->Write(std::span<const char>(buf.data(), *n))) {
      stream->body->Close();
      (void)out->Remove();
      return err;
    }
  }
  stream->body->Close();
  if (base::Error err = out->Close()) {
    (void)out->Remove();
    return err;
  }
  return {};
}

void collectReceivedFiles(const receivedFilesDeps& d) {
  // Files of this run that are still waiting after their attempt. A file
  // that was collected and deleted and then shows up again is a new one.
  std::set<std::string> failed;
  for (;;) {
    auto files = d.lc->AwaitWaitingFiles(d.ctx, base::Duration::zero());
    if (!files) {
      base::Log(d.logf, "fetchFiles: %v", files.error());
      return;
    }
    bool tried = false;
    for (const auto& f : *files) {
      if (failed.contains(f.Name)) continue;
      tried = true;
      // Looked up for every file, never cached: the user may move it.
      auto dir = receivedFilesFolder(d);
      if (!dir) {
        base::Log(d.logf, "fetchFiles: %v", dir.error());
        return;
      }
      if (base::Error err = copyReceivedFileTo(d, *dir, f.Name)) {
        base::Log(d.logf, "fetchFiles: %v", err);
        failed.insert(f.Name);
        continue;
      }
      if (base::Error err = d.lc->DeleteWaitingFile(d.ctx, f.Name)) {
        base::Log(d.logf, "deleting file post-copy: %v", err);
        failed.insert(f.Name);
      }
    }
    if (!tried) return;
  }
}

bool receivedFiles::TryBegin() {
  std::lock_guard lock(mu_);
  if (fetching_) return false;
  fetching_ = true;
  return true;
}

void receivedFiles::Collect() {
  collectReceivedFiles(deps_);
  std::lock_guard lock(mu_);
  fetching_ = false;
}

bool receivedFiles::Collecting() {
  std::lock_guard lock(mu_);
  return fetching_;
}

}  // namespace orvane::ui
