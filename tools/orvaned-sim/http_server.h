// A small HTTP/1.1 server over safesocket listeners: one thread per
// connection, requests parsed with llhttp, kept-alive connections, chunked
// streaming responses, and the raw connection for CONNECT tunnels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "net/conn/conn.h"
#include "safesocket/safesocket.h"

namespace orvane::sim {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: "/localapi/v0/prefs?x=1" or "host:443" for CONNECT
  std::string path;    // target up to '?'
  std::string query;   // after '?', raw
  std::vector<std::pair<std::string, std::string>> header;
  std::string body;
  std::string raw;  // every byte of the request as it arrived

  // First value of a header field (any case), or "".
  std::string Header(std::string_view name) const;
  // A query parameter, percent-decoded; "" when absent.
  std::string QueryValue(std::string_view name) const;
};

// How a handler answers. Exactly one of Reply, StartStream or Hijack.
class ResponseWriter {
 public:
  ResponseWriter(net::Conn& conn, const base::Context& ctx, bool http10) : conn_(conn), ctx_(ctx), http10_(http10) {}

  // A whole response with Content-Length (none for 204).
  base::Error Reply(int status, std::string_view content_type, std::string_view body);
  // A JSON error body {"Error": message}.
  base::Error ReplyError(int status, std::string_view message);
  // A response whose body has no declared length (chunked).
  base::Error StartStream(int status, std::string_view content_type);
  base::Error WriteChunk(std::string_view data);
  base::Error EndStream();
  // Writes raw bytes (after StartStream: inside the stream, unframed).
  base::Error WriteRaw(std::string_view data);
  // The handler takes the connection over; the server closes it afterwards.
  net::Conn& Hijack() {
    close_after_ = true;
    return conn_;
  }
  void CloseAfter() { close_after_ = true; }
  bool close_after() const { return close_after_; }
  const base::Context& ctx() const { return ctx_; }

 private:
  net::Conn& conn_;
  const base::Context& ctx_;
  const bool http10_;
  bool close_after_ = false;
};

using Handler = std::function<void(const HttpRequest&, ResponseWriter&)>;

class HttpServer {
 public:
  // Serves `listener` with `handler` on its own threads from Start on.
  HttpServer(std::unique_ptr<safesocket::Listener> listener, Handler handler, base::Logf logf);
  ~HttpServer();

  void Start();
  // Stops accepting, closes every connection (ending streams) and joins all
  // threads. Idempotent.
  void Stop();

  const std::string& path() const { return listener_->path(); }
  // Connections open right now.
  size_t OpenConnections();
  // Blocks until exactly n connections are open or `ctx` ends; true when reached.
  bool AwaitOpenConnections(size_t n, const base::Context& ctx);

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(Connection& c);

  std::unique_ptr<safesocket::Listener> listener_;
  Handler handler_;
  base::Logf logf_;
  // Ends with Stop/Shutdown; every blocking call of the server waits on it.
  std::pair<base::Context, base::CancelFunc> life_ =
      base::Context::WithCancel(base::Context::Background());
  const base::Context& ctx_ = life_.first;
  const base::CancelFunc& cancel_ = life_.second;
  std::thread acceptor_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Connection>> conns_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

// Percent-decoding of a path segment or query value ('+' kept as is unless
// `plus_is_space`).
std::string PercentDecode(std::string_view s, bool plus_is_space = false);

}  // namespace orvane::sim
