// CONNECT: the daemon's side of the log tunnel. Only loopback targets are
// served, so the simulator never becomes a way out of the machine.

#include <thread>

#include "base/format.h"
#include "daemon.h"
#include "net/conn/addr.h"
#include "net/conn/tcp_dialer.h"

namespace orvane::sim {
namespace {

bool IsLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// Copies src to dst until either side ends.
void Pump(net::Conn& src, net::Conn& dst, const base::Context& ctx) {
  char buf[16 * 1024];
  for (;;) {
    auto n = src.Read(ctx, std::span<char>(buf, sizeof(buf)));
    if (!n) return;
    if (dst.Write(ctx, std::string_view(buf, *n))) return;
  }
}

}  // namespace

void Daemon::ServeConnect(const HttpRequest& req, ResponseWriter& w) {
  net::Conn& pipe = w.Hijack();
  auto refuse = [&](std::string_view why) {
    base::Log(logf_, "CONNECT %s refused: %s", req.target, why);
    (void)w.WriteRaw("HTTP/1.0 403 Forbidden\r\n\r\n");
  };
  if (CurrentFaults().refuse_connect) return refuse("RefuseConnect is set");
  auto hp = net::SplitHostPort(req.target);
  if (!hp) return refuse(hp.error().message());
  if (!IsLoopbackHost(hp->host)) return refuse("only loopback targets are served");
  net::TcpDialer dialer;
  dialer.timeout = std::chrono::seconds(10);
  auto target = dialer.Dial(ctx_, "tcp", req.target);
  if (!target) {
    base::Log(logf_, "CONNECT %s: %v", req.target, target.error());
    (void)w.WriteRaw("HTTP/1.0 502 Bad Gateway\r\n\r\n");
    return;
  }
  if (w.WriteRaw("HTTP/1.0 200 OK\r\n\r\n")) return;
  base::Log(logf_, "CONNECT %s: tunnel open", req.target);
  net::Conn& tcp = **target;
  std::thread up([&] {
    Pump(pipe, tcp, ctx_);
    tcp.Close();
    pipe.Close();
  });
  Pump(tcp, pipe, ctx_);
  tcp.Close();
  pipe.Close();
  up.join();
  base::Log(logf_, "CONNECT %s: tunnel closed", req.target);
}

}  // namespace orvane::sim
