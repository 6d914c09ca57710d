#include "app_fixture.h"

#include <atomic>
#include <charconv>

#include <boost/json.hpp>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "base/win/scoped_handle.h"
#include "win/ui/service/sc_handle.h"

namespace orvane::e2e::win32app {
namespace {

namespace json = boost::json;
using base::win::UniqueHandle;

// A control answer is a request log or a notification; far below this.
constexpr size_t kMaxReply = 64u << 20;

std::atomic<int> g_counter{0};

base::Result<UniqueHandle> OpenPipe(const std::string& name, std::chrono::milliseconds timeout) {
  const std::wstring wide = base::Utf8ToWide(name);
  UniqueHandle h;
  DWORD last = 0;
  bool ok = win32::PollUntil(timeout, [&] {
    h.reset(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (h) return true;
    last = ::GetLastError();
    // Every instance busy: wait for one rather than spinning.
    if (last == ERROR_PIPE_BUSY) ::WaitNamedPipeW(wide.c_str(), 100);
    return false;
  });
  if (!ok) return base::Fail(base::Errorf("e2e: open %s: %w", name, base::win::ErrnoError(last)));
  return h;
}

base::Error WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr)) {
      return base::Errorf("e2e: write to the control pipe: %w", base::win::LastError());
    }
    data.remove_prefix(n);
  }
  return {};
}

// Reads until the simulator closes its end.
base::Result<std::string> ReadAll(HANDLE h) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD err = ::GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED) return out;
      return base::Fail(base::Errorf("e2e: read the control pipe: %w", base::win::ErrnoError(err)));
    }
    out.append(buf, n);
    if (out.size() > kMaxReply) return base::Fail(base::Error("e2e: control answer too large"));
  }
}

std::string Quote(std::string_view s) { return json::serialize(json::value(json::string(s))); }

}  // namespace

SimControl::SimControl(std::string api_pipe) : pipe_(std::move(api_pipe) + "-control") {}

base::Result<std::string> SimControl::Do(std::string_view method, std::string_view path, std::string_view body,
                                         std::chrono::milliseconds timeout) const {
  auto h = OpenPipe(pipe_, timeout);
  if (!h) return base::Fail(h.error());
  std::string req = base::Sprintf("%s %s HTTP/1.0\r\nHost: sim\r\nContent-Length: %d\r\n\r\n", method, path, body.size());
  req.append(body);
  if (base::Error err = WriteAll(h->get(), req)) return base::Fail(err);
  auto reply = ReadAll(h->get());
  if (!reply) return base::Fail(reply.error());
  size_t head_end = reply->find("\r\n\r\n");
  int status = 0;
  if (reply->starts_with("HTTP/1.") && reply->size() >= 12) {
    std::from_chars(reply->data() + 9, reply->data() + 12, status);
  }
  if (head_end == std::string::npos || status == 0) {
    return base::Fail(base::Errorf("e2e: %s %s: malformed answer %q", method, path, *reply));
  }
  std::string content = reply->substr(head_end + 4);
  if (status / 100 != 2) {
    return base::Fail(base::Errorf("e2e: %s %s: %s %s", method, path, reply->substr(0, reply->find("\r\n")), content));
  }
  return content;
}

base::Error SimControl::Notify(std::string_view notify_json) const {
  auto r = Do("POST", "/sim/notify", notify_json);
  return r ? base::Error() : r.error();
}

base::Error SimControl::SetState(int state) const {
  auto r = Do("POST", "/sim/state", base::Sprintf("{\"State\": %d}", state));
  return r ? base::Error() : r.error();
}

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

base::Result<std::string> SimControl::Raw(int index) const { return Do("GET", base::Sprintf("/sim/requests/%d", index)); }

base::Result<std::string> SimControl::WaitForRequest(std::string_view method, std::string_view target,
                                                     std::string_view contains, size_t after,
                                                     std::chrono::milliseconds timeout) const {
  std::string found;
  base::Error last;
  size_t checked = after;  // requests before this index need no second look
  bool ok = win32::PollUntil(timeout, [&] {
    auto reqs = Requests();
    if (!reqs) {
      last = reqs.error();
      return false;
    }
    for (size_t i = checked; i < reqs->size(); ++i) {
      const SimRequest& r = (*reqs)[i];
      checked = i + 1;
      if (r.method != method || !r.target.starts_with(target)) continue;
      auto raw = Raw(r.index);
      if (!raw) {
        last = raw.error();
        checked = i;
        return false;
      }
      if (contains.empty() || raw->find(contains) != std::string::npos) {
        found = std::move(*raw);
        return true;
      }
    }
    return false;
  });
  if (ok) return found;
  std::string seen;
  if (auto reqs = Requests()) {
    for (const SimRequest& r : *reqs) seen += base::Sprintf("\n  %s %s", r.method, r.target);
  }
  return base::Fail(base::Error(base::Sprintf("e2e: no %s %s containing %s reached the simulator (%v); requests:%s",
                                              method, target, Quote(contains), last, seen),
                                base::ErrorKind::kTimeout));
}

std::string NewPipeName(std::string_view tag) {
  return base::Sprintf(R"(\\.\pipe\orvane-e2e-%s-%d-%d)", tag, static_cast<int>(::GetCurrentProcessId()),
                       g_counter.fetch_add(1));
}

base::Result<std::wstring> NewTestDir(std::string_view tag) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp);
  if (n == 0 || n > MAX_PATH) return base::Fail(base::Errorf("e2e: GetTempPathW: %w", base::win::LastError()));
  std::wstring dir = std::wstring(tmp, n) +
                     base::Utf8ToWide(base::Sprintf("orvane-e2e-%s-%d-%d", tag, static_cast<int>(::GetCurrentProcessId()),
                                                    g_counter.fetch_add(1)));
  if (!::CreateDirectoryW(dir.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return base::Fail(base::Errorf("e2e: create %s: %w", base::WideToUtf8(dir), base::win::LastError()));
  }
  return dir;
}

base::Error WriteTextFile(const std::wstring& path, std::string_view content) {
  UniqueHandle h(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return base::Errorf("e2e: create %s: %w", base::WideToUtf8(path), base::win::LastError());
  return WriteAll(h.get(), content);
}

std::wstring AppProgram() { return win32::BuildTreePath(L"bin\\orvane-ipn.exe"); }
std::wstring SimulatorProgram() { return win32::BuildTreePath(L"bin\\orvaned-sim.exe"); }

base::Result<std::unique_ptr<Process>> StartSimulator(const std::string& pipe, std::string_view scenario_json,
                                                      const std::wstring& dir) {
  const std::wstring scenario = dir + L"\\scenario.json";
  if (base::Error err = WriteTextFile(scenario, scenario_json)) return base::Fail(err);
  ProcessOptions opts;
  opts.args = {L"--scenario", scenario, L"--socket", base::Utf8ToWide(pipe)};
  auto sim = Process::Start(SimulatorProgram(), std::move(opts));
  if (!sim) return base::Fail(sim.error());
  // Ready once the control endpoint answers (it opens after the local API).
  auto status = SimControl(pipe).Do("GET", "/sim/status");
  if (!status) {
    return base::Fail(base::Errorf("e2e: the simulator did not come up: %v; its output:\n%s", status.error(),
                                   (*sim)->Output()));
  }
  return sim;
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
  ui::UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!scm) return false;
  return static_cast<bool>(ui::UniqueScHandle(::OpenServiceW(scm.get(), name, SERVICE_QUERY_STATUS)));
}

}  // namespace orvane::e2e::win32app
