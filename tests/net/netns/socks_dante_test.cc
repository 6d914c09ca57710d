// The SOCKS5 dialer from ALL_PROXY against a real Dante proxy on 127.0.0.1
// (socks_fixture.sh), to an echo server of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "net/conn/tcp_listener.h"
#include "net/netns/netns.h"

namespace orvane::netns {
namespace {

std::map<std::string, std::string> FixtureEnv() {
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(ORVANE_SOCKS_FIXTURE_DIR) + "/fixture.env");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Answers every connection by sending back what it reads.
class EchoServer {
 public:
  EchoServer()
      : listener_(std::move(*net::ListenTcp("127.0.0.1:0"))),
        ctx_(base::Context::Background()) {
    std::tie(ctx_, cancel_) = base::Context::WithCancel(base::Context::Background());
    thread_ = std::thread([this] {
      while (auto c = listener_->Accept(ctx_)) {
        char buf[256];
        while (auto n = (*c)->Read(ctx_, buf)) {
          if ((*c)->Write(ctx_, std::string_view(buf, *n))) break;
        }
      }
    });
  }
  ~EchoServer() {
    cancel_();
    listener_->Close();
    thread_.join();
  }
  std::string Port() const { return std::to_string(listener_->Port()); }

 private:
  std::unique_ptr<net::TcpListener> listener_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::thread thread_;
};

// A port nothing listens on (bound and closed at once).
std::string ClosedPort() {
  auto l = net::ListenTcp("127.0.0.1:0");
  std::string port = std::to_string((*l)->Port());
  (*l)->Close();
  return port;
}

class SocksDanteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = FixtureEnv();
    if (env_["READY"] != "1") GTEST_SKIP() << "Dante is not running (run through ctest)";
  }
  net::DialFunc Dialer(std::map<std::string, std::string> vars) {
    return FromDialer(nullptr, net::TcpDialer{}, Options{.getenv = [vars](std::string_view name) {
                        auto it = vars.find(std::string(name));
                        return it == vars.end() ? std::string() : it->second;
                      }});
  }
  std::string Proxy() { return "127.0.0.1:" + env_["SOCKS"]; }

  // Dials and checks that bytes make the round trip; returns the error text.
  std::string RoundTrip(const net::DialFunc& dial, const std::string& address) {
    auto ctx = base::Context::Background();
    auto c = dial(ctx, "tcp", address);
    if (!c) return c.error().message();
    if (auto e = (*c)->Write(ctx, "ping")) return e.message();
    std::string got;
    char buf[16];
    while (got.size() < 4) {
      auto n = (*c)->Read(ctx, buf);
      if (!n) return n.error().message();
      got.append(buf, *n);
    }
    return got == "ping" ? "ok" : "echo " + got;
  }

  std::map<std::string, std::string> env_;
  EchoServer echo_;
};

TEST_F(SocksDanteTest, ConnectsThroughTheProxyByAddressAndByName) {
  struct Case {
    std::string all_proxy, target;
  };
  std::vector<Case> cases = {
      {"socks5://" + Proxy(), "127.0.0.1:" + echo_.Port()},
      {"socks5h://" + Proxy(), "localhost:" + echo_.Port()},  // the proxy resolves the name
      // Credentials are offered; this proxy picks "no authentication".
      {"socks5://user:pw@" + Proxy(), "127.0.0.1:" + echo_.Port()},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTrip(Dialer({{"ALL_PROXY", c.all_proxy}}), c.target), "ok") << c.all_proxy;
}

TEST_F(SocksDanteTest, ProxysRefusalIsTheDialError) {
  std::string target = "127.0.0.1:" + ClosedPort();
  EXPECT_EQ(RoundTrip(Dialer({{"ALL_PROXY", "socks5://" + Proxy()}}), target),
            "socks connect tcp " + Proxy() + "->" + target + ": unknown error connection refused");
}

// NO_PROXY destinations go direct, so a dead proxy does not matter to them.
TEST_F(SocksDanteTest, NoProxyDestinationsBypassTheProxy) {
  std::string dead = "127.0.0.1:" + ClosedPort();
  auto dial = Dialer({{"ALL_PROXY", "socks5://" + dead}, {"NO_PROXY", "127.0.0.1"}});
  EXPECT_EQ(RoundTrip(dial, "127.0.0.1:" + echo_.Port()), "ok");
  std::string via_proxy = RoundTrip(dial, "localhost:" + echo_.Port());
  EXPECT_TRUE(via_proxy.starts_with("socks connect tcp " + dead + "->localhost:" + echo_.Port() + ": dial tcp "))
      << via_proxy;
}

TEST_F(SocksDanteTest, HttpAllProxyIsIgnored) {
  EXPECT_EQ(RoundTrip(Dialer({{"ALL_PROXY", "http://" + Proxy()}}), "127.0.0.1:" + echo_.Port()), "ok");
}

}  // namespace
}  // namespace orvane::netns
