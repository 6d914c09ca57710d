// A stand-in for a device's peer file API on 127.0.0.1: accepts
// "PUT /v0/put/<name>" with a declared length, hashes (and for small files
// keeps) the bytes, and answers 200. It can instead stall part-way, fail
// with a status and body, or drop the connection. Threads: every method may
// be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "net/conn/conn.h"
#include "net/conn/tcp_listener.h"

namespace orvane::testing {

struct PeerUpload {
  std::string method;
  std::string target;        // as on the request line, e.g. "/v0/put/a%20b.txt"
  int64_t declared = -1;     // Content-Length
  int64_t received = 0;      // body bytes read
  bool complete = false;     // the whole declared body arrived
  std::string sha256;        // of the bytes received (when complete)
  std::string body;          // the bytes, for bodies up to kKeepLimit
  int status = 0;            // what was answered (0: nothing)
};

struct PeerBehavior {
  enum class Kind { kStore, kStall, kFail, kDrop };
  Kind kind = Kind::kStore;
  // kStall and kDrop: after this many body bytes.
  int64_t after = 0;
  // kFail: the answer, sent once the body has been read.
  int status = 0;
  std::string body;
  // Off: bytes are counted but neither hashed nor kept (benchmarks).
  bool digest = true;
};

class PeerApiServer {
 public:
  static constexpr size_t kKeepLimit = 1 << 20;
  static constexpr size_t kMaxHead = 64 * 1024;

  [[nodiscard]] static base::Result<std::unique_ptr<PeerApiServer>> Start();
  ~PeerApiServer();  // stops accepting, closes every connection, joins

  int port() const { return listener_->Port(); }
  // "http://127.0.0.1:<port>"
  std::string BaseURL() const;

  // What later requests do.
  void SetBehavior(PeerBehavior b);
  // Ends a stall: the stalled request reads on (and sees whether the
  // sender is still there).
  void Release();

  std::vector<PeerUpload> Uploads() const;
  // Waits until `n` uploads have ended (answered, dropped or broken off) or
  // `timeout` passes; gives them.
  std::vector<PeerUpload> WaitForUploads(size_t n, std::chrono::milliseconds timeout) const;
  // Waits until a request is stalled (its bytes have reached the stall point).
  bool WaitForStall(std::chrono::milliseconds timeout) const;

 private:
  PeerApiServer() = default;
  void AcceptLoop();
  void Serve(net::Conn* conn);
  void Record(PeerUpload u);

  std::unique_ptr<net::TcpListener> listener_;
  base::Context ctx_ = base::Context::Background();
  base::CancelFunc cancel_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  PeerBehavior behavior_;
  bool released_ = false;
  int stalled_ = 0;
  std::vector<PeerUpload> uploads_;
  std::vector<net::ConnPtr> conns_;
  std::vector<std::jthread> threads_;
  std::jthread acceptor_;
};

}  // namespace orvane::testing
