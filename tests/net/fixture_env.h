// Ports and files of the servers that net_fixture.sh started for this run.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace orvane::testing {

#ifndef ORVANE_NET_FIXTURE_DIR
#error "ORVANE_NET_FIXTURE_DIR must name the fixture directory"
#endif

inline std::string FixtureDir() { return ORVANE_NET_FIXTURE_DIR; }

// KEY=VALUE lines of fixture.env; empty when the fixture did not run.
inline std::map<std::string, std::string> FixtureEnv() {
  std::map<std::string, std::string> out;
  std::ifstream in(FixtureDir() + "/fixture.env");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

inline std::string ReadFixtureFile(const std::string& name) {
  std::ifstream in(FixtureDir() + "/certs/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvane::testing
