#include "net/http/response_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/format.h"

namespace orvane::net::http::internal {
namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

ResponseParser* Self(llhttp_t* p) { return static_cast<ResponseParser*>(p->data); }

}  // namespace

ResponseParser::ResponseParser(Conn* conn, size_t max_head_bytes)
    : conn_(conn), max_head_bytes_(max_head_bytes ? max_head_bytes : kDefaultMaxResponseHeaderBytes),
      storage_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)),
      buf_(storage_.get(), kReadBufferSize) {
  llhttp_settings_init(&settings_);
  settings_.on_status = &OnStatus;
  settings_.on_header_field = &OnHeaderField;
  settings_.on_header_value = &OnHeaderValue;
  settings_.on_header_value_complete = &OnHeaderValueComplete;
  settings_.on_headers_complete = &OnHeadersComplete;
  settings_.on_body = &OnBody;
  settings_.on_chunk_header = &OnChunkHeader;
  settings_.on_message_complete = &OnMessageComplete;
  llhttp_init(&parser_, HTTP_RESPONSE, &settings_);
  parser_.data = this;
}

int ResponseParser::OnStatus(llhttp_t* p, const char* at, size_t len) {
  Self(p)->status_text_.append(at, len);
  return 0;
}

int ResponseParser::OnHeaderField(llhttp_t* p, const char* at, size_t len) {
  ResponseParser* s = Self(p);
  if (s->in_value_) {
    s->field_.clear();
    s->in_value_ = false;
  }
  s->field_.append(at, len);
  return 0;
}

int ResponseParser::OnHeaderValue(llhttp_t* p, const char* at, size_t len) {
  ResponseParser* s = Self(p);
  if (!s->in_value_) {
    s->value_.clear();
    s->in_value_ = true;
  }
  s->value_.append(at, len);
  return 0;
}

int ResponseParser::OnHeaderValueComplete(llhttp_t* p) {
  ResponseParser* s = Self(p);
  if (!s->in_value_) s->value_.clear();  // an empty value has no data callback
  // Trailer fields of a chunked body are not header fields; whether they
  // arrived together with the header or later must not matter.
  if (!s->headers_done_) s->header_.Add(s->field_, s->value_);
  s->field_.clear();
  s->value_.clear();
  s->in_value_ = false;
  return 0;
}

int ResponseParser::OnHeadersComplete(llhttp_t* p) {
  ResponseParser* s = Self(p);
  s->headers_done_ = true;
  // Interim, 204 and 304 responses end at their header whatever length they
  // declare (llhttp would read a declared length as a body).
  int code = p->status_code;
  bool bodiless = s->no_body_ || code == 204 || code == 304 || (code >= 100 && code < 200 && code != 101);
  // Otherwise stop after the header: the body's bytes, and their faults,
  // belong to ReadBody however they arrived.
  return bodiless ? 1 : HPE_PAUSED;
}

int ResponseParser::OnBody(llhttp_t* p, const char* at, size_t len) {
  Self(p)->body_.append(at, len);
  return 0;
}

int ResponseParser::OnChunkHeader(llhttp_t* p) {
  // The last chunk has length zero; what follows it is the trailer section.
  // Stop there so that Parse counts the trailers from their first byte.
  if (p->content_length != 0) return 0;
  Self(p)->in_trailers_ = true;
  return HPE_PAUSED;
}

int ResponseParser::OnMessageComplete(llhttp_t* p) {
  ResponseParser* s = Self(p);
  s->complete_ = true;
  s->keep_alive_ = llhttp_should_keep_alive(p) != 0;
  // Stop here: later bytes belong to whatever follows this message.
  return HPE_PAUSED;
}

void ResponseParser::ResumeAfterHeader() {
  if (headers_done_ && !complete_ && llhttp_get_errno(&parser_) == HPE_PAUSED) {
    llhttp_resume(&parser_);
    // Let the parser choose the body's framing before more bytes come.
    (void)llhttp_execute(&parser_, buf_.data() + start_, 0);
  }
}

void ResponseParser::StartMessage() {
  if (llhttp_get_errno(&parser_) == HPE_PAUSED) llhttp_resume(&parser_);
  headers_done_ = complete_ = keep_alive_ = in_trailers_ = false;
  head_bytes_ = trailer_bytes_ = 0;
  status_text_.clear();
  field_.clear();
  value_.clear();
  in_value_ = false;
  header_ = Header();
  body_.clear();
  body_pos_ = 0;
}

base::Error ResponseParser::Parse() {
  if (start_ == end_ || complete_) return {};
  ResumeAfterHeader();
  // The head and the trailers are kept in memory as they are parsed, so each
  // is fed no further than its limit; a section still open at the limit is
  // longer than allowed. The answer does not depend on how bytes arrived.
  size_t* counted = !headers_done_ ? &head_bytes_ : in_trailers_ ? &trailer_bytes_ : nullptr;
  size_t len = end_ - start_;
  if (counted) {
    if (*counted >= max_head_bytes_) {
      return base::Errorf("net/http: server response %s exceeded %d bytes; aborted",
                          counted == &head_bytes_ ? "headers" : "trailers", max_head_bytes_);
    }
    len = std::min(len, max_head_bytes_ - *counted);
  }
  const char* data = buf_.data() + start_;
  llhttp_errno_t err = llhttp_execute(&parser_, data, len);
  size_t used = len;
  if (err == HPE_PAUSED) {
    used = static_cast<size_t>(llhttp_get_error_pos(&parser_) - data);
  } else if (err != HPE_OK) {
    return base::Errorf("malformed HTTP response: %s (%s)", llhttp_errno_name(err), llhttp_get_error_reason(&parser_));
  }
  start_ += used;
  if (counted) *counted += used;
  return {};
}

base::Error ResponseParser::Fill(const base::Context& ctx) {
  // Whatever the connection does with bytes it already holds, an ended
  // context stops the exchange here.
  if (ctx.Done()) return ctx.Err();
  if (start_ == end_) start_ = end_ = 0;
  if (end_ == buf_.size()) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  auto n = conn_->Read(ctx, std::span<char>(buf_.data() + end_, buf_.size() - end_));
  if (!n) {
    if (base::Is(n.error(), base::ErrorKind::kEof)) {
      eof_ = true;
      return {};
    }
    return n.error();
  }
  received_any_ = true;
  end_ += *n;
  return {};
}

base::Error ResponseParser::ReadHeader(const base::Context& ctx, bool no_body, Response* out) {
  // Only bytes of this response count for received_any().
  if (start_ == end_) received_any_ = false;
  for (int interim = 0;; ++interim) {
    if (interim > kMaxInterimResponses) return base::Error("net/http: too many 1xx informational responses");
    StartMessage();
    no_body_ = no_body;
    while (!headers_done_) {
      if (auto e = Parse()) return e;
      if (headers_done_) break;
      if (eof_) {
        return received_any_ ? base::UnexpectedEofError() : base::EofError();
      }
      if (auto e = Fill(ctx)) return e;
    }
    int code = static_cast<int>(llhttp_get_status_code(&parser_));
    // Interim responses (100 Continue, 103 Early Hints) precede the real one.
    if (code >= 100 && code < 200 && code != 101) {
      while (!complete_) {
        if (auto e = Parse()) return e;
        if (complete_) break;
        if (eof_) return base::UnexpectedEofError();
        if (auto e = Fill(ctx)) return e;
      }
      continue;
    }
    out->status_code = code;
    out->status = base::Sprintf("%d %s", code, status_text_);
    out->proto = base::Sprintf("HTTP/%d.%d", llhttp_get_http_major(&parser_), llhttp_get_http_minor(&parser_));
    out->header = header_;
    out->content_length = -1;
    if (no_body_ || code == 204 || code == 304) {
      out->content_length = 0;
    } else if (!header_.Has("Transfer-Encoding") && header_.Has("Content-Length")) {
      out->content_length = std::strtoll(header_.Get("Content-Length").c_str(), nullptr, 10);
    }
    return {};
  }
}

base::Result<size_t> ResponseParser::ReadBody(const base::Context& ctx, std::span<char> buf) {
  // An empty body completes here, without waiting for more bytes.
  ResumeAfterHeader();
  for (;;) {
    if (body_pos_ < body_.size()) {
      size_t n = std::min(buf.size(), body_.size() - body_pos_);
      std::memcpy(buf.data(), body_.data() + body_pos_, n);
      body_pos_ += n;
      if (body_pos_ == body_.size()) {
        body_.clear();
        body_pos_ = 0;
      }
      return n;
    }
    if (complete_) return base::Fail(base::EofError());
    if (start_ < end_) {
      if (auto e = Parse()) {
        // Body bytes decoded before the fault go out first; the parser
        // repeats its error on the next call.
        if (body_pos_ < body_.size()) continue;
        return base::Fail(e);
      }
      continue;
    }
    if (eof_) {
      // A close-delimited body ends here; anything else was cut short.
      ResumeAfterHeader();
      if (llhttp_message_needs_eof(&parser_)) {
        (void)llhttp_finish(&parser_);
        if (complete_) {
          keep_alive_ = false;
          continue;
        }
      }
      return base::Fail(base::UnexpectedEofError());
    }
    if (auto e = Fill(ctx)) return base::Fail(e);
  }
}

std::string ResponseParser::TakeLeftover() {
  std::string out(buf_.data() + start_, end_ - start_);
  start_ = end_ = 0;
  return out;
}

}  // namespace orvane::net::http::internal
