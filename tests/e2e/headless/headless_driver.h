// Drives the headless orvane-ipn from outside: starts the program with its
// environment, talks to its toolkit's control socket (one command per line,
// one JSON line back) and waits for states with a deadline. Linux only.
#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvane::e2e {

// A child process with its standard error kept in a file.
class childProcess {
 public:
  childProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::string& stderrPath);
  ~childProcess();  // kills it if still running
  int pid() const { return pid_; }
  // Waits for the exit; the exit status, or -1 when the deadline passed
  // (or the process died of a signal: -signal).
  int Wait(std::chrono::milliseconds deadline);
  bool Running();
  void Kill();

 private:
  int pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

class controlClient {
 public:
  // Connects, retrying until the socket exists or the deadline passes.
  explicit controlClient(const std::string& path, std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // The longest one command may take: a nested message loop (a box the
  // test answers from another connection) is the slowest honest case.
  static constexpr std::chrono::seconds kAnswerLimit{60};
  ~controlClient();
  bool connected() const { return fd_ >= 0; }
  // One command, its JSON answer (an object with "ok" false on failure, and
  // when the program gives no answer within kAnswerLimit).
  boost::json::object Do(const std::string& command);
  boost::json::object State();

 private:
  int fd_ = -1;
  std::string pending_;
};

// The first icon of a state document (an empty object when none).
boost::json::object firstIcon(const boost::json::object& state);
// Texts of a menu level, hidden items and separators left out.
std::vector<std::string> visibleTexts(const boost::json::array& menu);
// The item of a menu level with this text (null when absent).
const boost::json::object* itemByText(const boost::json::array& menu, std::string_view text);

std::string readFile(const std::string& path);

}  // namespace orvane::e2e
