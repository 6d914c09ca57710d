/*
 * Starts the program under test as a child process and talks to it over a Unix stream socket.
 * childProcess forks and execs in its constructor, and Running polls with a non-blocking waitpid,
 * storing the status once the child is reaped, so Wait and Kill can be called any number of times
 * and the destructor kills whatever is still running. controlClient connects in its constructor,
 * and each Do sends one newline-ended command and reads until a whole reply line has arrived.
 * Bytes after that line stay in pending_ for the next call. The free helpers pick fields out of
 * the parsed state document.
 */
#include "headless_driver.h"

#include "support/poll_until.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::e2e {

using namespace std::chrono_literals;

childProcess::childProcess(const std::string& exe, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& stderrPath) {
  // Inherited variables pass only when env does not name them, and env's pairs are appended after
  // them; a key present in both reaches the child once, with env's value.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // A variable without '=' makes find return npos, so the whole string is taken as its key.
    std::string key = kv.substr(0, kv.find('='));
    if (!env.contains(key)) envStrings.push_back(kv);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // envp and argv point into envStrings and all, which are not touched again before execve, so the
  // pointers stay valid through the fork.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  // A failed fork leaves pid_ at -1, which Running reports as not running.
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only in the child: stdout and stderr both go to the file, truncated at each start, and an
    // open failure leaves the inherited streams; exec failure ends the child with status 127.
    int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::dup2(fd, 1);
    }
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

childProcess::~childProcess() { Kill(); }

bool childProcess::Running() {
  if (reaped_ || pid_ <= 0) return false;
  int st = 0;
  // WNOHANG returns 0 while the child runs; the status is kept on the first successful reap
  // because the pid cannot be waited for a second time.
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = st;
    return false;
  }
  return true;
}

int childProcess::Wait(std::chrono::milliseconds deadline) {
  // A timeout returns -1 and leaves the child running; callers that want it gone call Kill.
  if (!testing::PollUntil(deadline, "the program's exit", [&] { return !Running(); })) return -1;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return WIFSIGNALED(status_) ? -WTERMSIG(status_) : -1;
}

// After SIGKILL it still reaps the child, up to 10 s, so no zombie is left behind.
void childProcess::Kill() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    (void)Wait(10s);
  }
}

controlClient::controlClient(const std::string& path, std::chrono::milliseconds deadline) {
  // A socket that never appears leaves the client unconnected; callers
  // check connected().
  (void)testing::PollUntil(deadline, "the control socket " + path, [&] {
        // A fresh socket on each attempt, since one whose connect failed is closed before the next
        // try.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
          // This receive timeout is what makes recv in Do fail with EAGAIN instead of blocking
          // forever on a silent program.
          timeval limit{kAnswerLimit.count(), 0};
          ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
          fd_ = fd;
          return true;
        }
        ::close(fd);
        return false;
      });
}

controlClient::~controlClient() {
  if (fd_ >= 0) ::close(fd_);
}

boost::json::object controlClient::Do(const std::string& command) {
  if (fd_ < 0) return {{"ok", false}, {"error", "not connected"}};
  std::string line = command + "\n";
  // MSG_NOSIGNAL turns a closed peer into a send error instead of SIGPIPE; a short send is also
  // counted as a failure.
  if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return {{"ok", false}, {"error", "send failed"}};
  }
  for (;;) {
    // A line already buffered is answered before any recv, so one recv that carried two replies
    // serves two calls.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string reply = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      boost::system::error_code ec;
      boost::json::value v = boost::json::parse(reply, ec);
      if (ec || !v.is_object()) return {{"ok", false}, {"error", "bad reply: " + reply}};
      return v.as_object();
    }
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A late answer would be taken for the next command's: give up the connection.
      ::close(fd_);
      fd_ = -1;
      return {{"ok", false},
              {"error", "no answer to \"" + command + "\" within " + std::to_string(kAnswerLimit.count()) + "s"}};
    }
    // n of 0 is the peer closing; any other recv error lands here as well.
    if (n <= 0) return {{"ok", false}, {"error", "connection closed"}};
    pending_.append(buf, static_cast<size_t>(n));
  }
}

boost::json::object controlClient::State() { return Do("state"); }

boost::json::object firstIcon(const boost::json::object& state) {
  auto it = state.find("icons");
  if (it == state.end() || !it->value().is_array() || it->value().as_array().empty()) return {};
  // as_object throws when the first icon is not an object.
  return it->value().as_array()[0].as_object();
}

std::vector<std::string> visibleTexts(const boost::json::array& menu) {
  std::vector<std::string> out;
  for (const auto& v : menu) {
    const auto& o = v.as_object();
    // at throws for an item without separator, visible or text.
    if (o.at("separator").as_bool() || !o.at("visible").as_bool()) continue;
    out.emplace_back(o.at("text").as_string());
  }
  return out;
}

const boost::json::object* itemByText(const boost::json::array& menu, std::string_view text) {
  for (const auto& v : menu) {
    const auto& o = v.as_object();
    if (!o.at("separator").as_bool() && o.at("text").as_string() == text) return &o;
  }
  return nullptr;
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, which is what the log checks see before
  // the program writes anything.
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace orvane::e2e
