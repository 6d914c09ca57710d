/*
 * Runs the automation socket. Start binds the path and starts an acceptor thread, which gives each
 * accepted connection its own thread running Serve. Serve splits incoming bytes into lines and
 * writes one ExecuteCommand reply per line. Every thread polls the read end of one wake pipe
 * beside its socket, so the single byte the destructor writes ends every wait at once. The
 * destructor then joins the acceptor before touching connections_, which only the acceptor appends
 * to.
 */
#include "kivo/headless/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/format.h"

namespace orvane::kivo::headless {

base::Result<std::unique_ptr<ControlServer>> ControlServer::Start(const std::string& path) {
  sockaddr_un addr{};
  // The copy below includes the terminating NUL, so the path must be at least one byte shorter
  // than sun_path.
  if (path.size() >= sizeof addr.sun_path) {
    return base::Fail(base::Error("kivo: control socket path too long", base::ErrorKind::kInvalidArgument));
  }
  std::unique_ptr<ControlServer> s(new ControlServer());
  s->path_ = path;
  s->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Returning here destroys s; its destructor closes whatever was opened so far and unlinks path_.
  if (s->listen_fd_ < 0) return base::Fail(base::Error::FromOs("kivo: socket: " + std::string(strerror(errno)), errno));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  if (::bind(s->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s->listen_fd_, 8) != 0) {
    return base::Fail(base::Error::FromOs(base::Sprintf("kivo: listening on %q: %s", path, strerror(errno)), errno));
  }
  if (::pipe2(s->wake_pipe_, O_CLOEXEC) != 0) {
    return base::Fail(base::Error::FromOs("kivo: pipe: " + std::string(strerror(errno)), errno));
  }
  // Started last, once the pipe it polls exists.
  s->acceptor_ = std::jthread([srv = s.get()](std::stop_token stop) { srv->AcceptLoop(stop); });
  return s;
}

ControlServer::~ControlServer() {
  // The wake byte is never read: every poll on the pipe sees it from now on.
  if (wake_pipe_[1] >= 0) (void)!::write(wake_pipe_[1], "x", 1);
  // The acceptor adds connections; it is gone before they are touched.
  acceptor_.request_stop();
  if (acceptor_.joinable()) acceptor_.join();
  // Stopping also ends a connection's wait for a UI thread that may never
  // run its command (this runs on the UI thread).
  for (auto& c : connections_) c.request_stop();
  connections_.clear();  // joins
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (!path_.empty()) ::unlink(path_.c_str());
}

void ControlServer::AcceptLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe, readable or hung up, ends the loop.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd](std::stop_token st) { Serve(fd, st); });
  }
}

void ControlServer::Serve(int fd, std::stop_token stop) {
  std::string buffer;
  char chunk[4096];
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!fds[0].revents) continue;
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t nl;
    // A chunk may hold several commands or part of one; the tail after the last newline waits for
    // the next read.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blocks this connection's thread until the UI thread runs the command or stop is requested.
      std::string reply = ExecuteCommand(line, stop) + "\n";
      // Loops over partial writes; a failed write drops the connection.
      for (size_t off = 0; off < reply.size();) {
        ssize_t w = ::write(fd, reply.data() + off, reply.size() - off);
        if (w <= 0) {
          ::close(fd);
          return;
        }
        off += static_cast<size_t>(w);
      }
    }
  }
  ::close(fd);
}

}  // namespace orvane::kivo::headless
