/*
 * Wires a Daemon to two HttpServers: the local API endpoint passes every request to the daemon,
 * and the control endpoint passes its requests to HandleControl, which injects notifications,
 * state, faults and files into the daemon and answers questions about recorded requests. Start
 * opens both listeners before building anything, so a listening failure returns an error before
 * any server exists. Stop shuts the daemon down and then stops both servers.
 */
#include "simulator.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <boost/json.hpp>

#include "safesocket/safesocket.h"

namespace orvane::sim {
namespace json = boost::json;
namespace {

// The longest a control client may wait for a request: keeps a forgotten
// wait from holding a connection thread for good.
constexpr std::chrono::milliseconds kLongestControlWait = std::chrono::minutes(5);

// A non-negative decimal query value; `fallback` when absent or malformed.
size_t QueryNumber(const HttpRequest& req, std::string_view name, size_t fallback) {
  const std::string v = req.QueryValue(name);
  size_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Any value that is empty, has a non-digit anywhere (such as "12x" or "-1"), or overflows size_t
  // gives the fallback; "12" gives 12.
  return v.empty() || ec != std::errc() || end != v.data() + v.size() ? fallback : n;
}

}  // namespace

// A local API at "/tmp/o.sock" gets its control endpoint at "/tmp/o.sock.control" off Windows; on
// Windows "-control" is appended to the pipe name.
std::string ControlPathFor(const std::string& path) {
#ifdef _WIN32
  return path + "-control";
#else
  return path + ".control";
#endif
}

base::Result<std::unique_ptr<Simulator>> Simulator::Start(SimulatorOptions options) {
  const std::string path = options.path.empty() ? safesocket::DefaultSocketPath() : options.path;
  const std::string control = options.control_path.empty() ? ControlPathFor(path) : options.control_path;
  auto api_listener = safesocket::Listen(path);
  if (!api_listener) return base::Fail(api_listener.error());
  auto control_listener = safesocket::Listen(control);
  if (!control_listener) return base::Fail(control_listener.error());
  std::unique_ptr<Simulator> sim(new Simulator());
  // A missing logger becomes one that discards lines, so handlers can log unconditionally.
  sim->logf_ = options.logf ? options.logf : base::DiscardLogf();
  base::Clock& clock = options.clock ? *options.clock : base::RealClock();
  sim->daemon_ = std::make_unique<Daemon>(std::move(options.scenario), clock, sim->logf_);
  // The API handler holds a raw Daemon pointer and the control handler a raw Simulator pointer;
  // both stay valid because the destructor calls Stop before any member is destroyed.
  Daemon* daemon = sim->daemon_.get();
  sim->api_ = std::make_unique<HttpServer>(
      std::move(*api_listener), [daemon](const HttpRequest& req, ResponseWriter& w) { daemon->HandleLocalApi(req, w); },
      sim->logf_);
  Simulator* self = sim.get();
  sim->control_ = std::make_unique<HttpServer>(
      std::move(*control_listener), [self](const HttpRequest& req, ResponseWriter& w) { self->HandleControl(req, w); },
      sim->logf_);
  sim->api_->Start();
  sim->control_->Start();
  base::Log(sim->logf_, "listening on %s (control %s)", path, control);
  return sim;
}

Simulator::~Simulator() { Stop(); }

void Simulator::Stop() {
  if (!daemon_) return;
  daemon_->Shutdown();
  // The control endpoint stops before the local API, so no control request is served while the API
  // endpoint is closing.
  control_->Stop();
  api_->Stop();
}

void Simulator::HandleControl(const HttpRequest& req, ResponseWriter& w) {
  // On bad JSON, parse has already sent the 400 reply, so each caller only returns when it gives
  // nothing.
  auto parse = [&]() -> std::optional<json::value> {
    std::error_code ec;
    json::value v = json::parse(req.body, ec);
    if (ec) {
      (void)w.ReplyError(400, "invalid JSON: " + ec.message());
      return std::nullopt;
    }
    return v;
  };
  auto ok = [&] { (void)w.Reply(204, "", ""); };
  const std::string& p = req.path;
  if (req.method == "POST" && p == "/sim/notify") {
    auto v = parse();
    if (!v) return;
    if (!v->is_object()) return (void)w.ReplyError(400, "want a Notify object");
    daemon_->InjectNotify(v->as_object());
    return ok();
  }
  if (req.method == "POST" && p == "/sim/raw") {
    daemon_->InjectRaw(req.body);
    return ok();
  }
  if (req.method == "POST" && p == "/sim/state") {
    auto v = parse();
    if (!v) return;
    // Accepts either {"State": 6} or a bare 6; any other shape gets a 400.
    const json::value* s = v->is_object() ? v->as_object().if_contains("State") : &*v;
    if (!s || !s->is_number()) return (void)w.ReplyError(400, "want {\"State\": n}");
    daemon_->SetState(s->to_number<int>());
    return ok();
  }
  if (req.method == "POST" && p == "/sim/faults") {
    auto v = parse();
    if (!v) return;
    // The body is read like a scenario's Faults, so null gives default faults and a malformed rule
    // reports ParseFaults' message.
    auto faults = ParseFaults(*v);
    if (!faults) return (void)w.ReplyError(400, faults.error().message());
    daemon_->SetFaults(std::move(*faults));
    return ok();
  }
  if (req.method == "POST" && p == "/sim/files") {
    auto v = parse();
    if (!v) return;
    const json::object* o = v->if_object();
    const json::value* name = o ? o->if_contains("Name") : nullptr;
    const json::value* content = o ? o->if_contains("Content") : nullptr;
    // Name must be a non-empty string; Content that is missing or not a string gives an empty
    // file.
    if (!name || !name->is_string() || name->as_string().empty()) return (void)w.ReplyError(400, "want Name");
    daemon_->AddFile({std::string(name->as_string()),
                      content && content->is_string() ? std::string(content->as_string()) : std::string()});
    return ok();
  }
  if (req.method == "GET" && p == "/sim/status") {
    json::object st{{"State", daemon_->State()},
                    {"Prefs", daemon_->Prefs()},
                    {"Watches", daemon_->OpenWatches()},
                    {"Connections", api_->OpenConnections()},
                    {"Requests", daemon_->Requests().size()}};
    return (void)w.Reply(200, "application/json", json::serialize(st) + "\n");
  }
  if (req.method == "GET" && p == "/sim/requests") {
    json::array list;
    auto reqs = daemon_->Requests();
    for (size_t i = 0; i < reqs.size(); ++i) {
      // Each entry's Index is its position in the list; bodies are left out and fetched one at a
      // time through /sim/requests/N.
      list.push_back(json::object{{"Index", i},
                                  {"Method", reqs[i].method},
                                  {"Target", reqs[i].target},
                                  {"Length", reqs[i].raw.size()}});
    }
    return (void)w.Reply(200, "application/json", json::serialize(list) + "\n");
  }
  if (req.method == "GET" && p == "/sim/wait") {
    RequestPattern pattern{req.QueryValue("method"), req.QueryValue("target")};
    if (std::string c = req.QueryValue("contains"); !c.empty()) pattern.contains.push_back(std::move(c));
    pattern.after = QueryNumber(req, "after", 0);
    const size_t count = QueryNumber(req, "count", 1);
    // Malformed query values fall back to their defaults, and the timeout is capped, so
    // timeout_ms=600000 waits at most 300000 ms.
    const auto timeout = std::min(std::chrono::milliseconds(QueryNumber(req, "timeout_ms", 20000)), kLongestControlWait);
    auto found = daemon_->WaitForRequest(pattern, count, timeout);
    if (!found) {
      // A timeout answers 504; any other failure answers 503.
      return (void)w.ReplyError(base::Is(found.error(), base::ErrorKind::kTimeout) ? 504 : 503, found.error().message());
    }
    json::object r{{"Index", found->index}, {"Method", found->method}, {"Target", found->target},
                   {"Length", found->raw.size()}};
    return (void)w.Reply(200, "application/json", json::serialize(r) + "\n");
  }
  // This prefix test comes after the exact "/sim/requests" match, so the list is not shadowed; 14
  // is the prefix's length.
  if (req.method == "GET" && p.starts_with("/sim/requests/")) {
    auto reqs = daemon_->Requests();
    size_t i = 0;
    try {
      i = std::stoul(p.substr(14));
    } catch (...) {
      // A non-numeric suffix, including an empty one, is treated as out of range and gets the 404
      // below.
      i = reqs.size();
    }
    if (i >= reqs.size()) return (void)w.ReplyError(404, "no such request");
    return (void)w.Reply(200, "application/octet-stream", reqs[i].raw);
  }
  (void)w.ReplyError(404, "unknown control request");
}

}  // namespace orvane::sim
