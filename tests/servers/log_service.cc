/*
 * Receives batches of log records over HTTP on loopback and validates them. Start binds the
 * listener and runs AcceptLoop, which serves each connection on a detached thread counted in
 * serving_. Serve parses bytes with llhttp into ParseState, then passes each completed request to
 * Handle. Handle takes the next scripted Reply, which may stall until release or stop, then checks
 * the target, encoding and JSON and stores accepted records. All shared state is guarded by mu_,
 * and the single cv_ serves every wait: stalls, the test-side waits and Stop, which waits until
 * serving_ is zero.
 */
#include "log_service.h"

#include <llhttp.h>
#include <zstd.h>

#include <boost/json.hpp>
#include <charconv>

#include "base/format.h"
#include "base/strings.h"

namespace orvane::testservers {
namespace {

// An empty retry_after leaves out the Retry-After field; every answer carries a Content-Length and
// a text/plain type.
std::string Answer(int status, std::string_view reason, const std::string& retry_after, std::string_view body) {
  std::string out = base::Sprintf("HTTP/1.1 %d %s\r\nContent-Length: %d\r\n", status, reason, body.size());
  if (!retry_after.empty()) out += "Retry-After: " + retry_after + "\r\n";
  out += "Content-Type: text/plain\r\n\r\n";
  out.append(body);
  return out;
}

std::string_view Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    // Any other status still gets a reason phrase, so the status line stays well formed.
    default: return "Status";
  }
}

// Decompresses one or more zstd frames.
std::optional<std::string> Unzstd(std::string_view in) {
  std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> ds(ZSTD_createDStream(), ZSTD_freeDStream);
  ZSTD_initDStream(ds.get());
  std::string out;
  ZSTD_inBuffer ib{in.data(), in.size(), 0};
  std::vector<char> chunk(ZSTD_DStreamOutSize());
  // last holds ZSTD_decompressStream's hint, which is 0 only when a frame has been fully decoded
  // and flushed; the second loop drains output still buffered after all input was consumed.
  size_t last = 0;
  while (ib.pos < ib.size) {
    ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(ds.get(), &ob, &ib);
    if (ZSTD_isError(last)) return std::nullopt;
    out.append(chunk.data(), ob.pos);
  }
  while (last != 0) {  // flush what is still buffered
    ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(ds.get(), &ob, &ib);
    // A call that produces no output while last is nonzero means the input ended inside a frame,
    // so truncated input gives nullopt; empty input skips both loops and gives an empty string.
    if (ZSTD_isError(last) || ob.pos == 0) return last == 0 ? std::optional(out) : std::nullopt;
    out.append(chunk.data(), ob.pos);
  }
  return out;
}

struct ParseState {
  LogService::Request req;
  std::string field;
  bool in_value = false;
  // Requests completed during one llhttp_execute call; a single recv can carry several pipelined
  // requests.
  std::vector<LogService::Request> done;
};

}  // namespace

std::optional<std::string> LogService::Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (base::EqualFoldAscii(k, name)) return v;
  }
  return std::nullopt;
}

base::Result<std::unique_ptr<LogService>> LogService::Start() {
  base::Result<Socket> l = ListenLoopback();
  if (!l) return base::Fail(l.error());
  std::unique_ptr<LogService> s(new LogService());
  s->listener_ = *l;
  s->port_ = LocalPort(*l);
  // The acceptor holds a raw pointer; Stop, called from the destructor, joins it before the object
  // goes away.
  s->acceptor_ = std::thread([p = s.get()] { p->AcceptLoop(); });
  return s;
}

LogService::~LogService() { Stop(); }

std::string LogService::URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LogService::Script(std::vector<Reply> replies) {
  std::lock_guard lock(mu_);
  // Appends after any scripted answers not yet used.
  for (auto& r : replies) script_.push_back(std::move(r));
}

void LogService::ReleaseStalls() {
  std::lock_guard lock(mu_);
  // release_ is never reset, so stalls scripted after this call do not wait.
  release_ = true;
  cv_.notify_all();
}

std::vector<std::string> LogService::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

std::vector<LogService::Request> LogService::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool LogService::WaitForRecords(size_t n, base::Duration limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return records_.size() >= n; });
}

bool LogService::WaitForRequests(size_t n, base::Duration limit) const {
  std::unique_lock lock(mu_);
  // Stalled requests count here because they join requests_ only once they are answered.
  return cv_.wait_for(lock, limit, [&] { return requests_.size() + stalled_ >= n; });
}

void LogService::Stop() {
  {
    std::lock_guard lock(mu_);
    // Later calls return at once, so the destructor may follow an explicit Stop.
    if (stopping_) return;
    stopping_ = true;
    cv_.notify_all();
    // Shutdown wakes each Serve thread blocked in Recv so that it ends and decrements serving_.
    for (Socket c : conns_) ShutdownSocket(c);
#ifdef _WIN32
    // Wine's shutdown does not wake a recv blocked in another thread (a
    // peer killed with TerminateProcess never closes its end); closing does.
    // Serve leaves closing to us once its socket is gone from the list.
    for (Socket c : conns_) CloseSocket(c);
    conns_.clear();
#endif
  }
  ShutdownSocket(listener_);
#ifdef _WIN32
  CloseSocket(listener_);  // Winsock ends accept only on close
#endif
  if (acceptor_.joinable()) acceptor_.join();
#ifndef _WIN32
  // On POSIX the listener is closed only after the acceptor has been joined.
  CloseSocket(listener_);
#endif
  std::unique_lock lock(mu_);
  // Serve threads are detached and use this object, so Stop must not return while any of them is
  // still running.
  cv_.wait(lock, [&] { return serving_ == 0; });
}

void LogService::AcceptLoop() {
  while (true) {
    base::Result<Socket> c = Accept(listener_);
    if (!c) return;
    std::lock_guard lock(mu_);
    // A connection accepted after Stop swept conns_ would never be shut down, so it is closed here
    // instead of being served.
    if (stopping_) {
      CloseSocket(*c);
      return;
    }
    conns_.push_back(*c);
    // Detached, and counted instead of joined: a service that runs for a
    // whole test binary would otherwise keep one finished thread per
    // connection until the process ends.
    ++serving_;
    std::thread([this, s = *c] { Serve(s); }).detach();
  }
}

void LogService::Serve(Socket s) {
  llhttp_settings_t settings;
  llhttp_settings_init(&settings);
  settings.on_url = [](llhttp_t* p, const char* at, size_t n) {
    static_cast<ParseState*>(p->data)->req.target.append(at, n);
    return 0;
  };
  settings.on_header_field = [](llhttp_t* p, const char* at, size_t n) {
    auto* st = static_cast<ParseState*>(p->data);
    if (st->in_value) {
      st->in_value = false;
      st->field.clear();
    }
    st->field.append(at, n);
    return 0;
  };
  settings.on_header_value = [](llhttp_t* p, const char* at, size_t n) {
    auto* st = static_cast<ParseState*>(p->data);
    if (!st->in_value) {
      st->in_value = true;
      st->req.headers.emplace_back(st->field, "");
    }
    st->req.headers.back().second.append(at, n);
    return 0;
  };
  settings.on_body = [](llhttp_t* p, const char* at, size_t n) {
    static_cast<ParseState*>(p->data)->req.body.append(at, n);
    return 0;
  };
  settings.on_message_complete = [](llhttp_t* p) {
    auto* st = static_cast<ParseState*>(p->data);
    st->req.method = llhttp_method_name(static_cast<llhttp_method_t>(p->method));
    st->done.push_back(std::move(st->req));
    st->req = {};
    st->field.clear();
    st->in_value = false;
    return 0;
  };
  llhttp_t parser;
  llhttp_init(&parser, HTTP_REQUEST, &settings);
  ParseState state;
  parser.data = &state;
  char buf[16384];
  while (true) {
    base::Result<size_t> n = Recv(s, buf, sizeof buf);
    if (!n || *n == 0) break;
    if (llhttp_execute(&parser, buf, *n) != HPE_OK) {
      (void)SendAll(s, Answer(400, "Bad Request", "", "bad request\n"));
      break;
    }
    bool ok = true;
    // Requests are answered in the order they completed; an empty answer, which Handle returns
    // when Stop ends a stall, closes the connection without a response.
    for (Request& req : state.done) {
      std::string answer = Handle(req);
      if (answer.empty() || SendAll(s, answer)) {
        ok = false;
        break;
      }
    }
    state.done.clear();
    if (!ok) break;
  }
  std::lock_guard lock(mu_);
  // On Windows, Stop has already closed and removed the socket, so it is closed here only while it
  // is still listed.
  if (std::erase(conns_, s) > 0) CloseSocket(s);
  // The last use of this object by the thread: Stop may return once it is counted.
  --serving_;
  cv_.notify_all();
}

std::string LogService::Handle(Request& req) {
  Reply reply;
  {
    std::unique_lock lock(mu_);
    if (!script_.empty()) {
      reply = std::move(script_.front());
      script_.pop_front();
    }
    if (reply.stall) {
      // The notify lets WaitForRequests see the new stalled_ count.
      cv_.notify_all();
      ++stalled_;
      cv_.wait(lock, [&] { return release_ || stopping_; });
      --stalled_;
      if (stopping_) return {};
    }
  }

  int status = reply.status;
  std::string error;
  std::vector<std::string> records;
  // Only a 200 reply is validated; a scripted error status is returned without checking the
  // request and stores no records.
  if (status == 200) {
    if (req.method != "POST" || !req.target.starts_with("/c/") ||
        std::count(req.target.begin(), req.target.end(), '/') != 3) {
      status = 404;
      error = "not found\n";
    } else if (auto enc = req.Header("Content-Encoding"); enc && *enc == "zstd") {
      std::optional<std::string> plain = Unzstd(req.body);
      auto orig = req.Header("Orig-Content-Length");
      if (!plain) {
        status = 400, error = "bad zstd body\n";
      } else if (!orig || *orig != std::to_string(plain->size())) {
        status = 400, error = "Orig-Content-Length mismatch\n";
      } else {
        req.decoded_body = std::move(*plain);
      }
    } else if (enc) {
      status = 400, error = "unknown Content-Encoding\n";
    } else {
      req.decoded_body = req.body;
    }
    if (status == 200) {
      boost::system::error_code ec;
      boost::json::value v = boost::json::parse(req.decoded_body, ec);
      if (ec || !v.is_array()) {
        status = 400, error = "body is not a JSON array\n";
      } else {
        for (const auto& item : v.as_array()) {
          if (!item.is_object()) {
            status = 400, error = "record is not an object\n";
            // One non-object rejects the whole batch, because records are stored below only when
            // the status is still 200.
            break;
          }
          records.push_back(boost::json::serialize(item));
        }
      }
    }
  }
  std::lock_guard lock(mu_);
  req.status = status;
  requests_.push_back(req);
  if (status == 200) {
    for (auto& r : records) records_.push_back(std::move(r));
  }
  cv_.notify_all();
  // A 200 has an empty body; other statuses carry the validation error or, for a scripted status,
  // the scripted body. Retry-After is sent whenever it was scripted, whatever the status.
  std::string_view body = status == 200 ? std::string_view() : std::string_view(error.empty() ? reply.body : error);
  return Answer(status, Reason(status), reply.retry_after, body);
}

}  // namespace orvane::testservers
