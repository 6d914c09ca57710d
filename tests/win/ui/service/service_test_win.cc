// Service control against Wine's real Service Control Manager, with the
// stand-in daemon of test_service_win.cc installed as orvaned.exe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/fake_clock.h"
#include "base/win/last_error.h"
#include "version/executable.h"
#include "win/ui/service/sc_handle.h"
#include "win/ui/service/service.h"
#include "win/ui/service/service_fixture_win.h"
#include "win/ui/service/service_install.h"
#include "win/ui/service/service_internal.h"
#include "support/poll_until.h"

namespace orvane::ui::service_test {
namespace {

using namespace std::chrono_literals;
using base::win::SystemMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace si = service_internal;

TEST_F(ServiceTest, AbsentServiceIsReportedAndRemovingItDoesNothing) {
  LogLines logs;
  EXPECT_EQ(getServiceState(logs.Logf()), "ServiceNotExist");

  // Uninstalling an absent service is expected to succeed with nothing to do.
  base::Error err = UninstallService();
  EXPECT_FALSE(err) << err.message();

  err = StartService();
  // The error keeps its OS code, so callers can test it with OsCode as well as read the prefixed
  // message.
  EXPECT_EQ(err.message(), "openServiceForReadExecute: " + SystemMessage(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(base::OsCode(err), ERROR_SERVICE_DOES_NOT_EXIST);

  // Sending the private control to a missing service returns false and logs exactly one line.
  EXPECT_FALSE(orvanedUninstallWinTun(logs.Logf()));
  EXPECT_THAT(logs.lines(),
              ElementsAre("OpenService failed: " + SystemMessage(ERROR_SERVICE_DOES_NOT_EXIST)));
}

TEST_F(ServiceTest, ServiceThatCannotBeOpenedIsAnErrorChecking) {
  LogLines logs;
  // An empty name is rejected by OpenService with ERROR_INVALID_NAME rather than "does not exist",
  // and that is reported as ServiceErrorChecking and logged.
  EXPECT_EQ(si::GetServiceStateOf(L"", logs.Logf()), "ServiceErrorChecking");
  EXPECT_THAT(logs.lines(), ElementsAre("error opening service: " + SystemMessage(ERROR_INVALID_NAME)));
}

TEST_F(ServiceTest, InstallCreatesTheServiceWithItsSettingsAndStartsIt) {
  LogLines logs;
  // Installs from the fixture's daemon directory with a real clock, so the back-off in the closing
  // uninstall really sleeps.
  base::Error err = si::InstallServiceFrom(DaemonDir(), base::RealClock(), logs.Logf());
  ASSERT_FALSE(err) << err.message();

  auto config = ReadConfig(L"Orvane");
  ASSERT_TRUE(config) << config.error().message();
  // The directory holds a blank: the command line must be quoted.
  EXPECT_EQ(config->binary_path, "\"" + DaemonDir() + "\\orvaned.exe\"");
  EXPECT_EQ(config->type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(config->start_type, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(config->error_control, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  EXPECT_EQ(config->display_name, "Orvane");
  EXPECT_EQ(config->account, "LocalSystem");
  EXPECT_EQ(config->load_order_group, "");
  EXPECT_EQ(config->dependencies, "");
  EXPECT_EQ(config->description, "Connects this computer to others on the Orvane network.");
  if (config->failure) {
    // The reset period is in seconds and the action delays in milliseconds, so the nine restarts
    // below wait from 1 s up to 64 s.
    EXPECT_EQ(config->failure->reset_period, 60u);
    EXPECT_EQ(config->failure->reboot_message, "");
    EXPECT_EQ(config->failure->command, "");
    using A = std::pair<SC_ACTION_TYPE, DWORD>;
    EXPECT_THAT(config->failure->actions,
                ElementsAre(A{SC_ACTION_RESTART, 1000}, A{SC_ACTION_RESTART, 2000},
                            A{SC_ACTION_RESTART, 4000}, A{SC_ACTION_RESTART, 9000},
                            A{SC_ACTION_RESTART, 16000}, A{SC_ACTION_RESTART, 25000},
                            A{SC_ACTION_RESTART, 36000}, A{SC_ACTION_RESTART, 49000},
                            A{SC_ACTION_RESTART, 64000}));
  } else {
    // Wine accepted the recovery actions (the install did not fail) but
    // cannot show them.
    RecordProperty("failure_actions", "not reported by this service manager");
  }

  EXPECT_EQ(getServiceState(logs.Logf()), "Running");
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start"));

  // The start call's own error is returned as it is.
  err = StartService();
  EXPECT_EQ(err.message(), SystemMessage(ERROR_SERVICE_ALREADY_RUNNING));
  EXPECT_EQ(base::OsCode(err), ERROR_SERVICE_ALREADY_RUNNING);

  ASSERT_FALSE(Control(L"Orvane", SERVICE_CONTROL_STOP));
  EXPECT_EQ(getServiceState(logs.Logf()), "Stopped");
  err = StartService();
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(getServiceState(logs.Logf()), "Running");

  // The uninstall stops the running service before deleting it, which gives the second stop event;
  // it logs only back-off lines while it waits for the deletion to take effect.
  err = si::UninstallServiceWith(base::RealClock(), logs.Logf());
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(getServiceState(logs.Logf()), "ServiceNotExist");
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "stop", "start", "stop"));
  for (const std::string& line : logs.lines()) {
    EXPECT_THAT(line, MatchesRegex("uninstall: \\[v1\\] backoff: \\d+ msec"));
  }
}

TEST_F(ServiceTest, InstallUsesTheDaemonBesideTheRunningProgramAndKeepsAFailedStart) {
  // No orvaned.exe sits beside the test program: the service is created,
  // its start fails, and it stays registered for the next install to remove.
  base::Error err = InstallService();
  // The service is created, but its start fails because the file is missing, and that OS error is
  // returned.
  EXPECT_EQ(base::OsCode(err), ERROR_FILE_NOT_FOUND) << err.message();
  auto exe = version::ExecutablePath();
  ASSERT_TRUE(exe);
  auto config = ReadConfig(L"Orvane");
  ASSERT_TRUE(config) << config.error().message();
  // Expected beside the running test program and unquoted, unlike the daemon-directory install.
  EXPECT_EQ(config->binary_path, exe->substr(0, exe->find_last_of('\\')) + "\\orvaned.exe");

  LogLines logs;
  EXPECT_EQ(getServiceState(logs.Logf()), "Stopped");
  err = UninstallService();
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(getServiceState(logs.Logf()), "ServiceNotExist");
  // Only getServiceState was given this logger, and neither call may log anything.
  EXPECT_THAT(logs.lines(), IsEmpty());
}

TEST_F(ServiceTest, InstallRemovesTheCurrentAndTheEarlierServiceFirst) {
  CreateStandIn(L"Orvane IPN", L"");
  CreateStandIn(L"Orvane", L"--old-install");
  Start(L"Orvane IPN");
  Start(L"Orvane");

  LogLines logs;
  base::Error err = si::InstallServiceFrom(DaemonDir(), base::RealClock(), logs.Logf());
  ASSERT_FALSE(err) << err.message();

  // The other name is removed, not reused, after being stopped.
  EXPECT_EQ(si::GetServiceStateOf(L"Orvane IPN", logs.Logf()), "ServiceNotExist");
  EXPECT_THAT(Events(L"Orvane IPN"), ElementsAre("start", "stop"));
  auto config = ReadConfig(L"Orvane");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->display_name, "Orvane");
  EXPECT_EQ(config->binary_path, "\"" + DaemonDir() + "\\orvaned.exe\"");
  EXPECT_EQ(config->start_type, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(getServiceState(logs.Logf()), "Running");
  // The old service was stopped, the new one started.
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "stop", "start"));
}

// Each step leaves the stand-in in one current state; the text follows it.
TEST_F(ServiceTest, StateTextFollowsTheCurrentState) {
  CreateStandIn(L"Orvane", L"--slow-stop");
  CreateStandIn(L"Orvane IPN", L"--slow-start");
  struct Step {
    const char* what;
    std::function<void()> act;
    std::wstring_view service;
    DWORD raw;
    std::string want;
  };
  const Step steps[] = {
      {"installed, never started", [] {}, L"Orvane", SERVICE_STOPPED, "Stopped"},
      {"running", [&] { Start(L"Orvane"); }, L"Orvane", SERVICE_RUNNING, "Running"},
      {"paused", [] { ASSERT_FALSE(Control(L"Orvane", SERVICE_CONTROL_PAUSE)); }, L"Orvane",
       SERVICE_PAUSED, "UnknownState:0x7"},
      {"continued", [] { ASSERT_FALSE(Control(L"Orvane", SERVICE_CONTROL_CONTINUE)); }, L"Orvane",
       SERVICE_RUNNING, "Running"},
      {"stop pending", [] { ASSERT_FALSE(Control(L"Orvane", SERVICE_CONTROL_STOP)); }, L"Orvane",
       SERVICE_STOP_PENDING, "Stopped"},
      {"start pending", [&] { Start(L"Orvane IPN"); }, L"Orvane IPN", SERVICE_START_PENDING,
       "Running"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // The raw state is asserted first, so a wrong text is not blamed on the mapping when the
    // service never reached the expected state, and later steps are skipped.
    ASSERT_EQ(RawState(step.service), step.raw);
    LogLines logs;
    EXPECT_EQ(si::GetServiceStateOf(step.service, logs.Logf()), step.want);
    // None of these states is an error, so nothing is logged.
    EXPECT_THAT(logs.lines(), IsEmpty());
  }
}

TEST_F(ServiceTest, RunningDaemonReceivesTheControlCode) {
  CreateStandIn(L"Orvane", L"");
  Start(L"Orvane");
  LogLines logs;
  // A running daemon gets control code 128 directly, with no start and no log lines.
  EXPECT_TRUE(orvanedUninstallWinTun(logs.Logf()));
  EXPECT_THAT(logs.lines(), IsEmpty());
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "control 128"));
}

TEST_F(ServiceTest, StoppedDaemonIsStartedAndThenReceivesTheControlCode) {
  CreateStandIn(L"Orvane", L"");
  LogLines logs;
  EXPECT_TRUE(orvanedUninstallWinTun(logs.Logf()));
  EXPECT_THAT(logs.lines(), IsEmpty());
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "control 128"));
}

// Runs fn on its own thread against a fake clock; finish() runs when fn
// returns. When a test stops early (a failed assertion), the destructor lets
// fake time run on until fn ends, so the thread never outlives the test.
template <typename T>
class Background {
 public:
  template <typename Fn, typename Finish>
  Background(SleepCountingClock& clock, Fn fn, Finish finish)
      : clock_(clock), thread_([this, fn = std::move(fn), finish = std::move(finish)] {
          // result_ is written only by the thread and read by Join after joining, and the join
          // orders the two.
          result_ = fn();
          finish();
          // Set after finish(), so the destructor stops advancing time only once the finish
          // callback has run.
          done_ = true;
        }) {}
  ~Background() {
    // On the normal path Join has already joined the thread, leaving nothing to do.
    if (!thread_.joinable()) return;
    // Bounded: the thread cannot be abandoned (join), so a task that never
    // ends stops the process with the reason.
    const auto deadline = std::chrono::steady_clock::now() + orvane::testing::kWaitLimit;
    while (!done_) {
      if (std::chrono::steady_clock::now() > deadline) orvane::testing::AbortStuck("the background task to end");
      // A minute of fake time at a step ends any sleep the task is blocked in, so a task that
      // waits on the clock keeps moving until it returns.
      clock_.fake.Advance(std::chrono::minutes(1));
      std::this_thread::yield();
    }
    thread_.join();
  }
  // Blocks until fn returns; the test must first drive the fake clock far enough, because nothing
  // here advances time.
  T Join() {
    thread_.join();
    return result_;
  }

 private:
  SleepCountingClock& clock_;
  // Default-constructed, so T needs a default constructor; it holds fn's value once the thread
  // ends.
  T result_{};
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

TEST_F(ServiceTest, StartingDaemonGetsTheControlCodeOnceItRuns) {
  CreateStandIn(L"Orvane", L"--slow-start");
  Start(L"Orvane");
  ASSERT_EQ(RawState(L"Orvane"), static_cast<DWORD>(SERVICE_START_PENDING));

  LogLines logs;
  SleepCountingClock clock;
  // Runs on its own thread because it sleeps on the fake clock; Finish is called when it returns,
  // so WaitForSleeps cannot wait forever.
  Background<bool> op(clock, [&] { return si::UninstallWinTunWith(logs.Logf(), clock); },
                      [&] { clock.Finish(); });
  // The first sleep means the control was refused while the service was pending and has not been
  // delivered yet.
  ASSERT_TRUE(clock.WaitForSleeps(1));
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start"));

  Release(L"Orvane");
  ASSERT_TRUE(WaitForRawState(L"Orvane", SERVICE_RUNNING));
  // Time moves only after the service runs, so the retry after the 5 s sleep finds it running and
  // delivers the code.
  clock.fake.Advance(5s);
  EXPECT_TRUE(op.Join());
  EXPECT_THAT(clock.fake.RequestedDurations(), ElementsAre(5s));
  EXPECT_THAT(logs.lines(), IsEmpty());
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "control 128"));
}

TEST_F(ServiceTest, DaemonStuckStartingIsGivenUpAfterTwelveWaits) {
  CreateStandIn(L"Orvane", L"--slow-start");
  Start(L"Orvane");

  LogLines logs;
  SleepCountingClock clock;
  Background<bool> op(clock, [&] { return si::UninstallWinTunWith(logs.Logf(), clock); },
                      [&] { clock.Finish(); });
  size_t sleeps = 0;
  // Each announced sleep gets exactly 5 s of fake time; the loop ends when the task returns and
  // Finish makes WaitForSleeps return false.
  while (clock.WaitForSleeps(sleeps + 1)) {
    ++sleeps;
    clock.fake.Advance(5s);
  }
  EXPECT_FALSE(op.Join());
  // 12 waits of 5 s each bound the wait for a start-pending daemon at 60 s of fake time.
  EXPECT_EQ(sleeps, 12u);
  EXPECT_THAT(logs.lines(),
              ElementsAre("Gave up issuing control code 128 to orvaned: " +
                          SystemMessage(ERROR_SERVICE_CANNOT_ACCEPT_CTRL) + " (after 12 waits)"));
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start"));
}

TEST_F(ServiceTest, DaemonThatCannotBeStartedIsGivenUp) {
  // Reports "stopped" before anything else: the SCM refuses the start.
  CreateStandIn(L"Orvane", L"--exit-at-once");
  LogLines logs;
  // The refused start ends the operation with one log line, whose reason text is matched loosely.
  EXPECT_FALSE(orvanedUninstallWinTun(logs.Logf()));
  EXPECT_THAT(logs.lines(), ElementsAre(MatchesRegex("Failed to start service \"Orvane\": .+")));
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start"));
}

TEST_F(ServiceTest, DaemonThatStopsBeforeRunningIsStartedTwiceThenGivenUp) {
  // Each start is accepted (start-pending), then the stand-in stops again
  // without running once the test lets it.
  CreateStandIn(L"Orvane", L"--exit-when-released");
  LogLines logs;
  SleepCountingClock clock;
  Background<bool> op(clock, [&] { return si::UninstallWinTunWith(logs.Logf(), clock); },
                      [&] { clock.Finish(); });
  for (size_t start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(clock.WaitForSleeps(start));  // start-pending: cannot accept the code
    Release(L"Orvane");
    ASSERT_TRUE(WaitForRawState(L"Orvane", SERVICE_STOPPED));
    // Hold comes before advancing time; otherwise the next start would find the event still set
    // and stop without a pending phase.
    Hold(L"Orvane");
    clock.fake.Advance(5s);
  }
  EXPECT_FALSE(op.Join());
  // After the second start also ends stopped, the operation gives up; exactly two starts were
  // recorded.
  EXPECT_THAT(logs.lines(), ElementsAre("Maximum start attempts 2 reached"));
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "start"));
}

TEST_F(ServiceTest, DaemonDyingOnTheControlCodeIsLoggedOnce) {
  // The SCM loses its line to the daemon: an error other than "not active"
  // or "cannot accept" ends the attempt.
  CreateStandIn(L"Orvane", L"--die-on-128");
  Start(L"Orvane");
  LogLines logs;
  EXPECT_FALSE(orvanedUninstallWinTun(logs.Logf()));
  // Ending the process inside the handler makes ControlService fail with ERROR_BROKEN_PIPE, which
  // is logged once with no retry.
  EXPECT_THAT(logs.lines(), ElementsAre("Error issuing control code 128 to orvaned: " +
                                        SystemMessage(ERROR_BROKEN_PIPE)));
  EXPECT_THAT(Events(L"Orvane"), ElementsAre("start", "control 128"));
}

// Delays logged by the removal's back-off, in milliseconds.
std::vector<int64_t> LoggedDelays(const std::vector<std::string>& lines) {
  std::vector<int64_t> delays;
  for (const std::string& line : lines) {
    int64_t ms = 0;
    // Each line must parse and must also print back exactly, which rejects extra text; a failing
    // line still adds its number, 0 when unparsed.
    EXPECT_EQ(std::sscanf(line.c_str(), "uninstall: [v1] backoff: %lld msec", &ms), 1) << line;
    EXPECT_EQ(line, base::Sprintf("uninstall: [v1] backoff: %d msec", ms));
    delays.push_back(ms);
  }
  return delays;
}

// A service handle held elsewhere keeps a deleted service known to the SCM.
UniqueScHandle HoldService(SC_HANDLE scm, std::wstring_view name) {
  // Only SERVICE_QUERY_STATUS access is needed; the open handle itself keeps the deleted service
  // registered until it is closed.
  return UniqueScHandle(::OpenServiceW(scm, std::wstring(name).c_str(), SERVICE_QUERY_STATUS));
}

TEST_F(ServiceTest, RemovalWaitsUntilTheServiceIsForgotten) {
  CreateStandIn(L"Orvane", L"");
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  UniqueScHandle held = HoldService(scm.get(), L"Orvane");
  ASSERT_TRUE(held.valid());

  LogLines backoff;
  SleepCountingClock clock;
  // uninstall gets the test's SCM handle and fake clock, and logs one back-off line per wait.
  Background<base::Error> op(clock, [&] { return si::uninstall(scm.get(), L"Orvane", clock, backoff.Logf()); },
                             [&] { backoff.Finish(); });
  for (size_t n = 1; n <= 3; ++n) {
    // Each round waits for the n-th back-off line, makes sure the task is blocked in its sleep and
    // then advances just past the logged delay; in the third round the held handle is closed
    // first, so the next check finds the service gone.
    ASSERT_TRUE(backoff.WaitForLines(n));
    if (!clock.fake.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the back-off sleep");
    if (n == 3) held.reset();
    clock.fake.Advance(LoggedDelays(backoff.lines()).back() * 1ms + 1ms);
  }
  base::Error err = op.Join();
  EXPECT_FALSE(err) << err.message();
  // Three waits and no fourth, so the check after the third sleep found the service gone.
  EXPECT_EQ(backoff.lines().size(), 3u);
  EXPECT_EQ(RawState(L"Orvane"), 0u);
}

TEST_F(ServiceTest, RemovalStopsWaitingAfterFifteenSeconds) {
  CreateStandIn(L"Orvane", L"");
  UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  UniqueScHandle held = HoldService(scm.get(), L"Orvane");
  ASSERT_TRUE(held.valid());

  LogLines backoff;
  SleepCountingClock clock;
  Background<base::Error> op(clock, [&] { return si::uninstall(scm.get(), L"Orvane", clock, backoff.Logf()); },
                             [&] { backoff.Finish(); });
  // waited sums all fake time given and last holds the final step, both including the extra
  // millisecond per round.
  base::Duration waited{}, last{};
  // Ends when the task returns and Finish makes WaitForLines return false.
  for (size_t n = 1; backoff.WaitForLines(n); ++n) {
    if (!clock.fake.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the back-off sleep");
    last = LoggedDelays(backoff.lines()).back() * 1ms + 1ms;
    waited += last;
    clock.fake.Advance(last);
  }
  base::Error err = op.Join();
  // Giving up the wait is not an error; uninstall still succeeds.
  EXPECT_FALSE(err) << err.message();
  // Kept checking until the 15 seconds had passed, and not after.
  EXPECT_GE(waited, 15s);
  EXPECT_LT(waited - last, 15s);
  // The held handle keeps the deleted service known, so its state is still found.
  EXPECT_NE(RawState(L"Orvane"), 0u);
  // Closing the last handle lets the SCM forget the service.
  held.reset();
  EXPECT_TRUE(WaitUntilGone(L"Orvane"));
}

}  // namespace
}  // namespace orvane::ui::service_test
