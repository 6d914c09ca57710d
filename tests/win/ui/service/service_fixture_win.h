// Helpers for the tests that run against Wine's Service Control Manager with
// the stand-in daemon (test_service_win.cc) installed as orvaned.exe.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/fake_clock.h"
#include "base/format.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::ui::service_test {

// Directory of the stand-in daemon (Windows path, no trailing separator).
std::string DaemonDir();

// What the SCM reports about a service's configuration.
struct ServiceConfig {
  DWORD type = 0;
  DWORD start_type = 0;
  DWORD error_control = 0;
  std::string binary_path;
  std::string display_name;
  std::string account;
  std::string load_order_group;
  std::string dependencies;
  std::string description;
  // Recovery settings; Wine 8 accepts them but cannot report them back
  // (QueryServiceConfig2 answers ERROR_INVALID_LEVEL), and then this is empty.
  struct FailureActions {
    DWORD reset_period = 0;
    std::string reboot_message;
    std::string command;
    std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
  };
  std::optional<FailureActions> failure;
};
base::Result<ServiceConfig> ReadConfig(std::wstring_view name);

// The raw current state of a service; 0 when it cannot be opened.
DWORD RawState(std::wstring_view name);
// Polls until the service reaches `state` (true) or 10 s pass. Only for
// waiting on another process, which offers nothing to wait on.
bool WaitForRawState(std::wstring_view name, DWORD state);
// Polls until the SCM no longer opens the service (true) or 10 s pass.
bool WaitUntilGone(std::wstring_view name);

// Sends a control; the error when the SCM refuses it.
base::Error Control(std::wstring_view name, DWORD control);

// Lines the stand-in daemon recorded under this service name.
std::vector<std::string> Events(std::wstring_view name);

// Collects log lines; each line also counts as a step for WaitForLines.
class LogLines {
 public:
  base::Logf Logf();
  std::vector<std::string> lines();
  // Waits until there are n lines or Finish was called; true for the lines.
  bool WaitForLines(size_t n);
  void Finish();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  bool finished_ = false;
};

// A FakeClock that also tells a test when a sleep begins, so the test can
// advance time exactly once per pause of the code under test.
class SleepCountingClock : public base::Clock {
 public:
  base::Time Now() override { return fake.Now(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return fake.SteadyNow(); }
  bool Sleep(const base::Context& ctx, base::Duration d) override;
  std::unique_ptr<base::Timer> AfterFunc(base::Duration d, std::function<void()> fn) override {
    return fake.AfterFunc(d, std::move(fn));
  }
  // Waits until n sleeps have begun (true) or Finish was called (false).
  // After true, the n-th sleeper is blocked in the fake clock.
  bool WaitForSleeps(size_t n);
  void Finish();

  base::FakeClock fake;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  size_t sleeps_ = 0;
  bool finished_ = false;
};

// Creates and removes the services "Orvane" and "Orvane IPN" around each
// test; holds each service's release event so tests can let a slow stand-in
// go on.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a demand-start service for the stand-in daemon with `options`
  // on its command line.
  void CreateStandIn(std::wstring_view name, std::wstring_view options);
  void Start(std::wstring_view name);
  // Lets a --slow-start or --slow-stop stand-in go on.
  void Release(std::wstring_view name);
  // Makes the next --slow-start or --exit-when-released wait again.
  void Hold(std::wstring_view name);

 private:
  void RemoveCompletely(std::wstring_view name);
  std::map<std::wstring, base::win::UniqueHandle> release_events_;
};

}  // namespace orvane::ui::service_test
