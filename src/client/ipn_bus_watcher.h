// Reads the daemon's notification stream one Notify at a time.
#pragma once

#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "ipn/notify.h"
#include "ipn/notify_stream_decoder.h"
#include "net/http/response.h"

namespace orvane::client {

// Threads: Next from one thread only; Close from any thread at any time,
// also while Next blocks (it then returns promptly with an error).
class IPNBusWatcher {
 public:
  // Takes the open response of a watch request made with `ctx`.
  IPNBusWatcher(const base::Context& ctx, net::http::Response response);
  ~IPNBusWatcher();
  IPNBusWatcher(const IPNBusWatcher&) = delete;
  IPNBusWatcher& operator=(const IPNBusWatcher&) = delete;

  // Blocks until the next whole notification has arrived. On failure (end of
  // stream, broken connection, closed watcher, malformed JSON) it returns the
  // watch request's context error when that context has ended, else the
  // reading or decoding error; a failure is final.
  [[nodiscard]] base::Result<ipn::Notify> Next();

  // Closes the stream. Idempotent; a second call returns success.
  base::Error Close();

 private:
  base::Error Fail(base::Error err);

  base::Context ctx_;  // the watch request's
  // Ended by Close to interrupt a blocked read.
  std::pair<base::Context, base::CancelFunc> read_scope_;
  net::http::Response response_;
  ipn::NotifyStreamDecoder dec_;
  std::string pending_;  // received, not yet decoded
  base::Error failed_;   // set once Next has failed

  std::mutex mu_;        // guards closed_, reading_ and closing the body
  bool closed_ = false;
  bool reading_ = false;
};

}  // namespace orvane::client
