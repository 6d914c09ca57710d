#include "ipn/state.h"

#include "base/format.h"

namespace orvane::ipn {

std::string StateName(State s) {
  switch (s) {
    case State::NoState: return "NoState";
    case State::InUseOtherUser: return "InUseOtherUser";
    case State::NeedsLogin: return "NeedsLogin";
    case State::NeedsMachineAuth: return "NeedsMachineAuth";
    case State::Stopped: return "Stopped";
    case State::Starting: return "Starting";
    case State::Running: return "Running";
  }
  // A newer daemon may know more states; keep the number visible in logs.
  return base::Sprintf("State(%d)", static_cast<int32_t>(s));
}

void FormatValue(base::Formatter& f, State s) {
  if (f.directive().verb == 'd') {
    f.FormatSigned(static_cast<int32_t>(s));
    return;
  }
  f.FormatString(StateName(s));
}

}  // namespace orvane::ipn
