/*
 * Spawns the child with posix_spawn and the current environment, and Kill sends SIGKILL and then
 * reaps the child with waitpid, so the child has stopped writing when Kill returns.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "logvane/crash/killable_process.h"

extern char** environ;

namespace orvane::logvane {

base::Result<std::unique_ptr<KillableProcess>> KillableProcess::Start(const std::string& program,
                                                                      const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number rather than setting errno, so rc is what strerror gets.
  if (int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
    return base::Fail(base::Error("spawn " + program + ": " + std::strerror(rc)));
  }
  return std::unique_ptr<KillableProcess>(new KillableProcess(pid));
}

KillableProcess::~KillableProcess() { Kill(); }

void KillableProcess::Kill() {
  if (gone_) return;
  // Set before signalling: once reaped, the pid may be reused, so it is never signalled twice.
  gone_ = true;
  pid_t pid = static_cast<pid_t>(native_);
  ::kill(pid, SIGKILL);
  int status = 0;
  // Retried only on EINTR.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace orvane::logvane
