#include "app_fixture.h"

#include <shellapi.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "support/poll_until.h"
#include "win/ui/service/sc_handle.h"

namespace orvane::e2e::win32app {
namespace {

namespace json = boost::json;
using base::win::UniqueHandle;

// A control answer is a request log or a notification; far below this.
constexpr size_t kMaxReply = 64u << 20;

// Shared by NewPipeName and NewTestDir; fetch_add gives each call its own value even across
// threads, so with tag "finder" two calls in one process get names ending in "-finder-<pid>-0" and
// "-finder-<pid>-1".
std::atomic<int> g_counter{0};

using Deadline = std::chrono::steady_clock::time_point;

// Clamps to zero once the deadline has passed, so a wait begun late returns at once instead of a
// negative count being cast to a huge DWORD.
DWORD MillisecondsLeft(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// Overlapped, so that every read and write of the control pipe ends by the
// deadline even when the simulator never answers.
base::Result<UniqueHandle> OpenPipe(const std::string& name, std::chrono::milliseconds timeout) {
  const std::wstring wide = base::Utf8ToWide(name);
  UniqueHandle h;
  DWORD last = 0;
  // Retries the open until `timeout`; each failed attempt records its OS error so the final
  // message can say why the last open failed, for example that the pipe does not exist yet while
  // the simulator is still starting.
  auto opened = win32::PollUntil(timeout, base::Sprintf("the control pipe %s", name), [&] {
    // Share mode 0 with OPEN_EXISTING only connects to a pipe the simulator already serves; the
    // overlapped flag is what lets Transfer cancel an I/O that never completes.
    h.reset(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr));
    if (h) return true;
    last = ::GetLastError();
    // Every instance busy: wait for one rather than spinning.
    if (last == ERROR_PIPE_BUSY) ::WaitNamedPipeW(wide.c_str(), 100);
    return false;
  });
  // On timeout the poll's own message is kept and the last recorded OS error is attached.
  if (!opened) {
    return base::Fail(base::Errorf("e2e: %s (last error: %w)", opened.message(), base::win::ErrnoError(last)));
  }
  return h;
}

// One overlapped transfer on `h`, waited for until `deadline`: the bytes
// moved, or the error (ERROR_BROKEN_PIPE when the other end closed).
base::Result<DWORD> Transfer(HANDLE h, bool write, char* data, DWORD size, Deadline deadline, std::string_view what) {
  // A manual-reset event, unsignaled and private to this one transfer, so only this I/O's
  // completion can end the wait below.
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return base::Fail(base::Errorf("e2e: CreateEvent: %w", base::win::LastError()));
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  // With an overlapped handle the byte count is left null: TRUE means the I/O finished at once,
  // FALSE with ERROR_IO_PENDING means it is in flight, and either way the count comes from
  // GetOverlappedResult.
  BOOL done = write ? ::WriteFile(h, data, size, nullptr, &ov) : ::ReadFile(h, data, size, nullptr, &ov);
  if (!done && ::GetLastError() != ERROR_IO_PENDING) return base::Fail(base::win::ErrnoError(::GetLastError()));
  DWORD n = 0;
  // The OVERLAPPED and the buffer belong to the caller's frame, so after a timed-out or failed
  // wait the I/O is cancelled and then waited for with bWait TRUE; returning before that would let
  // the kernel write into memory that is gone.
  if (!done && ::WaitForSingleObject(event.get(), MillisecondsLeft(deadline)) != WAIT_OBJECT_0) {
    ::CancelIo(h);
    (void)::GetOverlappedResult(h, &ov, &n, TRUE);
    // Tagged kTimeout so a silent simulator can be told apart from a pipe error.
    return base::Fail(base::Error(base::Sprintf("e2e: the simulator's control pipe: no %s by the deadline", what),
                                  base::ErrorKind::kTimeout));
  }
  // Reached when the I/O finished at once or its event fired, so no further wait is needed; a
  // closed far end shows up here as ERROR_BROKEN_PIPE.
  if (!::GetOverlappedResult(h, &ov, &n, FALSE)) return base::Fail(base::win::ErrnoError(::GetLastError()));
  return n;
}

// One overlapped write may move fewer bytes than asked, so this loops; every piece shares the same
// deadline, which bounds the whole request rather than each piece.
base::Error WriteAll(HANDLE h, std::string data, Deadline deadline) {
  for (size_t at = 0; at < data.size();) {
    auto n = Transfer(h, true, data.data() + at, static_cast<DWORD>(data.size() - at), deadline, "room to write");
    if (!n) return base::Errorf("e2e: write to the control pipe: %w", n.error());
    at += *n;
  }
  return {};
}

// Reads until the simulator closes its end.
base::Result<std::string> ReadAll(HANDLE h, Deadline deadline) {
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto n = Transfer(h, false, buf.data(), static_cast<DWORD>(buf.size()), deadline, "answer");
    if (!n) {
      auto code = base::OsCode(n.error());
      // The answer's end is the simulator closing its end, so a broken or disconnected pipe
      // returns what was read so far; an empty result is then reported as malformed by Do.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED) return out;
      return base::Fail(base::Errorf("e2e: read the control pipe: %w", n.error()));
    }
    out.append(buf.data(), *n);
    // Checked after every append, so an answer that keeps growing is stopped just past 64 MiB.
    if (out.size() > kMaxReply) return base::Fail(base::Error("e2e: control answer too large"));
  }
}

// A query value as the control endpoint decodes it.
std::string QueryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == '*') {
      out += static_cast<char>(c);
    } else {
      out += base::Sprintf("%%%02X", static_cast<int>(c));
    }
  }
  return out;
}

// A JSON string literal, so an empty `contains` shows as "" in an error message instead of
// vanishing.
std::string Quote(std::string_view s) { return json::serialize(json::value(json::string(s))); }

}  // namespace

// The stored name is the control pipe, the API pipe with "-control" appended; pipe() returns that
// control name.
SimControl::SimControl(std::string api_pipe) : pipe_(std::move(api_pipe) + "-control") {}

base::Result<std::string> SimControl::Do(std::string_view method, std::string_view path, std::string_view body,
                                         std::chrono::milliseconds timeout) const {
  // One deadline for the whole exchange: OpenPipe also gets the full timeout, and whatever time
  // the open uses is taken from the write and read.
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  auto h = OpenPipe(pipe_, timeout);
  if (!h) return base::Fail(h.error());
  // Content-Length is always sent, 0 when the body is empty.
  std::string req = base::Sprintf("%s %s HTTP/1.0\r\nHost: sim\r\nContent-Length: %d\r\n\r\n", method, path, body.size());
  req.append(body);
  if (base::Error err = WriteAll(h->get(), std::move(req), deadline)) return base::Fail(err);
  auto reply = ReadAll(h->get(), deadline);
  if (!reply) return base::Fail(reply.error());
  size_t head_end = reply->find("\r\n\r\n");
  int status = 0;
  // The status is the three bytes after "HTTP/1.x ", offsets 9 to 11, so "HTTP/1.0 204 No Content"
  // gives 204; a shorter reply, another prefix or non-digits there leave it 0.
  if (reply->starts_with("HTTP/1.") && reply->size() >= 12) {
    std::from_chars(reply->data() + 9, reply->data() + 12, status);
  }
  if (head_end == std::string::npos || status == 0) {
    return base::Fail(base::Errorf("e2e: %s %s: malformed answer %q", method, path, *reply));
  }
  // The body is everything after the blank line; no Content-Length in the answer is consulted.
  std::string content = reply->substr(head_end + 4);
  // Any status outside 200 to 299 becomes an error carrying the status line, cut at the first
  // CRLF, and the body.
  if (status / 100 != 2) {
    return base::Fail(base::Errorf("e2e: %s %s: %s %s", method, path, reply->substr(0, reply->find("\r\n")), content));
  }
  return content;
}

base::Error SimControl::Notify(std::string_view notify_json) const {
  // The answer's body is dropped; only success or the error matters.
  auto r = Do("POST", "/sim/notify", notify_json);
  return r ? base::Error() : r.error();
}

base::Error SimControl::SetState(int state) const {
  auto r = Do("POST", "/sim/state", base::Sprintf("{\"State\": %d}", state));
  return r ? base::Error() : r.error();
}

// Entries that are not JSON objects are skipped, and a missing or mistyped field keeps its default
// (index 0, empty strings), so every object in the log yields one SimRequest.
base::Result<std::vector<SimRequest>> SimControl::Requests() const {
  auto body = Do("GET", "/sim/requests");
  if (!body) return base::Fail(body.error());
  json::error_code ec;
  json::value v = json::parse(*body, ec);
  if (ec || !v.is_array()) return base::Fail(base::Errorf("e2e: request log is not a JSON array: %q", *body));
  std::vector<SimRequest> out;
  for (const json::value& e : v.as_array()) {
    const json::object* o = e.if_object();
    if (!o) continue;
    SimRequest r;
    if (auto* i = o->if_contains("Index"); i && i->is_number()) r.index = static_cast<int>(i->to_number<int64_t>());
    if (auto* m = o->if_contains("Method"); m && m->is_string()) r.method = m->as_string();
    if (auto* t = o->if_contains("Target"); t && t->is_string()) r.target = t->as_string();
    out.push_back(std::move(r));
  }
  return out;
}

// The answer's body is returned as is, the bytes of request `index`.
base::Result<std::string> SimControl::Raw(int index) const { return Do("GET", base::Sprintf("/sim/requests/%d", index)); }

base::Result<std::string> SimControl::WaitForRequest(std::string_view method, std::string_view target,
                                                     std::string_view contains, size_t after,
                                                     std::chrono::milliseconds timeout) const {
  // The simulator waits on its own request log; the pipe's deadline leaves
  // it time to answer that it waited in vain.
  constexpr auto kAnswerMargin = std::chrono::seconds(10);
  // The literal "*" after the target asks the simulator for a prefix match, and after and
  // timeout_ms let it do the waiting; the pipe deadline is timeout plus 10 s, so with a 5 s
  // timeout the query says 5000 and the pipe waits 15 s.
  std::string path = base::Sprintf("/sim/wait?method=%s&target=%s*&after=%d&timeout_ms=%d", QueryEscape(method),
                                   QueryEscape(target), after, static_cast<int64_t>(timeout.count()));
  if (!contains.empty()) path += "&contains=" + QueryEscape(contains);
  auto found = Do("GET", path, {}, timeout + kAnswerMargin);
  // Any failure here, including a non-2xx answer from the simulator, is reported as kTimeout with
  // `contains` quoted.
  if (!found) {
    return base::Fail(base::Error(base::Sprintf("e2e: no %s %s containing %s reached the simulator: %v", method, target,
                                                Quote(contains), found.error()),
                                  base::ErrorKind::kTimeout));
  }
  json::error_code ec;
  json::value v = json::parse(*found, ec);
  // The answer must be a JSON object with a numeric Index; that index is then fetched through Raw
  // on a second control connection.
  const json::value* index = !ec && v.is_object() ? v.as_object().if_contains("Index") : nullptr;
  if (!index || !index->is_number()) return base::Fail(base::Errorf("e2e: malformed wait answer %q", *found));
  return Raw(static_cast<int>(index->to_number<int64_t>()));
}

std::string NewPipeName(std::string_view tag) {
  // E.g. tag "finder" in process 1234 with counter 0 gives \\.\pipe\orvane-e2e-finder-1234-0.
  return base::Sprintf(R"(\\.\pipe\orvane-e2e-%s-%d-%d)", tag, static_cast<int>(::GetCurrentProcessId()),
                       g_counter.fetch_add(1));
}

base::Result<std::wstring> NewTestDir(std::string_view tag) {
  wchar_t tmp[MAX_PATH + 1];
  // GetTempPathW returns the length without the terminator when the path fits, or the size it
  // needs when it does not, so n above MAX_PATH means the buffer was too small.
  DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp);
  if (n == 0 || n > MAX_PATH) return base::Fail(base::Errorf("e2e: GetTempPathW: %w", base::win::LastError()));
  // The temporary path ends in a backslash, so the directory name is appended with no separator.
  std::wstring dir = std::wstring(tmp, n) +
                     base::Utf8ToWide(base::Sprintf("orvane-e2e-%s-%d-%d", tag, static_cast<int>(::GetCurrentProcessId()),
                                                    g_counter.fetch_add(1)));
  // ERROR_ALREADY_EXISTS is accepted, so a directory of the same name is reused as it is.
  if (!::CreateDirectoryW(dir.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return base::Fail(base::Errorf("e2e: create %s: %w", base::WideToUtf8(dir), base::win::LastError()));
  }
  return dir;
}

base::Error WriteTextFile(const std::wstring& path, std::string_view content) {
  // CREATE_ALWAYS truncates any file already there; the loop below keeps writing until WriteFile
  // has taken every byte.
  UniqueHandle h(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return base::Errorf("e2e: create %s: %w", base::WideToUtf8(path), base::win::LastError());
  while (!content.empty()) {
    DWORD n = 0;
    if (!::WriteFile(h.get(), content.data(), static_cast<DWORD>(content.size()), &n, nullptr)) {
      return base::Errorf("e2e: write %s: %w", base::WideToUtf8(path), base::win::LastError());
    }
    content.remove_prefix(n);
  }
  return {};
}

std::wstring AppProgram() { return win32::BuildTreePath(L"bin\\orvane-ipn.exe"); }
std::wstring SimulatorProgram() { return win32::BuildTreePath(L"bin\\orvaned-sim.exe"); }

base::Result<std::unique_ptr<Process>> StartSimulator(const std::string& pipe, std::string_view scenario_json,
                                                      const std::wstring& dir) {
  // The simulator is the harness's, not the program under test: a start
  // that fails (Wine's process creation gives way now and then on a loaded
  // machine) is said to be the harness's and tried again, a few times.
  constexpr int kAttempts = 3;
  constexpr auto kPauseBeforeRetry = std::chrono::milliseconds(500);
  const std::wstring scenario = dir + L"\\scenario.json";
  // Written once before the loop; every attempt reads the same file.
  if (base::Error err = WriteTextFile(scenario, scenario_json)) return base::Fail(err);
  std::string failures;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // The pause comes only before the second and third attempts.
    if (attempt > 1) std::this_thread::sleep_for(kPauseBeforeRetry);
    ProcessOptions opts;
    opts.args = {L"--scenario", scenario, L"--socket", base::Utf8ToWide(pipe)};
    auto sim = Process::Start(SimulatorProgram(), std::move(opts));
    std::string failure;
    if (!sim) {
      failure = sim.error().message();
    } else if (auto status = SimControl(pipe).Do("GET", "/sim/status"); !status) {
      // Ready once the control endpoint answers (it opens after the local API).
      failure = base::Sprintf("it did not come up: %v; its output:\n%s", status.error(), (*sim)->Output());
    } else {
      return sim;
    }
    // Each failure is printed at once, so it shows even when a later attempt succeeds; it is also
    // collected for the final error.
    std::fprintf(stderr, "e2e harness: starting the daemon simulator failed (attempt %d of %d), a fault of the test "
                 "machine or harness, not of the program under test: %s\n", attempt, kAttempts, failure.c_str());
    failures += base::Sprintf("\n  attempt %d: %s", attempt, failure);
  }
  return base::Fail(base::Errorf("e2e harness: the daemon simulator did not start in %d attempts (the test machine's "
                                 "or harness's fault, not the program's):%s", kAttempts, failures));
}

ProcessOptions AppOptions(const std::string& pipe, const std::wstring& dir) {
  ProcessOptions opts;
  opts.env = {
      {L"ORVANE_SOCKET", base::Utf8ToWide(pipe)},
      {L"OV_LOGS_DIR", dir},
      {L"OV_NO_LOGS_NO_SUPPORT", L"true"},
      {L"OV_UPDATE_FEED_URL", L"http://127.0.0.1:9"},
      {L"OV_LOG_TARGET", L""},
  };
  return opts;
}

bool ServiceExists(const wchar_t* name) {
  // Any failure to open the Service Control Manager reports the service as absent.
  ui::UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!scm) return false;
  return static_cast<bool>(ui::UniqueScHandle(::OpenServiceW(scm.get(), name, SERVICE_QUERY_STATUS)));
}

base::Result<AppTestPlace> PrepareAppTest(std::string_view tag) {
  // Checked before anything is made, so a refused test leaves no directory behind.
  if (ServiceExists(L"Orvane")) {
    return base::Fail(base::Error("a service \"Orvane\" is installed in this Wine prefix; these tests need it absent "
                                  "(RESOURCE_LOCK wine_scm)"));
  }
  AppTestPlace place;
  auto dir = NewTestDir(tag);
  if (!dir) return base::Fail(dir.error());
  place.dir = std::move(*dir);
  place.pipe = NewPipeName(tag);
  auto tray = win32::StandInTray::Start();
  if (!tray) return base::Fail(tray.error());
  place.tray = std::move(*tray);
  return place;
}

base::Result<win32::ShellIcon> WaitForAppIcon(win32::StandInTray& tray, const Process& app,
                                            std::string_view tool_tip) {
  // All three must hold together, so an icon that is hidden, on another version or showing a
  // different tip does not satisfy the wait.
  auto icon = tray.WaitForIcon(app.pid(), [&](const win32::ShellIcon& i) {
    return i.version == NOTIFYICON_VERSION_4 && !i.hidden && i.tool_tip == tool_tip;
  });
  // The program's output is appended, since a missing icon often means the program failed to
  // start.
  if (!icon) return std::unexpected(base::Error(icon.error().message() + "\nprogram output:\n" + app.Output()));
  return *icon;
}

base::Result<std::vector<win32::MenuItem>> OpenMenuWhen(
    const win32::StandInTray& tray, const win32::ShellIcon& icon, DWORD pid, std::string_view what,
    const std::function<bool(const std::vector<win32::MenuItem>&)>& ready) {
  std::vector<win32::MenuItem> items;
  base::Error failed;
  // Each round first closes any menu the program has open, so the menu read is the one this click
  // opened; a click, wait or read error ends the poll at once by returning true, and `items` keeps
  // the last menu read for the timeout message.
  auto opened = testing::PollUntil(kDefaultTimeout, what, [&] {
    (void)win32::CloseMenus(pid);
    if ((failed = tray.RightClick(icon))) return true;
    auto window = win32::WaitForPopupMenu(pid);
    if (!window) {
      failed = window.error();
      return true;
    }
    auto read = win32::ReadPopupMenu(*window);
    if (!read) {
      failed = read.error();
      return true;
    }
    items = std::move(*read);
    return ready(items);
  });
  // Checked first because an error also ends the poll with success.
  if (failed) return std::unexpected(failed);
  if (!opened) return std::unexpected(base::Error(std::string(opened.message()) + "\n" + win32::DescribeMenu(items)));
  return items;
}

}  // namespace orvane::e2e::win32app
