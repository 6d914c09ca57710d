// Ports and files of the relay stand-ins that relay_fixture.sh started.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "net/conn/tcp_dialer.h"
#include "net/fixture_env.h"
#include "net/tls/client.h"
#include "net/tlsdial/tlsdial.h"

namespace orvane::testing {

inline std::map<std::string, std::string> RelayEnv() {
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(ORVANE_RELAY_FIXTURE_DIR) + "/relay.env");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

inline std::string RelayRequests(const std::string& which) {
  std::ifstream in(std::string(ORVANE_RELAY_FIXTURE_DIR) + "/requests_" + which + ".log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A relay map of `nodes` servers named "localhost", each with IPv4 127.0.0.1
// and IPv6 ::1 (the stand-ins listen on IPv4 only).
inline std::string LoopbackRelayMap(int nodes) {
  std::string list;
  for (int i = 0; i < nodes; i++) {
    if (i) list += ",";
    list += R"({"Name":"1)" + std::string(1, char('a' + i)) +
            R"(","RegionID":1,"HostName":"localhost","IPv4":"127.0.0.1","IPv6":"::1"})";
  }
  return R"({"Regions":{"1":{"RegionID":1,"RegionCode":"r1","RegionName":"r1","Nodes":[)" + list + "]}}}";
}

// One handshake with the relay stand-in before the timed queries: under Wine
// the first Schannel handshake of a process loads its providers, which can
// take longer than a relay query may.
inline void WarmUpTls(const std::string& port, tlsdial::Policy& policy) {
  auto c = net::TcpDialer().Dial(base::Context::Background(), "tcp", "127.0.0.1:" + port);
  if (!c) return;
  auto t = net::tls::Client(base::Context::Background(), std::move(*c), policy.Config("localhost"));
  if (t) (*t)->Close();
}

}  // namespace orvane::testing
