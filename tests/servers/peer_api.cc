/*
 * Serves a minimal HTTP/1.1 upload endpoint on loopback: each connection runs on its own thread,
 * reads request heads by hand and accepts only PUT to /v0/put/ with a Content-Length. The body is
 * read as the current PeerBehavior directs: stored, answered with a scripted failure, cut off by
 * dropping the connection after a byte count, or held in a stall after a byte count until Release.
 * Every request, complete or not, is recorded as a PeerUpload under mu_, and cv_ wakes tests
 * waiting for uploads or stalls. The destructor releases stalls, closes connections and joins all
 * threads.
 */
#include "servers/peer_api.h"

#include <algorithm>
#include <charconv>

#include "base/format.h"
#include "base/strings.h"
#include "servers/sha256.h"

namespace orvane::testing {
namespace {

// Around a field's name and value; the line's own \r may remain at its end.
constexpr std::string_view kFieldSpace = " \t\r";

std::string StatusLine(int code) {
  // Codes not listed here get a generic phrase.
  const char* text = code == 200 ? "OK" : code == 400 ? "Bad Request" : code == 403 ? "Forbidden"
                   : code == 411 ? "Length Required" : code == 500 ? "Internal Server Error" : "Status";
  return base::Sprintf("HTTP/1.1 %d %s\r\n", code, text);
}

}  // namespace

base::Result<std::unique_ptr<PeerApiServer>> PeerApiServer::Start() {
  std::unique_ptr<PeerApiServer> s(new PeerApiServer());
  auto l = net::ListenTcp("127.0.0.1:0");
  if (!l) return base::Fail(l.error());
  s->listener_ = std::move(*l);
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  s->ctx_ = ctx;
  s->cancel_ = cancel;
  s->acceptor_ = std::jthread([p = s.get()] { p->AcceptLoop(); });
  return s;
}

PeerApiServer::~PeerApiServer() {
  cancel_();
  listener_->Close();
  {
    std::lock_guard lock(mu_);
    // Setting released_ wakes any Serve thread waiting in a stall so that it can finish.
    released_ = true;
    for (auto& c : conns_) c->Close();
  }
  cv_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  // The threads are moved out under the lock and joined outside it, because a Serve thread needs
  // mu_ to record its upload or leave a stall.
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  threads.clear();  // joins
}

std::string PeerApiServer::BaseURL() const { return base::Sprintf("http://127.0.0.1:%d", port()); }

void PeerApiServer::SetBehavior(PeerBehavior b) {
  std::lock_guard lock(mu_);
  behavior_ = std::move(b);
  // Each new behavior starts unreleased, so a stall set after an earlier Release waits again.
  released_ = false;
}

void PeerApiServer::Release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

std::vector<PeerUpload> PeerApiServer::Uploads() const {
  std::lock_guard lock(mu_);
  return uploads_;
}

std::vector<PeerUpload> PeerApiServer::WaitForUploads(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  // After the timeout this returns whatever has arrived, which may be fewer than n uploads.
  cv_.wait_for(lock, timeout, [&] { return uploads_.size() >= n; });
  return uploads_;
}

bool PeerApiServer::WaitForStall(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return stalled_ > 0; });
}

void PeerApiServer::Record(PeerUpload u) {
  {
    std::lock_guard lock(mu_);
    uploads_.push_back(std::move(u));
  }
  cv_.notify_all();
}

void PeerApiServer::AcceptLoop() {
  for (;;) {
    auto c = listener_->Accept(ctx_);
    if (!c) return;
    std::lock_guard lock(mu_);
    net::Conn* raw = c->get();
    conns_.push_back(std::move(*c));
    threads_.emplace_back([this, raw] { Serve(raw); });
  }
}

void PeerApiServer::Serve(net::Conn* conn) {
  std::string buf;
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    // The head, bounded.
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      // If the head grows past kMaxHead without its blank line, the connection is closed without
      // an answer.
      if (buf.size() > kMaxHead) return conn->Close();
      auto n = conn->Read(ctx_, chunk);
      if (!n) return conn->Close();
      buf.append(chunk.data(), *n);
    }
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    PeerUpload u;
    size_t line_end = head.find("\r\n");
    std::string_view request_line = std::string_view(head).substr(0, line_end);
    // Method and target lie between the first and last spaces: "PUT /v0/put/a HTTP/1.1" gives
    // "PUT" and "/v0/put/a".
    size_t sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 <= sp1) return conn->Close();
    u.method = std::string(request_line.substr(0, sp1));
    u.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view rest = line_end == std::string::npos ? "" : std::string_view(head).substr(line_end + 2);
    while (!rest.empty()) {
      size_t e = rest.find("\r\n");
      std::string_view line = rest.substr(0, e);
      rest = e == std::string_view::npos ? "" : rest.substr(e + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (base::EqualFoldAscii(base::Trim(line.substr(0, colon), kFieldSpace), "content-length")) {
        std::string_view v = base::Trim(line.substr(colon + 1), kFieldSpace);
        int64_t len = -1;
        // A value that does not parse becomes -1 and is answered with 411; when there are several
        // Content-Length lines, the last one wins.
        if (std::from_chars(v.data(), v.data() + v.size(), len).ec != std::errc()) len = -1;
        u.declared = len;
      }
    }
    auto answer = [&](int code, std::string_view body) {
      u.status = code;
      (void)conn->Write(ctx_, StatusLine(code) + base::Sprintf("Content-Length: %d\r\n\r\n", body.size()) +
                                  std::string(body));
    };
    if (u.method != "PUT" || !u.target.starts_with("/v0/put/") || u.declared < 0) {
      answer(u.declared < 0 ? 411 : 400, "bad request\n");
      Record(std::move(u));
      return conn->Close();
    }
    PeerBehavior b;
    {
      std::lock_guard lock(mu_);
      b = behavior_;
    }
    Sha256 hash;
    bool stalled = false;
    auto take = [&](std::string_view bytes) {
      if (b.digest) {
        hash.Update(bytes);
        // A piece is kept only if it fits under kKeepLimit whole, while the hash still covers
        // every byte.
        if (u.body.size() + bytes.size() <= kKeepLimit) u.body.append(bytes);
      }
      u.received += static_cast<int64_t>(bytes.size());
    };
    bool broken = false;
    while (u.received < u.declared) {
      // Drop closes without any answer once at least `after` bytes have arrived; because reads
      // below are capped at `after`, exactly that many are taken.
      if (b.kind == PeerBehavior::Kind::kDrop && u.received >= b.after) {
        Record(std::move(u));
        return conn->Close();
      }
      if (b.kind == PeerBehavior::Kind::kStall && !stalled && u.received >= b.after) {
        stalled = true;
        std::unique_lock lock(mu_);
        ++stalled_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
        --stalled_;
      }
      if (!buf.empty()) {
        size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), u.declared - u.received));
        // For kinds other than store and fail, a piece is cut at `after` so the behavior starts at
        // that exact count: with after 300 and 500 bytes buffered from the head read, 300 are
        // taken first.
        if (b.kind != PeerBehavior::Kind::kStore && b.kind != PeerBehavior::Kind::kFail && u.received < b.after) {
          n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), b.after - u.received));
        }
        take(std::string_view(buf).substr(0, n));
        buf.erase(0, n);
        continue;
      }
      int64_t want = u.declared - u.received;
      if (b.kind != PeerBehavior::Kind::kStore && b.kind != PeerBehavior::Kind::kFail && u.received < b.after) {
        want = std::min(want, b.after - u.received);
      }
      auto n = conn->Read(ctx_, std::span<char>(chunk.data(), static_cast<size_t>(std::min<int64_t>(want, chunk.size()))));
      if (!n) {
        // A failed read records the upload as incomplete, with no answer.
        broken = true;
        break;
      }
      take(std::string_view(chunk.data(), *n));
    }
    if (broken) {
      Record(std::move(u));
      return conn->Close();
    }
    u.complete = true;
    u.sha256 = hash.HexDigest();
    if (b.kind == PeerBehavior::Kind::kFail) {
      answer(b.status, b.body);
    } else {
      answer(200, "");
    }
    // Bytes left in buf past the body belong to the next request on this connection.
    Record(std::move(u));
  }
}

}  // namespace orvane::testing
