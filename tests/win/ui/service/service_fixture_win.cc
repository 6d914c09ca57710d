#include "win/ui/service/service_fixture_win.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/utf.h"
#include "base/win/last_error.h"
#include "version/executable.h"
#include "win/ui/service/command_line.h"
#include "win/ui/service/sc_handle.h"
#include "base/format.h"
#include "support/poll_until.h"

namespace orvane::ui::service_test {
namespace {

using namespace std::chrono_literals;

// The two service names that SetUp and TearDown clear around every ServiceTest.
constexpr std::wstring_view kNames[] = {L"Orvane", L"Orvane IPN"};
// Upper bound for every Poll here, so WaitForRawState and WaitUntilGone give up after ten seconds.
constexpr auto kPollLimit = 10s;

// Each call opens a fresh SCM handle with full access, which the UniqueScHandle closes when it
// goes out of scope; callers keep it as a local for as long as they use service handles opened
// from it.
UniqueScHandle Scm() { return UniqueScHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

// Yields an invalid handle when the service does not exist or cannot be opened; callers test it
// and read the last error right away.
UniqueScHandle Open(SC_HANDLE scm, std::wstring_view name) {
  return UniqueScHandle(::OpenServiceW(scm, std::wstring(name).c_str(), SERVICE_ALL_ACCESS));
}

std::string EventsPath(std::wstring_view name) {
  return DaemonDir() + "\\" + base::WideToUtf8(name) + ".events";
}

template <typename Pred>
bool Poll(Pred done) {
  // PollUntil's result is reduced to a bool; the string names what is being awaited.
  return static_cast<bool>(testing::PollUntil(kPollLimit, "a service state", done));
}

// Null pointers in SCM structures become an empty string, so unset fields compare equal to "".
std::string Text(const wchar_t* s) { return s ? base::WideToUtf8(s) : std::string(); }

// A double-null-terminated list as "a;b".
std::string MultiText(const wchar_t* s) {
  std::string out;
  // Each entry ends at its own null, so stepping past it lands on the next entry, and the empty
  // entry formed by the final null ends the loop; e.g. L"Tcpip\0Dhcp\0\0" gives "Tcpip;Dhcp", and
  // a null or empty list gives "".
  for (; s && *s; s += std::wcslen(s) + 1) {
    if (!out.empty()) out += ";";
    out += base::WideToUtf8(s);
  }
  return out;
}

}  // namespace

// Returns a descriptive text instead of failing when the executable path is unknown, so paths
// built from it simply name no real file.
std::string DaemonDir() {
  auto exe = version::ExecutablePath();
  if (!exe) return "<no executable path>";
  return exe->substr(0, exe->find_last_of('\\')) + "\\ui service daemon";
}

base::Result<ServiceConfig> ReadConfig(std::wstring_view name) {
  UniqueScHandle scm = Scm();
  UniqueScHandle svc = Open(scm.get(), name);
  if (!svc) return base::Fail(base::win::LastError());

  ServiceConfig c;
  DWORD needed = 0;
  ::QueryServiceConfigW(svc.get(), nullptr, 0, &needed);
  // The first call only reports the required size in `needed` because its buffer is empty; the
  // buffer is then sized to that, and the second call must succeed.
  std::vector<BYTE> buf(needed);
  // The strings this structure points to lie inside buf after the fixed part, so they are valid
  // only while buf lives; they are copied into std::string below.
  auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
  if (!::QueryServiceConfigW(svc.get(), q, needed, &needed)) return base::Fail(base::win::LastError());
  c.type = q->dwServiceType;
  c.start_type = q->dwStartType;
  c.error_control = q->dwErrorControl;
  c.binary_path = Text(q->lpBinaryPathName);
  c.display_name = Text(q->lpDisplayName);
  c.account = Text(q->lpServiceStartName);
  c.load_order_group = Text(q->lpLoadOrderGroup);
  c.dependencies = MultiText(q->lpDependencies);

  // Uses the same two-call sizing for QueryServiceConfig2W; the buffer is never smaller than 64
  // bytes, even when the size query leaves n at 0.
  auto config2 = [&](DWORD level) -> base::Result<std::vector<BYTE>> {
    DWORD n = 0;
    ::QueryServiceConfig2W(svc.get(), level, nullptr, 0, &n);
    std::vector<BYTE> b(std::max<DWORD>(n, 64));
    if (!::QueryServiceConfig2W(svc.get(), level, b.data(), static_cast<DWORD>(b.size()), &n)) {
      return base::Fail(base::win::LastError());
    }
    return b;
  };
  auto desc = config2(SERVICE_CONFIG_DESCRIPTION);
  if (!desc) return base::Fail(base::Errorf("description: %w", desc.error()));
  c.description = Text(reinterpret_cast<SERVICE_DESCRIPTIONW*>(desc->data())->lpDescription);
  auto fa = config2(SERVICE_CONFIG_FAILURE_ACTIONS);
  // A manager that does not support this level ends the read here with `failure` left unset
  // instead of failing; any other error is returned with context.
  if (!fa && base::OsCode(fa.error()) == ERROR_INVALID_LEVEL) return c;
  if (!fa) return base::Fail(base::Errorf("failure actions: %w", fa.error()));
  auto* f = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(fa->data());
  // Only reached when the level was read, so a set `failure` means the manager reported recovery
  // settings, possibly with zero actions.
  ServiceConfig::FailureActions& out = c.failure.emplace();
  out.reset_period = f->dwResetPeriod;
  out.reboot_message = Text(f->lpRebootMsg);
  out.command = Text(f->lpCommand);
  // Each SC_ACTION becomes a (type, delay in milliseconds) pair, in the order the manager lists
  // them.
  for (DWORD i = 0; i < f->cActions; ++i) {
    out.actions.emplace_back(f->lpsaActions[i].Type, f->lpsaActions[i].Delay);
  }
  return c;
}

DWORD RawState(std::wstring_view name) {
  UniqueScHandle scm = Scm();
  UniqueScHandle svc = Open(scm.get(), name);
  SERVICE_STATUS status{};
  // 0 is not a valid service state, so it stands for "cannot open or query", which includes a
  // deleted service; SetUp relies on this to detect leftovers.
  if (!svc || !::QueryServiceStatus(svc.get(), &status)) return 0;
  return status.dwCurrentState;
}

bool WaitForRawState(std::wstring_view name, DWORD state) {
  // Calls RawState again on each check, opening a fresh SCM handle each time, until the state
  // matches or kPollLimit runs out.
  return Poll([&] { return RawState(name) == state; });
}

bool WaitUntilGone(std::wstring_view name) {
  UniqueScHandle scm = Scm();
  // One SCM handle serves all checks; the service counts as gone only once opening it fails, which
  // does not happen while any handle to the deleted service is still open.
  return Poll([&] { return !Open(scm.get(), name).valid(); });
}

base::Error Control(std::wstring_view name, DWORD control) {
  UniqueScHandle scm = Scm();
  UniqueScHandle svc = Open(scm.get(), name);
  if (!svc) return base::win::LastError();
  SERVICE_STATUS status{};
  // Returns an empty Error on success; the status the SCM fills in is discarded.
  if (!::ControlService(svc.get(), control, &status)) return base::win::LastError();
  return {};
}

std::vector<std::string> Events(std::wstring_view name) {
  // A missing file leaves the stream failed, so the result is an empty list rather than an error.
  std::ifstream in(std::filesystem::path(base::Utf8ToWide(EventsPath(name))));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

base::Logf LogLines::Logf() {
  // The returned logger captures this, so the LogLines must outlive every use of it; each line
  // wakes any waiter in WaitForLines.
  return [this](const base::LogLine& line) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line.text);
    cv_.notify_all();
  };
}

std::vector<std::string> LogLines::lines() {
  std::lock_guard lock(mu_);
  // Returns a copy taken under the lock, so a caller can inspect it while a background thread
  // keeps logging.
  return lines_;
}

bool LogLines::WaitForLines(size_t n) {
  std::unique_lock lock(mu_);
  // Waits at most kWaitLimit, and running out aborts the process with a description instead of
  // returning; false therefore only means Finish came before n lines.
  if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return lines_.size() >= n || finished_; })) orvane::testing::AbortStuck(base::Sprintf("%d log lines", n));
  return lines_.size() >= n;
}

// Marks that no more lines will come and wakes waiters, so WaitForLines returns false instead of
// waiting out its limit.
void LogLines::Finish() {
  std::lock_guard lock(mu_);
  finished_ = true;
  cv_.notify_all();
}

bool SleepCountingClock::Sleep(const base::Context& ctx, base::Duration d) {
  {
    std::lock_guard lock(mu_);
    // The count rises and waiters wake before the fake sleep begins, so a waiter can see the sleep
    // announced while the sleeper is not yet blocked; WaitForSleeps closes that gap.
    ++sleeps_;
    cv_.notify_all();
  }
  return fake.Sleep(ctx, d);
}

bool SleepCountingClock::WaitForSleeps(size_t n) {
  {
    std::unique_lock lock(mu_);
    // Bounded like WaitForLines: a timeout aborts, and Finish without n sleeps returns false.
    if (!cv_.wait_for(lock, orvane::testing::kWaitLimit, [&] { return sleeps_ >= n || finished_; })) orvane::testing::AbortStuck(base::Sprintf("%d sleeps", n));
    if (sleeps_ < n) return false;
  }
  // Announced just before it blocks: wait until the fake clock holds it.
  if (!fake.BlockUntilWaiters(1)) orvane::testing::AbortStuck("the announced sleep to reach the clock");
  return true;
}

// Called when the background task returns, so a test looping on WaitForSleeps stops once no
// further sleep can come.
void SleepCountingClock::Finish() {
  std::lock_guard lock(mu_);
  finished_ = true;
  cv_.notify_all();
}

void ServiceTest::SetUp() {
  for (auto name : kNames) {
    release_events_[std::wstring(name)] = base::win::UniqueHandle(::CreateEventW(
        nullptr, TRUE, FALSE, (L"Global\\OrvaneTestServiceRelease-" + std::wstring(name)).c_str()));
    // A run that crashed may have left a service behind.
    RemoveCompletely(name);
    ASSERT_EQ(RawState(name), 0u) << "service left over: " << base::WideToUtf8(name);
    ::ResetEvent(release_events_[std::wstring(name)].get());
  }
}

void ServiceTest::TearDown() {
  for (auto name : kNames) RemoveCompletely(name);
  release_events_.clear();
}

void ServiceTest::CreateStandIn(std::wstring_view name, std::wstring_view options) {
  std::wstring command =
      base::Utf8ToWide(QuoteCommandLineArg(DaemonDir() + "\\orvaned.exe")) + L" " + std::wstring(options);
  UniqueScHandle scm = Scm();
  // Display names must be unique too.
  const std::wstring display = std::wstring(name) + L" (stand-in)";
  UniqueScHandle svc(::CreateServiceW(scm.get(), std::wstring(name).c_str(), display.c_str(),
                                      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                      SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                      nullptr, nullptr, nullptr, nullptr, nullptr));
  // ASSERT only returns from this helper; the calling test goes on unless it checks for fatal
  // failures.
  ASSERT_TRUE(svc.valid()) << base::win::LastError().message();
}

void ServiceTest::Start(std::wstring_view name) {
  UniqueScHandle scm = Scm();
  UniqueScHandle svc = Open(scm.get(), name);
  ASSERT_TRUE(svc.valid()) << base::win::LastError().message();
  // Returns once the SCM has accepted the start; the service may still be start-pending, as with
  // --slow-start.
  ASSERT_TRUE(::StartServiceW(svc.get(), 0, nullptr)) << base::win::LastError().message();
}

void ServiceTest::Release(std::wstring_view name) {
  ::SetEvent(release_events_[std::wstring(name)].get());
}

void ServiceTest::Hold(std::wstring_view name) {
  ::ResetEvent(release_events_[std::wstring(name)].get());
}

void ServiceTest::RemoveCompletely(std::wstring_view name) {
  UniqueScHandle scm = Scm();
  if (UniqueScHandle svc = Open(scm.get(), name)) {
    Release(name);
    SERVICE_STATUS status{};
    // A stand-in held in its start takes no stop until the release reaches
    // it and it runs; deleting it before that would leave it running, and
    // never gone.
    if (::QueryServiceStatus(svc.get(), &status) && status.dwCurrentState == SERVICE_START_PENDING) {
      (void)Poll([&] { return RawState(name) != SERVICE_START_PENDING; });
    }
    // A stand-in whose process died cannot take the stop; it is deleted all
    // the same.
    if (::QueryServiceStatus(svc.get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
        ::ControlService(svc.get(), SERVICE_CONTROL_STOP, &status)) {
      // Reached only when the stop was accepted; a refused stop goes straight to deletion.
      EXPECT_TRUE(WaitForRawState(name, SERVICE_STOPPED)) << "cannot stop " << base::WideToUtf8(name);
    }
    ::DeleteService(svc.get());
  }
  // Checked even when no service was found, so a service already deleted but still held open is
  // waited out.
  EXPECT_TRUE(WaitUntilGone(name)) << "cannot delete " << base::WideToUtf8(name);
  std::error_code ignored;
  // Deletes the events file so the next test's Events starts empty; the error_code absorbs the
  // missing-file case.
  std::filesystem::remove(std::filesystem::path(base::Utf8ToWide(EventsPath(name))), ignored);
}

}  // namespace orvane::ui::service_test
