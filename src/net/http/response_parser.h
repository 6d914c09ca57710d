// Reads HTTP/1.1 responses from a connection with llhttp. Internal to
// net/http. One parser per connection; not thread-safe.
#pragma once

#include <llhttp.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "net/http/response.h"

namespace orvane::net::http::internal {

class ResponseParser {
 public:
  // `max_head_bytes` bounds each head and the trailers (see
  // kDefaultMaxResponseHeaderBytes); zero means that default.
  explicit ResponseParser(Conn* conn, size_t max_head_bytes = kDefaultMaxResponseHeaderBytes);
  ResponseParser(const ResponseParser&) = delete;
  ResponseParser& operator=(const ResponseParser&) = delete;

  // Reads the status line and header of the next response (skipping up to
  // kMaxInterimResponses 1xx interim responses; one more fails with
  // "net/http: too many 1xx informational responses") into `out` (status,
  // proto, header, content_length). `no_body`: the response has no body
  // whatever it declares (HEAD, CONNECT). A head longer than the limit fails
  // with "net/http: server response headers exceeded %d bytes; aborted"
  // having read at most the limit plus one read. An ended ctx ends it even
  // while bytes are waiting.
  [[nodiscard]] base::Error ReadHeader(const base::Context& ctx, bool no_body, Response* out);

  // Body bytes of the current response; kind kEof once it is complete,
  // kUnexpectedEof when the connection ends first. Trailers longer than the
  // limit fail with "net/http: server response trailers exceeded %d bytes;
  // aborted".
  [[nodiscard]] base::Result<size_t> ReadBody(const base::Context& ctx, std::span<char> buf);

  bool complete() const { return complete_; }
  // Whether the connection may carry another exchange (valid once complete).
  bool keep_alive() const { return keep_alive_; }
  // True once any byte of the current response has arrived.
  bool received_any() const { return received_any_; }
  // Bytes that arrived after the current message.
  std::string TakeLeftover();

 private:
  static int OnStatus(llhttp_t* p, const char* at, size_t len);
  static int OnHeaderField(llhttp_t* p, const char* at, size_t len);
  static int OnHeaderValue(llhttp_t* p, const char* at, size_t len);
  static int OnHeaderValueComplete(llhttp_t* p);
  static int OnHeadersComplete(llhttp_t* p);
  static int OnBody(llhttp_t* p, const char* at, size_t len);
  static int OnChunkHeader(llhttp_t* p);
  static int OnMessageComplete(llhttp_t* p);

  // Parses buffered bytes; error on malformed input.
  [[nodiscard]] base::Error Parse();
  // Reads more bytes from the connection into the buffer.
  [[nodiscard]] base::Error Fill(const base::Context& ctx);
  void StartMessage();
  // Lifts the pause at the end of the header once the body is wanted.
  void ResumeAfterHeader();

  Conn* conn_;
  const size_t max_head_bytes_;
  llhttp_settings_t settings_;
  llhttp_t parser_;
  // Left uninitialised: only bytes read into it are ever looked at.
  std::unique_ptr<char[]> storage_;
  std::span<char> buf_;
  size_t start_ = 0, end_ = 0;
  bool eof_ = false;
  bool received_any_ = false;

  // The message being parsed.
  bool no_body_ = false;
  bool headers_done_ = false;
  bool complete_ = false;
  bool keep_alive_ = false;
  bool in_trailers_ = false;
  size_t head_bytes_ = 0;     // of the current head, fed to llhttp
  size_t trailer_bytes_ = 0;  // of the trailer section, fed to llhttp
  std::string status_text_;
  std::string field_, value_;
  bool in_value_ = false;
  Header header_;
  std::string body_;
  size_t body_pos_ = 0;
};

}  // namespace orvane::net::http::internal
