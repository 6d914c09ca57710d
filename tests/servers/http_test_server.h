// A scriptable HTTP/1.1 server on 127.0.0.1 for tests: each request goes to
// a handler that answers through a ResponseWriter (fixed, chunked or
// close-delimited bodies, raw bytes, dropped connections, waits on
// test-controlled signals). Counts accepted connections and keeps every
// request it received. HTTPS endpoints for tests come from the fixture's
// TLS servers (net_fixture.sh).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "net/conn/conn.h"
#include "net/conn/tcp_listener.h"
#include "net/http/header.h"

namespace orvane::testing {

struct TestRequest {
  std::string method;
  std::string target;  // as on the request line
  net::http::Header header;
  std::string body;  // decoded (chunked bodies joined)
  int connection_index = 0;  // which accepted connection carried it (from 1)
};

class ResponseWriter {
 public:
  ResponseWriter(net::Conn& conn, const base::Context& ctx) : conn_(conn), ctx_(ctx) {}
  // Status line, the fields, Content-Length, then the body.
  void Reply(int code, std::string_view body, const net::http::Header& header = {});
  // Chunked body: one chunk per element, each sent with its own write.
  void ReplyChunked(int code, const std::vector<std::string>& chunks, const net::http::Header& header = {});
  // No length: the body ends when the server closes the connection.
  void ReplyCloseDelimited(int code, std::string_view body);
  // Bytes exactly as given.
  void WriteRaw(std::string_view bytes);
  // Closes the connection after the handler returns (without a response if none was written).
  void Drop() { drop_ = true; }
  bool dropped() const { return drop_; }
  // Ends when the server stops: handlers wait on it instead of sleeping.
  const base::Context& ctx() const { return ctx_; }

 private:
  net::Conn& conn_;
  base::Context ctx_;
  bool drop_ = false;
};

using Handler = std::function<void(const TestRequest&, ResponseWriter&)>;

class HttpTestServer {
 public:
  explicit HttpTestServer(Handler handler);
  ~HttpTestServer();  // stops accepting, closes every connection, joins

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path = "/") const;
  int AcceptedConnections() const { return accepted_.load(); }
  std::vector<TestRequest> Requests() const;

 private:
  void AcceptLoop();
  void Serve(net::Conn* conn, int index);

  Handler handler_;
  std::unique_ptr<net::TcpListener> listener_;
  int port_ = 0;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::atomic<int> accepted_{0};
  mutable std::mutex mu_;
  std::vector<TestRequest> requests_;
  std::vector<net::ConnPtr> conns_;
  std::vector<std::jthread> threads_;
  std::jthread acceptor_;
};

}  // namespace orvane::testing
