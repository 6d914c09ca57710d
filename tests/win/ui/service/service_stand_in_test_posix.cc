/*
 * Checks that off Windows the service state comes from ORVANE_TEST_SERVICE_STATE: unset, it
 * reports ServiceNotExist and StartService fails, while a set value is returned verbatim and
 * StartService succeeds, with nothing logged either way.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "win/ui/service/service.h"

namespace orvane::ui {
namespace {

base::Logf FailOnLog() {
  return [](const base::LogLine& line) { ADD_FAILURE() << "logged: " << line.text; };
}

TEST(ServiceStandInTest, StateAndStartFollowTheScriptedVariable) {
  ::unsetenv("ORVANE_TEST_SERVICE_STATE");
  EXPECT_EQ(getServiceState(FailOnLog()), "ServiceNotExist");
  base::Error err = StartService();
  EXPECT_EQ(err.message(), "service control is not available on this platform");

  ::setenv("ORVANE_TEST_SERVICE_STATE", "UnknownState:0x7", 1);
  EXPECT_EQ(getServiceState(FailOnLog()), "UnknownState:0x7");
  err = StartService();
  EXPECT_FALSE(err) << err.message();
  ::unsetenv("ORVANE_TEST_SERVICE_STATE");
}

}  // namespace
}  // namespace orvane::ui
