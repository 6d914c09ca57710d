/*
 * Runs an HTTP/1.1 server on a loopback port, with one thread accepting connections and one thread
 * per connection. Each connection thread feeds received bytes to llhttp through RequestParser,
 * which pauses after every complete message, so requests are handled one at a time in arrival
 * order. Each request is stored under mu_ and then passed to the handler with a ResponseWriter
 * bound to that connection. The destructor cancels the shared context, closes the listener and
 * every connection, and joins all threads.
 */
#include "servers/http_test_server.h"

#include <llhttp.h>

#include <cstdio>
#include <cstdlib>

#include "base/format.h"
#include "net/http/response.h"

namespace orvane::testing {
namespace {

// Returns the status line and one line per field, without the blank line that ends the head, so
// each caller appends its own framing field and the final CRLF.
std::string Head(int code, const net::http::Header& header) {
  std::string out = base::Sprintf("HTTP/1.1 %d %s\r\n", code, net::http::StatusText(code));
  for (const auto& [k, v] : header.fields()) out += k + ": " + v + "\r\n";
  return out;
}

// Collects one request at a time from llhttp callbacks.
struct RequestParser {
  llhttp_t parser;
  llhttp_settings_t settings;
  TestRequest current;
  std::string field, value;
  // in_value records whether the last callback was for a value, so a field name or value that
  // arrives in several pieces is appended to rather than restarted.
  bool in_value = false;
  bool done = false;

  RequestParser() {
    llhttp_settings_init(&settings);
    settings.on_url = [](llhttp_t* p, const char* at, size_t n) {
      Self(p)->current.target.append(at, n);
      return 0;
    };
    settings.on_header_field = [](llhttp_t* p, const char* at, size_t n) {
      auto* s = Self(p);
      if (s->in_value) {
        s->field.clear();
        s->in_value = false;
      }
      s->field.append(at, n);
      return 0;
    };
    settings.on_header_value = [](llhttp_t* p, const char* at, size_t n) {
      auto* s = Self(p);
      if (!s->in_value) {
        s->value.clear();
        s->in_value = true;
      }
      s->value.append(at, n);
      return 0;
    };
    // Fires once per header after all its value pieces; clearing value when no value callback came
    // gives an empty value instead of the previous header's value.
    settings.on_header_value_complete = [](llhttp_t* p) {
      auto* s = Self(p);
      if (!s->in_value) s->value.clear();
      s->current.header.Add(s->field, s->value);
      s->field.clear();
      s->in_value = false;
      return 0;
    };
    settings.on_body = [](llhttp_t* p, const char* at, size_t n) {
      Self(p)->current.body.append(at, n);
      return 0;
    };
    settings.on_message_complete = [](llhttp_t* p) {
      auto* s = Self(p);
      s->current.method = llhttp_method_name(static_cast<llhttp_method_t>(p->method));
      s->done = true;
      // Returning HPE_PAUSED makes llhttp_execute stop right after this message, which leaves any
      // pipelined bytes for the next request.
      return static_cast<int>(HPE_PAUSED);
    };
    llhttp_init(&parser, HTTP_REQUEST, &settings);
    parser.data = this;
  }
  static RequestParser* Self(llhttp_t* p) { return static_cast<RequestParser*>(p->data); }
};

}  // namespace

void ResponseWriter::Reply(int code, std::string_view body, const net::http::Header& header) {
  std::string out = Head(code, header) + base::Sprintf("Content-Length: %d\r\n\r\n", body.size());
  out.append(body);
  WriteRaw(out);
}

void ResponseWriter::ReplyChunked(int code, const std::vector<std::string>& chunks, const net::http::Header& header) {
  WriteRaw(Head(code, header) + "Transfer-Encoding: chunked\r\n\r\n");
  for (const std::string& c : chunks) {
    // Empty chunks are skipped because a zero-size chunk would end the body; "hello" is sent as
    // "5\r\nhello\r\n".
    if (!c.empty()) WriteRaw(base::Sprintf("%x\r\n", c.size()) + c + "\r\n");
  }
  WriteRaw("0\r\n\r\n");
}

void ResponseWriter::ReplyCloseDelimited(int code, std::string_view body) {
  WriteRaw(Head(code, {}) + "Connection: close\r\n\r\n");
  WriteRaw(body);
  // Setting drop_ makes Serve close the connection after the handler returns, and that close is
  // what ends this body.
  drop_ = true;
}

void ResponseWriter::WriteRaw(std::string_view bytes) { (void)conn_.Write(ctx_, bytes); }

HttpTestServer::HttpTestServer(Handler handler)
    : handler_(std::move(handler)), ctx_(base::Context::Background()) {
  std::tie(ctx_, cancel_) = base::Context::WithCancel(base::Context::Background());
  auto l = net::ListenTcp("127.0.0.1:0");
  if (!l) {
    std::fprintf(stderr, "test server: %s\n", l.error().message().c_str());
    std::abort();
  }
  listener_ = std::move(*l);
  port_ = listener_->Port();
  acceptor_ = std::jthread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  cancel_();
  // Closing the listener ends Accept, so the acceptor is joined before the sweep below and cannot
  // add to conns_ after it.
  listener_->Close();
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    for (auto& c : conns_) c->Close();
  }
  threads_.clear();  // joins
}

std::string HttpTestServer::Url(std::string_view path) const {
  return base::Sprintf("http://127.0.0.1:%d%s", port_, path);
}

std::vector<TestRequest> HttpTestServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    auto c = listener_->Accept(ctx_);
    if (!c) return;
    int index = ++accepted_;
    std::lock_guard lock(mu_);
    net::Conn* raw = c->get();
    conns_.push_back(std::move(*c));
    threads_.emplace_back([this, raw, index] { Serve(raw, index); });
  }
}

void HttpTestServer::Serve(net::Conn* conn, int index) {
  RequestParser rp;
  std::string pending;
  char buf[16 * 1024];
  for (;;) {
    rp.current = TestRequest{};
    rp.current.connection_index = index;
    rp.done = false;
    // After a paused message the parser must be resumed before it takes more input.
    if (llhttp_get_errno(&rp.parser) == HPE_PAUSED) llhttp_resume(&rp.parser);
    while (!rp.done) {
      if (!pending.empty()) {
        llhttp_errno_t err = llhttp_execute(&rp.parser, pending.data(), pending.size());
        if (err == HPE_PAUSED) {
          // error_pos marks where parsing stopped, so only the consumed bytes are dropped: with
          // pipelined requests of 100 and 50 bytes, 100 are erased and the other 50 are parsed on
          // the next pass.
          pending.erase(0, static_cast<size_t>(llhttp_get_error_pos(&rp.parser) - pending.data()));
        } else if (err != HPE_OK) {
          conn->Close();
          return;
        } else {
          pending.clear();
        }
        continue;
      }
      auto n = conn->Read(ctx_, buf);
      if (!n) {
        conn->Close();
        return;
      }
      pending.assign(buf, *n);
    }
    {
      std::lock_guard lock(mu_);
      requests_.push_back(rp.current);
    }
    ResponseWriter w(*conn, ctx_);
    handler_(rp.current, w);
    // The connection closes when the handler dropped it or the request asked for Connection:
    // close; otherwise the loop waits for the next request on the same connection.
    if (w.dropped() || rp.current.header.HasToken("Connection", "close")) {
      conn->Close();
      return;
    }
  }
}

}  // namespace orvane::testing
