// Under Wine: where the time of one watch of a 10,000-peer map goes, the
// program's own client against orvaned-sim.exe on a pipe of its own:
//   - pipe I/O: the watch request to the first body byte, and the whole
//     first notification read through the HTTP body with no decoding, per
//     read size;
//   - decoding alone: the captured bytes through the stream decoder from memory;
//   - both: IPNBusWatcher::Next, as the watch loop reads it;
//   - the two profile requests that each notification costs.
// The restart catch-up (bench/wine-startup-memory) reads the map twice.
//
//   watch_stream [--runs N] [--peers N]        Run through bench/wine-watch-stream.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/ipn_bus_watcher.h"
#include "client/local_client.h"
#include "e2e/win32_app/app_fixture.h"
#include "fixture.h"
#include "ipn/notify_stream_decoder.h"
#include "ipn/watch_opt.h"

#include <boost/json.hpp>

namespace {

using namespace orvane;
using namespace orvane::e2e::win32app;
using Clock = std::chrono::steady_clock;

// Stopped, logged in: the map comes with the first notification of a watch.
constexpr char kScenario[] = R"({"State": 4,
  "Prefs": {"ControlURL": "https://controlplane.orvane.com", "WantRunning": false,
            "Config": {"LoginName": "admin@example.com"}},
  "Profiles": [{"ID": "p1", "Name": "admin@example.com", "Key": "k1",
                "UserProfile": {"ID": 1, "LoginName": "admin@example.com", "DisplayName": "Admin"}}]
})";

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "watch_stream: %s\n", what.c_str());
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Where the first top-level JSON object of the stream ends (a string-aware
// brace count: far cheaper than decoding, so the read loop times the pipe).
class ObjectEnd {
 public:
  // True once the object has closed within `data` (fed in order).
  bool Feed(std::string_view data) {
    for (char c : data) {
      if (in_string_) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          in_string_ = false;
        }
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '{') {
        ++depth_;
      } else if (c == '}' && --depth_ == 0) {
        return true;
      }
    }
    return false;
  }

 private:
  int depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
};

struct RawRead {
  double first_byte_ms = 0;
  double whole_ms = 0;
  std::string bytes;
};

RawRead ReadRaw(client::LocalClient& lc, size_t read_size) {
  const auto t0 = Clock::now();
  net::http::Request req("GET", client::LocalApiUrl("/localapi/v0/watch-ipn-bus?mask=14"));
  req.close = true;
  auto res = lc.DoLocalRequest(base::Context::Background(), std::move(req));
  if (!res) Die("watch: " + res.error().message());
  RawRead out;
  std::vector<char> buf(read_size);
  ObjectEnd end;
  for (;;) {
    auto n = res->body->Read(base::Context::Background(), std::span<char>(buf.data(), buf.size()));
    if (!n) Die("read: " + n.error().message());
    if (out.bytes.empty()) out.first_byte_ms = Ms(Clock::now() - t0);
    std::string_view got(buf.data(), *n);
    out.bytes.append(got);
    if (end.Feed(got)) break;
  }
  out.whole_ms = Ms(Clock::now() - t0);
  res->body->Close();
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int peers = 10000;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--peers" && i + 1 < argc) {
      peers = std::max(0, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: watch_stream [--runs N] [--peers N]\n");
      return 2;
    }
  }
  std::string scenario;
  {
    namespace json = boost::json;
    json::object n = json::parse(orvane::fixture::MakeNotifyJson(peers)).as_object();
    json::object sc = json::parse(kScenario).as_object();
    sc["NetMap"] = n["NetMap"];
    scenario = json::serialize(sc);
  }
  auto dir = NewTestDir("bench");
  if (!dir) Die(dir.error().message());
  const std::string pipe = NewPipeName("bench");
  auto sim = StartSimulator(pipe, scenario, *dir);
  if (!sim) Die(sim.error().message());
  client::LocalClient lc;
  lc.Socket = pipe;

  std::string captured;
  for (size_t read_size : {size_t{64} << 10, size_t{1} << 20}) {
    std::vector<double> first, whole;
    for (int r = 0; r < runs; ++r) {
      RawRead raw = ReadRaw(lc, read_size);
      first.push_back(raw.first_byte_ms);
      whole.push_back(raw.whole_ms);
      captured = std::move(raw.bytes);
    }
    std::printf("figures: pipe I/O, %zu KiB reads: first notification (%.1f MiB) read in %.0f ms median, "
                "of which request to first byte %.0f ms\n",
                read_size >> 10, static_cast<double>(captured.size()) / (1 << 20), Median(whole), Median(first));
  }

  std::vector<double> decode;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    ipn::NotifyStreamDecoder dec;
    std::vector<ipn::Notify> out;
    for (size_t off = 0; off < captured.size(); off += 64 << 10) {
      std::string_view piece = std::string_view(captured).substr(off, 64 << 10);
      if (auto err = dec.Write(piece, out)) Die("decode: " + err.message());
    }
    if (out.size() != 1) Die("decode: expected one notification");
    decode.push_back(Ms(Clock::now() - t0));
  }
  std::printf("figures: decoding alone, from memory in 64 KiB pieces: %.0f ms median\n", Median(decode));

  std::vector<double> next;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    auto w = lc.WatchIPNBus(base::Context::Background(), ipn::kWatchMaskInitial);
    if (!w) Die("watch: " + w.error().message());
    auto n = (*w)->Next();
    if (!n) Die("next: " + n.error().message());
    next.push_back(Ms(Clock::now() - t0));
    (void)(*w)->Close();
  }
  std::printf("figures: IPNBusWatcher: watch request to the first notification decoded: %.0f ms median\n",
              Median(next));

  std::vector<double> profiles;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    auto p = lc.ProfileStatus(base::Context::Background());
    if (!p) Die("profiles: " + p.error().message());
    profiles.push_back(Ms(Clock::now() - t0));
  }
  std::printf("figures: the two profile requests of a notification: %.1f ms median\n", Median(profiles));
  std::fflush(stdout);
  (void)(*sim)->Kill();
  return 0;
}
