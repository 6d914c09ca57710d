/*
 * Copies files the daemon holds into the Downloads folder. collectReceivedFiles lists the waiting
 * files, copies each and deletes the daemon's copy only after the local one is complete, repeating
 * until the list is empty. Each copy validates the untrusted name, claims a new file under a free
 * candidate name, then streams the content into it.
 */
#include "win/ui/received_files.h"

#include <array>

#include "base/strings.h"
#include "base/utf.h"
#include "net/http/body.h"
#include "win/ui/app.h"
#include "win/ui/received_file_io.h"

namespace orvane::ui {
namespace {

// Read buffer size: each file is copied 64 KiB at a time rather than loaded whole.
constexpr size_t kCopyChunk = 64 * 1024;

base::Error refuse(std::string_view name, std::string_view reason) {
  return base::Errorf("refusing received file name %q: %s", name, reason);
}

// The part before the first ".", trailing blanks dropped, upper-cased
// (ASCII only: the device names are ASCII apart from the superscripts).
std::string deviceStem(std::string_view name) {
  // E.g. "con .tar.gz" gives "con ", then "con", then "CON", which matches a device.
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
  // Only one digit or superscript after the prefix counts: "COM1" is reserved, while "COM10" (rest
  // "10") and bare "COM" are allowed.
  if (stem.size() < 4 || (!stem.starts_with("COM") && !stem.starts_with("LPT"))) return false;
  std::string_view rest = std::string_view(stem).substr(3);
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits here.
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

}  // namespace

base::Error checkReceivedFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return refuse(name, "not a single path element");
  if (!base::ValidUtf8(name)) return refuse(name, "not valid UTF-8");
  for (std::string_view rest = name; !rest.empty();) {
    base::DecodedRune r = base::DecodeRune(rest);
    rest.remove_prefix(r.size);
    if (r.rune == '/' || r.rune == '\\') return refuse(name, "not a single path element");
    // Covers C0 controls, DEL and the C1 range, compared on decoded code points so a multi-byte
    // character is tested as a whole.
    if (r.rune < 0x20 || (r.rune >= 0x7F && r.rune <= 0x9F)) return refuse(name, "control character");
    // The rune < 0x80 guard keeps a non-ASCII code point from being truncated to a char that
    // happens to equal a reserved one.
    if (r.rune < 0x80 && std::string_view("<>:\"|?*").find(static_cast<char>(r.rune)) != std::string_view::npos) {
      return refuse(name, "reserved character");
    }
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
  // E.g. "a.b.txt" with attempt 2 gives "a.b (2).txt"; "notes" gives "notes (2)"; ".bashrc" has
  // its dot at 0, so attempt 1 gives " (1).bashrc".
  return base::Sprintf("%s (%d)%s", stem, attempt, ext);
}

base::Error copyReceivedFile(const receivedFilesDeps& d, std::string_view name) {
  auto dir = d.downloads();
  if (!dir) return dir.error();
  if (base::Error err = checkDownloadsFolder(*dir)) return err;
  if (base::Error err = checkReceivedFileName(name)) return err;

  std::unique_ptr<newFile> out;
  // The destination is claimed before the content is requested, so when all ten candidates fail no
  // stream is opened.
  for (int attempt = 0; attempt < kMaxFreeNameAttempts && !out; ++attempt) {
    // Any failure to create, not only an existing file, moves on.
    auto f = createNewFile(*dir, freeNameCandidate(name, attempt));
    if (f) out = std::move(*f);
  }
  if (!out) return base::Error("couldn't find free filename");

  // Requested under the original name, not the candidate, since the daemon knows the file by that
  // name.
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
      // End of stream is the only normal exit; any other read error discards the partial file.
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
  for (;;) {
    auto files = d.lc->AwaitWaitingFiles(d.ctx, base::Duration::zero());
    if (!files) {
      base::Log(d.logf, "fetchFiles: %v", files.error());
      return;
    }
    if (files->empty()) return;
    for (const auto& f : *files) {
      if (base::Error err = copyReceivedFile(d, f.Name)) {
        base::Log(d.logf, "fetchFiles: %v", err);
        return;
      }
      // A failed delete ends the run, since the next listing would still hold the file and copy it
      // again under a " (n)" name.
      if (base::Error err = d.lc->DeleteWaitingFile(d.ctx, f.Name)) {
        base::Log(d.logf, "deleting file post-copy: %v", err);
        return;
      }
    }
  }
}

void app::fetchFiles() {
  receivedFilesDeps d;
  d.lc = &localClient();
  d.logf = logf;
  d.downloads = [] { return downloadsFolder(); };
  // The collection ends with the application.
  d.ctx = stopContext();
  collectReceivedFiles(d);
  // Cleared under the lock once the run ends, whatever its outcome.
  mu.Lock()->fetchingFiles = false;
}

}  // namespace orvane::ui
