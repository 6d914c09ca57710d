// The headless automation socket (protocol: README.md beside this file).
// Listens on a Unix socket; each connection sends commands, one per line,
// and gets one JSON line back per command. Commands that touch the toolkit
// run on the UI thread as messages of its loop.
#pragma once

#include <memory>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/error.h"

namespace orvane::kivo::headless {

class ControlServer {
 public:
  // Binds `path` (an existing socket file there is replaced).
  [[nodiscard]] static base::Result<std::unique_ptr<ControlServer>> Start(const std::string& path);
  // Stops listening, ends open connections and removes the socket file.
  ~ControlServer();

 private:
  ControlServer() = default;
  void AcceptLoop(std::stop_token stop);
  void Serve(int fd, std::stop_token stop);
  std::string path_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::vector<std::jthread> connections_;
  std::jthread acceptor_;
};

// Executes one command line and gives the JSON reply. Any thread but the UI
// thread: it waits for the UI thread's loop, or until `stop` is requested.
std::string ExecuteCommand(const std::string& line, std::stop_token stop = {});
// The state document (UI thread).
std::string StateJson();

}  // namespace orvane::kivo::headless
