/*
 * Checks that a URL is http or https, then either hands it to shellOpen or writes it with its QR
 * picture into a fresh temporary text file with CRLF line ends and opens that file instead.
 */
#include "win/ui/shell/browser.h"

#include "net/url/url.h"
#include "util/qrcode/qrcode.h"
#include "util/qrcode/text_picture.h"
#include "win/ui/shell/shell_open.h"
#include "win/ui/shell/temp_file.h"

namespace orvane::ui {
namespace {

// Puts a carriage return before every newline, so "a\nb" becomes "a\r\nb"; the reserve allows for
// one newline per 16 bytes.
std::string withCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string notepadURLText(std::string_view url) {
  std::string text(url);
  text += "\n\n";
  // When the URL cannot be encoded, the text is only the URL and two newlines.
  if (auto code = qrcode::Encode(url)) {
    text += "\n";
    text += qrcode::TextPicture(*code);
    text += "\n";
  }
  return text;
}

base::Error browserOpen(const base::Logf& logf, std::string_view url, bool notepadURLs) {
  auto parsed = net::url::Parse(url);
  // The parser lower-cases the scheme, so "HTTPS://..." passes too.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
    return base::Errorf("refusing to open invalid or non-HTTP URL %q", url);
  }
  base::Log(logf, "browserOpen: %.20v... (notepadURLs=%v)", url, notepadURLs);
  if (!notepadURLs) return shellOpen(url);

  auto file = createTempFile("orvane.", ".txt");
  if (!file) {
    base::Log(logf, "tempfile: %v", file.error());
    return file.error();
  }
  // A failed write is only logged; the file is closed and opened anyway.
  if (base::Error err = (*file)->Write(withCRLF(notepadURLText(url)))) {
    base::Log(logf, "tempfile(%v) write: %v", (*file)->path(), err);
  }
  (void)(*file)->Close();
  return shellOpen((*file)->path());
}

}  // namespace orvane::ui
