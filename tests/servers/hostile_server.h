// A TCP server on 127.0.0.1 that misbehaves on purpose, for tests of the
// HTTP client against hostile peers. Each accepted connection runs the
// test's script, which reads the raw request bytes and writes whatever it
// likes: endless heads, endless interim replies, bytes pushed into an idle
// connection, a proxy's answers. Every byte a connection received is kept,
// and a test can wait until some text has arrived. Writes go out as given,
// each with its own write.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "net/conn/conn.h"
#include "net/conn/tcp_listener.h"

namespace orvane::testing {

class HostileServer;

// One accepted connection as a script sees it. Used on the script's thread.
class HostileConn {
 public:
  HostileConn(HostileServer& server, net::Conn& conn, int index) : server_(server), conn_(conn), index_(index) {}

  // Which accepted connection this is (from 1).
  int index() const { return index_; }
  // Reads until the next request head ("...\r\n\r\n") has arrived and
  // returns it; bytes after it stay for the next call. "" when the peer
  // closed first or the server stopped.
  std::string ReadHead();
  // Reads until everything received on this connection contains `text`;
  // false when the connection ended first.
  bool ReadUntil(std::string_view text);
  // Writes the bytes; false when the peer is gone.
  bool Write(std::string_view bytes);
  // Writes `prefix`, then `unit` over and over until the peer stops taking
  // bytes (it closed) or the server stops. Returns how many bytes went out.
  int64_t Stream(std::string_view prefix, std::string_view unit);
  // Closes the connection now.
  void Close() { conn_.Close(); }
  // Ends when the server stops: scripts wait on it instead of sleeping.
  const base::Context& ctx() const;

 private:
  bool ReadMore();

  HostileServer& server_;
  net::Conn& conn_;
  int index_;
  size_t consumed_ = 0;  // of the received bytes, how many ReadHead handed out
};

using HostileScript = std::function<void(HostileConn&)>;

class HostileServer {
 public:
  explicit HostileServer(HostileScript script);
  ~HostileServer();  // stops accepting, closes every connection, joins
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string Addr() const;
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path = "/") const;
  int AcceptedConnections() const;
  // Everything connection `index` (from 1) has received so far.
  std::string Received(int index) const;
  // Blocks until connection `index` exists and has received `text`; false
  // when ctx ends first.
  bool WaitReceived(const base::Context& ctx, int index, std::string_view text) const;

 private:
  friend class HostileConn;
  void AcceptLoop();
  void Append(int index, std::string_view bytes);

  HostileScript script_;
  std::unique_ptr<net::TcpListener> listener_;
  int port_ = 0;
  base::Context ctx_;
  base::CancelFunc cancel_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> received_;  // by index - 1
  std::vector<net::ConnPtr> conns_;
  std::vector<std::jthread> threads_;
  std::jthread acceptor_;
};

}  // namespace orvane::testing
