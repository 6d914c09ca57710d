// The backend's state as the daemon reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::base {
class Formatter;
}

namespace orvane::ipn {

// JSON: a number.
enum class State : int32_t {
  NoState = 0,           // nothing known (also: daemon unreachable)
  InUseOtherUser = 1,    // the daemon serves another Windows user
  NeedsLogin = 2,
  NeedsMachineAuth = 3,  // an administrator must approve this device
  Stopped = 4,           // logged in, disconnected
  Starting = 5,
  Running = 6,
};

// "NoState" ... "Running"; a number outside 0..6 reads "State(<n>)".
std::string StateName(State s);

// "%v" prints the name.
void FormatValue(base::Formatter& f, State s);
constexpr std::string_view FormatTypeName(const State*) { return "ipn.State"; }

}  // namespace orvane::ipn
