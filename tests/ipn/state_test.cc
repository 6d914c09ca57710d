/*
 * Checks that State prints by name with %v and as a number with %d, that StateName falls back to
 * State(n) for a value with no name, and pins the values of two watch mask constants.
 */
#include <gtest/gtest.h>

#include "base/format.h"
#include "ipn/state.h"
#include "ipn/watch_opt.h"

namespace orvane::ipn {
namespace {

TEST(StateTest, PrintsNamesAndNumbersOutsideTheTable) {
  EXPECT_EQ(base::Sprintf("%v", State::Stopped), "Stopped");
  EXPECT_EQ(base::Sprintf("%v %v", State::NoState, State::Running), "NoState Running");
  EXPECT_EQ(base::Sprintf("%d", State::NeedsMachineAuth), "3");
  EXPECT_EQ(StateName(State::InUseOtherUser), "InUseOtherUser");
  EXPECT_EQ(StateName(State{7}), "State(7)");
  EXPECT_EQ(kWatchMaskInitial, 14u);
  EXPECT_EQ(kWatchMaskWithEngine, 15u);
}

}  // namespace
}  // namespace orvane::ipn
