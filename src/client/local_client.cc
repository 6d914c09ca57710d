/*
 * Implements LocalClient, the HTTP client of the daemon's local API. Every request URL comes from
 * LocalApiUrl and passes through DoLocalRequest, which adds the capability header and sends on the
 * lazily built HTTP client; that client's dialer maps the fixed host onto the daemon pipe.
 * DoNiceRequest turns a 403 into AccessDeniedError. Send reads and closes the whole body and
 * checks for one expected status, preferring the daemon's {"Error"} message. Most typed calls wrap
 * Send and decode JSON through DecodeResult, while GetWaitingFile and WatchIPNBus hand the open
 * body to the caller.
 */
#include "client/local_client.h"

#include <boost/json.hpp>

#include <condition_variable>

#include "base/format.h"
#include "base/strings.h"
#include "client/ipn_bus_watcher.h"
#include "net/url/url.h"
#include "safesocket/safesocket.h"
#include "types/jsoncodec/decode.h"

namespace orvane::client {
namespace {

// The daemon's message in an error body {"Error": "..."}, or "".
std::string ErrorMember(std::string_view body) {
  // Every failure gives "": the body is not JSON, is not an object, has no Error member, or that
  // member is not a string. For example {"Error":"denied"} gives "denied", while {"Error":5} gives
  // "".
  std::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  if (ec || !v.is_object()) return {};
  const auto* e = v.as_object().if_contains("Error");
  if (!e || !e->is_string()) return {};
  return std::string(e->as_string());
}

template <class T>
base::Result<T> DecodeResult(std::string_view body) {
  T out{};
  if (base::Error err = jsoncodec::Unmarshal(body, out)) {
    // The error names the target type, so callers can tell which of the decoded results was
    // malformed.
    return base::Fail(base::Errorf("failed to unmarshal JSON into %s: %w", jsoncodec::TypeName(jsoncodec::TypeOf<T>()), err));
  }
  return out;
}

// The body of a recording bug report: sends nothing and ends when the
// signal fires or the request's context ends.
class UntilDoneReader final : public net::http::Reader {
 public:
  explicit UntilDoneReader(base::Context signal) : signal_(std::move(signal)) {}
  // The buffer is never filled, so no bytes are ever sent. Read blocks until either the signal
  // context or the request's context ends, then reports end of stream, which closes the request
  // body.
  base::Result<size_t> Read(const base::Context& ctx, std::span<char>) override {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    auto wake = [&] {
      // Setting done under mu means a wake that fires before the wait begins is not lost, because
      // the wait's predicate already sees done as true.
      std::lock_guard lock(mu);
      done = true;
      cv.notify_all();
    };
    // The registrations are held in locals for as long as the wait lasts; either context ending
    // wakes the reader.
    auto r1 = signal_.OnDone(wake);
    auto r2 = ctx.OnDone(wake);
    std::unique_lock lock(mu);
    // The predicate also guards against spurious wakeups.
    cv.wait(lock, [&] { return done; });
    return base::Fail(base::EofError());
  }

 private:
  base::Context signal_;
};

}  // namespace

std::string LocalApiUrl(std::string_view path) { return base::Sprintf("http://%s%s", kLocalApiHost, path); }

LocalClient::LocalClient() = default;
LocalClient::~LocalClient() = default;

net::http::Client& LocalClient::HttpClient() {
  // Only the first call builds the client, so Dial, clock and processes are read only once;
  // changing them afterwards has no effect.
  std::call_once(once_, [this] {
    net::http::ClientOptions opts;
    // When Dial is empty, the built-in pipe dialer is used. It captures this, which holds because
    // http_ is owned by this object.
    opts.dial = Dial ? Dial : [this](const base::Context& ctx, std::string_view network, std::string_view address) {
      return DialPipe(ctx, network, address);
    };
    // No limits of its own: callers bound every request with their context,
    // and the notification stream lives as long as its watcher.
    opts.idle_conn_timeout = base::Duration(0);
    opts.clock = clock;
    http_ = std::make_unique<net::http::Client>(std::move(opts));
  });
  return *http_;
}

base::Result<net::ConnPtr> LocalClient::DialPipe(const base::Context& ctx, std::string_view,
                                                 std::string_view address) {
  // The URL carries no port, so the HTTP client dials "local-orvaned.sock:80". Any other address
  // is refused, so a request aimed at another host fails at dial time.
  if (address != base::Sprintf("%s:80", kLocalApiHost)) {
    return base::Fail(base::Errorf("unexpected URL address %q", address));
  }
  return safesocket::Connect(ctx, safesocket::ConnectOptions{Socket, clock, processes});
}

base::Result<net::http::Response> LocalClient::DoLocalRequest(const base::Context& ctx, net::http::Request req) {
  // Set rather than added, so a capability header supplied by the caller is replaced.
  req.header.Set(kCapabilityHeader, kCapabilityVersion);
  return HttpClient().Do(ctx, std::move(req));
}

base::Result<net::http::Response> LocalClient::DoNiceRequest(const base::Context& ctx, net::http::Request req) {
  auto res = DoLocalRequest(ctx, std::move(req));
  // Transport failures and every status except 403 pass through unchanged.
  if (!res || res->status_code != 403) return res;
  auto body = net::http::ReadAll(ctx, *res->body);
  res->body->Close();
  // A failed body read is treated as an empty body rather than reported.
  const std::string all = body ? *body : std::string();
  std::string message = ErrorMember(all);
  // Without an Error member, the trimmed raw body is used instead; for example "  forbidden\n"
  // becomes "forbidden".
  if (message.empty()) message = std::string(base::TrimSpace(all));
  return base::Fail(AccessDeniedError(message));
}

base::Result<std::string> LocalClient::Send(const base::Context& ctx, std::string_view method, std::string_view path,
                                            int want_status, std::optional<std::string> body) {
  net::http::Request req(std::string(method), LocalApiUrl(path));
  if (body) req.SetBody(std::move(*body));
  auto res = DoNiceRequest(ctx, std::move(req));
  if (!res) return base::Fail(res.error());
  // The body is closed whether or not the read succeeded, and before the status is checked.
  auto slurp = net::http::ReadAll(ctx, *res->body);
  res->body->Close();
  if (!slurp) return base::Fail(slurp.error());
  if (res->status_code != want_status) {
    if (std::string message = ErrorMember(*slurp); !message.empty()) return base::Fail(base::Error(message));
    // For example, status "500 Internal Server Error" with body "boom\n" gives "500 Internal
    // Server Error: boom".
    return base::Fail(base::Errorf("%v: %s", res->status, base::TrimSpace(*slurp)));
  }
  return std::move(*slurp);
}

base::Result<ipn::Prefs> LocalClient::GetPrefs(const base::Context& ctx) {
  auto body = Send(ctx, "GET", "/localapi/v0/prefs", 200);
  if (!body) return base::Fail(body.error());
  ipn::Prefs prefs;
  // Unlike DecodeResult, this wraps a decode error as "invalid prefs JSON".
  if (base::Error err = jsoncodec::Unmarshal(*body, prefs)) return base::Fail(base::Errorf("invalid prefs JSON: %w", err));
  return prefs;
}

base::Result<ipn::Prefs> LocalClient::EditPrefs(const base::Context& ctx, const ipn::MaskedPrefs& edit) {
  auto body = Send(ctx, "PATCH", "/localapi/v0/prefs", 200, jsoncodec::Marshal(edit));
  if (!body) return base::Fail(body.error());
  return DecodeResult<ipn::Prefs>(*body);
}

base::Error LocalClient::Start(const base::Context& ctx, const ipn::Options& options) {
  auto body = Send(ctx, "POST", "/localapi/v0/start", 204, jsoncodec::Marshal(options));
  // These endpoints answer 204, and the read body is discarded.
  return body ? base::Error() : body.error();
}

base::Error LocalClient::StartLoginInteractive(const base::Context& ctx) {
  auto body = Send(ctx, "POST", "/localapi/v0/login-interactive", 204);
  return body ? base::Error() : body.error();
}

base::Error LocalClient::Logout(const base::Context& ctx) {
  auto body = Send(ctx, "POST", "/localapi/v0/logout", 204);
  return body ? base::Error() : body.error();
}

base::Result<ProfileStatusResult> LocalClient::ProfileStatus(const base::Context& ctx) {
  // The two requests run one after the other; the list is fetched only if the current profile was
  // read and decoded.
  auto current_body = Send(ctx, "GET", "/localapi/v0/profiles/current", 200);
  if (!current_body) return base::Fail(current_body.error());
  auto current = DecodeResult<ipn::LoginProfile>(*current_body);
  if (!current) return base::Fail(current.error());
  auto all_body = Send(ctx, "GET", "/localapi/v0/profiles/", 200);
  if (!all_body) return base::Fail(all_body.error());
  auto all = DecodeResult<std::vector<ipn::LoginProfile>>(*all_body);
  if (!all) return base::Fail(all.error());
  return ProfileStatusResult{std::move(*current), std::move(*all)};
}

base::Error LocalClient::SwitchProfile(const base::Context& ctx, std::string_view id) {
  // PathEscape keeps an id that contains "/" inside a single path segment.
  auto body = Send(ctx, "POST", "/localapi/v0/profiles/" + net::url::PathEscape(id), 204);
  return body ? base::Error() : body.error();
}

base::Error LocalClient::SwitchToEmptyProfile(const base::Context& ctx) {
  // PUT on the collection, which answers 201 rather than 204.
  auto body = Send(ctx, "PUT", "/localapi/v0/profiles/", 201);
  return body ? base::Error() : body.error();
}

base::Result<std::vector<WaitingFile>> LocalClient::AwaitWaitingFiles(const base::Context& ctx, base::Duration wait) {
  // duration_cast truncates, so 2.9 s is sent as waitsec=2 and 0.5 s as waitsec=0.
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  auto body = Send(ctx, "GET", base::Sprintf("/localapi/v0/files/?waitsec=%d", seconds), 200);
  if (!body) return base::Fail(body.error());
  return DecodeResult<std::vector<WaitingFile>>(*body);
}

base::Result<WaitingFileStream> LocalClient::GetWaitingFile(const base::Context& ctx, std::string_view name) {
  net::http::Request req("GET", LocalApiUrl("/localapi/v0/files/" + net::url::PathEscape(name)));
  auto res = DoNiceRequest(ctx, std::move(req));
  if (!res) return base::Fail(res.error());
  // A content length of -1 means the length is unknown, and the caller needs a size. The body is
  // closed before failing.
  if (res->content_length == -1) {
    res->body->Close();
    return base::Fail(base::Error("unexpected chunking"));
  }
  if (res->status_code != 200) {
    // Errors while reading the error body are dropped, leaving only the status in the message.
    auto body = net::http::ReadAll(ctx, *res->body);
    res->body->Close();
    return base::Fail(base::Errorf("HTTP %s: %s", res->status, body ? *body : std::string()));
  }
  // The open body passes to the caller, who must read it and close it.
  return WaitingFileStream{std::move(res->body), res->content_length};
}

base::Error LocalClient::DeleteWaitingFile(const base::Context& ctx, std::string_view name) {
  auto body = Send(ctx, "DELETE", "/localapi/v0/files/" + net::url::PathEscape(name), 204);
  return body ? base::Error() : body.error();
}

base::Result<std::vector<FileTarget>> LocalClient::FileTargets(const base::Context& ctx) {
  auto body = Send(ctx, "GET", "/localapi/v0/file-targets", 200);
  if (!body) return base::Fail(body.error());
  return DecodeResult<std::vector<FileTarget>>(*body);
}

base::Result<std::string> LocalClient::BugReportWithOpts(const base::Context& ctx, const BugReportOptions& opts) {
  // Form encoding with the parameters sorted by name.
  std::vector<std::string> params;
  // The parameters are pushed in name order (diagnose, note, record), so the query comes out
  // sorted. With Diagnose and Record set and an empty note it is "diagnose=true&record=true"; with
  // none set the URL ends in "?".
  if (opts.Diagnose) params.push_back("diagnose=true");
  if (!opts.Note.empty()) params.push_back("note=" + net::url::QueryEscape(opts.Note));
  if (opts.Record) params.push_back("record=true");
  std::string query;
  for (const auto& p : params) query += (query.empty() ? "" : "&") + p;
  net::http::Request req("POST", LocalApiUrl("/localapi/v0/bugreport?" + query));
  // The body length is given as -1, so the body is streamed until UntilDoneReader reports its end.
  if (opts.Record) req.SetBody(std::make_unique<UntilDoneReader>(*opts.Record), -1);
  auto res = DoNiceRequest(ctx, std::move(req));
  if (!res) return base::Fail(res.error());
  auto body = net::http::ReadAll(ctx, *res->body);
  res->body->Close();
  if (!body) return base::Fail(body.error());
  if (res->status_code != 200) {
    if (std::string message = ErrorMember(*body); !message.empty()) return base::Fail(base::Error(message));
    return base::Fail(base::Errorf("%v: %s", res->status, base::TrimSpace(*body)));
  }
  // The trimmed success body is the bug-report marker.
  return std::string(base::TrimSpace(*body));
}

base::Result<std::unique_ptr<IPNBusWatcher>> LocalClient::WatchIPNBus(const base::Context& ctx, uint64_t mask) {
  net::http::Request req("GET", LocalApiUrl(base::Sprintf("/localapi/v0/watch-ipn-bus?mask=%d", mask)));
  // A stream's connection is never reusable, and a refused watch must not
  // leave its connection behind in the idle pool either.
  req.close = true;
  auto res = DoNiceRequest(ctx, std::move(req));
  if (!res) return base::Fail(res.error());
  if (res->status_code != 200) {
    res->body->Close();
    // The text of the error is the status line, for example "401 Unauthorized".
    return base::Fail(base::Error(res->status));
  }
  // The watcher takes ownership of the response and its open body, together with the request's
  // context.
  return std::make_unique<IPNBusWatcher>(ctx, std::move(*res));
}

}  // namespace orvane::client
