/*
 * Runs the hostile server. The constructor starts AcceptLoop on its own thread. Each accepted
 * connection gets a slot in received_ and a thread that runs the script through a HostileConn.
 * Every read appends to that slot under mu_ and wakes cv_, so Received and WaitReceived see bytes
 * as soon as a script has read them. The destructor cancels ctx_, closes the listener, joins the
 * acceptor, closes each connection and joins the script threads, in that order.
 */
#include "servers/hostile_server.h"

#include <cstdio>
#include <cstdlib>

#include "base/format.h"

namespace orvane::testing {
namespace {

// Endless streams go out in blocks of about this size.
constexpr size_t kStreamBlock = 64 * 1024;

}  // namespace

const base::Context& HostileConn::ctx() const { return server_.ctx_; }

// Reads up to 16 KiB into the shared record; any read error, such as the peer closing or ctx_
// being canceled, gives false.
bool HostileConn::ReadMore() {
  char buf[16 * 1024];
  auto n = conn_.Read(server_.ctx_, buf);
  if (!n) return false;
  server_.Append(index_, std::string_view(buf, *n));
  return true;
}

std::string HostileConn::ReadHead() {
  for (;;) {
    std::string all = server_.Received(index_);
    // Searches only past consumed_: if A\r\n\r\nB\r\n\r\n has arrived, the first call returns the
    // A head and the second returns the B head without reading again.
    size_t end = all.find("\r\n\r\n", consumed_);
    if (end != std::string::npos) {
      std::string head = all.substr(consumed_, end + 4 - consumed_);
      consumed_ = end + 4;
      return head;
    }
    if (!ReadMore()) return {};
  }
}

bool HostileConn::ReadUntil(std::string_view text) {
  // Searches everything received, including bytes ReadHead already handed out.
  while (server_.Received(index_).find(text) == std::string::npos) {
    if (!ReadMore()) return false;
  }
  return true;
}

// conn_.Write's result is falsy on success, so the negation gives true when the write went
// through.
bool HostileConn::Write(std::string_view bytes) { return !conn_.Write(server_.ctx_, bytes); }

int64_t HostileConn::Stream(std::string_view prefix, std::string_view unit) {
  if (!Write(prefix)) return 0;
  int64_t sent = static_cast<int64_t>(prefix.size());
  // The block is made of whole copies of unit and is at least kStreamBlock bytes; a 25-byte unit
  // gives 2622 copies, or 65550 bytes. A block whose write fails is not counted.
  std::string block;
  while (block.size() < kStreamBlock) block.append(unit);
  while (Write(block)) sent += static_cast<int64_t>(block.size());
  return sent;
}

HostileServer::HostileServer(HostileScript script) : script_(std::move(script)), ctx_(base::Context::Background()) {
  // ctx_ becomes a cancelable child before any thread starts, so the acceptor and every script use
  // the context the destructor cancels.
  std::tie(ctx_, cancel_) = base::Context::WithCancel(base::Context::Background());
  // Port 0 lets the system pick a free port, which Port() reads back below.
  auto l = net::ListenTcp("127.0.0.1:0");
  // A constructor cannot report failure, so a server that cannot listen ends the process.
  if (!l) {
    std::fprintf(stderr, "hostile server: %s\n", l.error().message().c_str());
    std::abort();
  }
  listener_ = std::move(*l);
  port_ = listener_->Port();
  acceptor_ = std::jthread([this] { AcceptLoop(); });
}

HostileServer::~HostileServer() {
  cancel_();
  listener_->Close();
  // Joining the acceptor before walking conns_ means no connection can be added while they are
  // being closed.
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    for (auto& c : conns_) c->Close();
  }
  // Script threads use raw pointers into conns_; those objects stay alive until each thread has
  // joined here.
  threads_.clear();  // joins
}

std::string HostileServer::Addr() const { return base::Sprintf("127.0.0.1:%d", port_); }

std::string HostileServer::Url(std::string_view path) const {
  return base::Sprintf("http://127.0.0.1:%d%s", port_, path);
}

int HostileServer::AcceptedConnections() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(received_.size());
}

std::string HostileServer::Received(int index) const {
  std::lock_guard lock(mu_);
  // An index out of range gives an empty string.
  if (index < 1 || index > static_cast<int>(received_.size())) return {};
  return received_[static_cast<size_t>(index - 1)];
}

bool HostileServer::WaitReceived(const base::Context& ctx, int index, std::string_view text) const {
  // Registered before the lock is taken: the callback runs at once when ctx
  // has already ended.
  base::OnDoneRegistration reg = ctx.OnDone([this] {
    // Taking mu_ before notifying means a waiter between its check and its sleep cannot miss the
    // wake-up.
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] {
    if (ctx.Done()) return true;
    return index >= 1 && index <= static_cast<int>(received_.size()) &&
           received_[static_cast<size_t>(index - 1)].find(text) != std::string::npos;
  });
  // If the text has arrived but ctx has also ended, the result is false.
  return !ctx.Done();
}

void HostileServer::Append(int index, std::string_view bytes) {
  std::lock_guard lock(mu_);
  received_[static_cast<size_t>(index - 1)].append(bytes);
  cv_.notify_all();
}

void HostileServer::AcceptLoop() {
  for (;;) {
    auto c = listener_->Accept(ctx_);
    if (!c) return;
    // mu_ stays held while the slot and thread are set up, so a script's first Append waits until
    // its slot exists.
    std::lock_guard lock(mu_);
    received_.emplace_back();
    int index = static_cast<int>(received_.size());
    net::Conn* raw = c->get();
    conns_.push_back(std::move(*c));
    threads_.emplace_back([this, raw, index] {
      HostileConn conn(*this, *raw, index);
      script_(conn);
      raw->Close();
    });
    // Wakes WaitReceived; with empty text, a waiter returns as soon as this connection exists.
    cv_.notify_all();
  }
}

}  // namespace orvane::testing
