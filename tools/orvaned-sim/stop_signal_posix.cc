/*
 * Blocks SIGINT, SIGTERM and SIGHUP on the calling thread, so threads started later inherit the
 * mask, then receives one synchronously with sigwait.
 */
#include <signal.h>

#include "stop_signal.h"

namespace orvane::sim {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void PrepareStopSignal() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a closed socket then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

void WaitForStopSignal() {
  sigset_t set = StopSignals();
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace orvane::sim
