// A local stand-in for the vendor's log service, on 127.0.0.1 only.
//
// It accepts POST /c/<collection>/<private id>[?copyId=<id>], decompresses
// zstd bodies (checking "Orig-Content-Length"), checks that each body is a
// JSON array of objects and stores the records in arrival order. Tests can
// script the next answers: 429 with "Retry-After", 500 with a body, or a
// stall that holds the request until released.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "log_service_socket.h"

namespace orvane::testservers {

class LogService {
 public:
  // One scripted answer. A stalled request gets no answer until
  // ReleaseStalls() or Stop(); then it is answered with `status`.
  struct Reply {
    int status = 200;
    std::string retry_after;  // "Retry-After" value; empty: none
    std::string body;
    bool stall = false;
  };
  // What arrived, whether or not it was accepted (a stalled request is
  // listed once it has been answered).
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;          // as received
    std::string decoded_body;  // after decompression
    int status = 0;            // the answer given (0 while stalled)
    // The first value of a header (names compared without case), if any.
    std::optional<std::string> Header(std::string_view name) const;
  };

  [[nodiscard]] static base::Result<std::unique_ptr<LogService>> Start();
  ~LogService();

  // "http://127.0.0.1:<port>".
  std::string URL() const;

  // Answers for the next requests, in order; afterwards requests get 200.
  void Script(std::vector<Reply> replies);
  void ReleaseStalls();

  // Every record accepted so far (each serialized compactly), in arrival
  // order.
  std::vector<std::string> Records() const;
  std::vector<Request> Requests() const;
  // Waits (real time, up to `limit`) until at least n records have been
  // accepted, or n requests received (stalled ones included); true when
  // they have.
  bool WaitForRecords(size_t n, base::Duration limit = std::chrono::seconds(30)) const;
  bool WaitForRequests(size_t n, base::Duration limit = std::chrono::seconds(30)) const;

  // Closes the listener and every connection, and waits until no
  // connection is being served.
  void Stop();

 private:
  LogService() = default;
  void AcceptLoop();
  void Serve(Socket s);
  // Builds the answer to one complete request (may wait while stalled).
  std::string Handle(Request& req);

  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  bool release_ = false;
  std::deque<Reply> script_;
  std::vector<Request> requests_;
  size_t stalled_ = 0;  // requests held by a stall, not yet in requests_
  std::vector<std::string> records_;
  std::vector<Socket> conns_;
  size_t serving_ = 0;  // connections whose (detached) thread has not ended
};

}  // namespace orvane::testservers
