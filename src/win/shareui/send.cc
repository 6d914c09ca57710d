/*
 * Uploads one file as an HTTP PUT. The body streams from the open file through a size-limited
 * reader and a ProgressReader, and its length is declared from statSize. A 200 answer closes the
 * body with no error. Any other status reads at most kMaxErrorBody bytes of the answer into the
 * error text.
 */
#include "win/shareui/send.h"

#include "base/format.h"
#include "net/http/client.h"
#include "net/url/url.h"
#include "win/shareui/file_list.h"
#include "win/shareui/local_file.h"
#include "win/shareui/progress_reader.h"

namespace orvane::shareui {

std::string putURL(std::string_view peer_api_url, std::string_view path) {
  // Only the file-name part goes into the URL; the local directory never reaches the peer.
  return std::string(peer_api_url) + "/v0/put/" + net::url::PathEscape(fileNamePart(path));
}

base::Error send(const base::Context& ctx, std::string_view path, std::string_view peer_api_url,
                 const std::function<void(int64_t)>& progress) {
  auto file = openFile(path);
  if (!file) return file.error();
  auto size = statSize(path);
  if (!size) return size.error();

  net::http::Request req("PUT", putURL(peer_api_url, path));
  req.SetBody(std::make_unique<ProgressReader>(limitedFileReader(std::move(*file), *size), progress), *size);

  net::http::Client client;
  auto resp = client.Do(ctx, std::move(req));
  if (!resp) return resp.error();
  if (resp->status_code == 200) {
    resp->body->Close();
    return {};
  }
  // A peer's answer is bounded: past kMaxErrorBody bytes it counts as a
  // failed read, with what was read.
  std::string body;
  base::Error read_err;
  char buf[16 * 1024];
  for (;;) {
    auto n = resp->body->Read(ctx, buf);
    if (!n) {
      // End of file ends the loop normally; any other read error is kept and shown next to the
      // partial body.
      if (!base::Is(n.error(), base::ErrorKind::kEof)) read_err = n.error();
      break;
    }
    // The limit is checked before appending, so the kept text never exceeds 1 MiB; the chunk that
    // would cross the limit is dropped.
    if (body.size() + *n > kMaxErrorBody) {
      read_err = base::Errorf("http: body exceeds %d bytes", kMaxErrorBody);
      break;
    }
    body.append(buf, *n);
  }
  resp->body->Close();
  if (read_err) return base::Errorf("%v\nfailed to read response body: %v\n%v", resp->status, read_err, body);
  return base::Errorf("%v\n%v", resp->status, body);
}

}  // namespace orvane::shareui
