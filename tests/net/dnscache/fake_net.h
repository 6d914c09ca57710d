// Scripted lookups and dials for the resolver and dialer tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "net/conn/conn.h"
#include "types/netip/addr.h"

namespace orvane::testing {

inline netip::Addr IP(std::string_view s) { return *netip::ParseAddr(s); }

inline std::vector<netip::Addr> IPs(std::initializer_list<std::string_view> list) {
  std::vector<netip::Addr> out;
  for (auto s : list) out.push_back(IP(s));
  return out;
}

// A connection that only knows where it leads.
class NamedConn : public net::Conn {
 public:
  explicit NamedConn(std::string addr) : addr_(std::move(addr)) {}
  base::Result<size_t> Read(const base::Context&, std::span<char>) override {
    return base::Fail(base::EofError());
  }
  base::Error Write(const base::Context&, std::string_view) override { return {}; }
  base::Error CloseWrite() override { return {}; }
  void Close() override {}
  std::string RemoteAddr() const override { return addr_; }

 private:
  std::string addr_;
};

// A dial function whose answer per address is scripted: "ok" connects,
// "refuse" fails at once, "hang" waits until the dial's context ends.
// Records the order of dials; tests await a count instead of sleeping.
class ScriptedDial {
 public:
  ScriptedDial() = default;
  ScriptedDial(std::initializer_list<std::pair<const std::string, std::string>> script) : script_(script) {}

  net::DialFunc Func() {
    return [this](const base::Context& ctx, std::string_view network,
                  std::string_view address) -> base::Result<net::ConnPtr> {
      std::string what;
      {
        std::lock_guard lock(mu_);
        dials_.emplace_back(address);
        auto it = script_.find(std::string(address));
        what = it == script_.end() ? "refuse" : it->second;
        cv_.notify_all();
      }
      if (what == "ok") return std::make_unique<NamedConn>(std::string(address));
      if (what == "hang") {
        ctx.Wait();
        return base::Fail(ctx.Err());
      }
      return base::Fail(base::Errorf("dial %s %s: connect: connection refused", network, address));
    };
  }

  std::vector<std::string> Dials() {
    std::lock_guard lock(mu_);
    return dials_;
  }
  void AwaitDials(size_t n) {
    std::unique_lock lock(mu_);
    // Bounded (the benchmarks share this header, so no test library here).
    if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return dials_.size() >= n; })) {
      std::fprintf(stderr, "timed out after 20s waiting for %zu dials; ending the process\n", n);
      std::abort();
    }
  }

 private:
  std::map<std::string, std::string> script_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> dials_;
};

}  // namespace orvane::testing
