// A simulator on an endpoint of its own and a LocalClient pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/local_client.h"
#include "safesocket/test_endpoint.h"
#include "simulator.h"

namespace orvane::client {

// Default scenario for each SimTest unless a test calls StartSim with its own. It holds a running
// state, prefs with RouteAll, WantRunning and CorpDNS set, one self node and engine counters. It
// also holds two profiles, the second with a slash and a space in its id, a ten-byte waiting file,
// one file target and a login URL.
inline constexpr std::string_view kTestScenario = R"({
  "State": 6,
  "Prefs": {"ControlURL": "", "RouteAll": true, "WantRunning": true, "CorpDNS": true, "Config": null},
  "NetMap": {"SelfNode": {"ID": 1, "StableID": "nSELF", "Name": "self.orvnet.example."},
             "Addresses": ["100.64.0.1/32"], "Peers": [], "User": 7,
             "UserProfiles": {"7": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []}}},
  "Engine": {"RBytes": 1000, "WBytes": 2000, "NumLive": 3},
  "Profiles": [
    {"ID": "p1", "Name": "ana@example.com", "Key": "k1", "UserProfile": {"ID": 7, "LoginName": "ana@example.com", "DisplayName": "Ana", "ProfilePicURL": "", "Roles": []}, "NodeID": "nSELF", "LocalUserID": "S-1-5-21", "ControlURL": ""},
    {"ID": "team/b c", "Name": "bo@example.com", "Key": "k2", "UserProfile": {"ID": 8, "LoginName": "bo@example.com", "DisplayName": "Bo", "ProfilePicURL": "", "Roles": []}, "NodeID": "nB", "LocalUserID": "S-1-5-21", "ControlURL": ""}
  ],
  "Files": [{"Name": "report 1.txt", "Content": "hello file"}],
  "FileTargets": [{"Node": {"ID": 2, "StableID": "nPEER", "Name": "peer.orvnet.example.", "ComputedNameWithHost": "peer"}, "PeerAPIURL": "http://100.64.0.2:12345"}],
  "LoginURL": "https://login.orvane.example/a/test"
})";

class SimTest : public ::testing::Test {
 protected:
  // Starts the simulator on this test's endpoint with sim_clock_, then points client_ at the same
  // path; a failed ASSERT returns early and leaves sim_ empty.
  void StartSim(std::string_view scenario_json = kTestScenario) {
    auto scenario = sim::ParseScenario(scenario_json);
    ASSERT_TRUE(scenario) << scenario.error().message();
    sim::SimulatorOptions opts;
    opts.path = ep_.path();
    opts.scenario = std::move(*scenario);
    opts.clock = sim_clock_;
    auto s = sim::Simulator::Start(std::move(opts));
    ASSERT_TRUE(s) << s.error().message();
    sim_ = std::move(*s);
    client_.Socket = ep_.path();
  }
  void SetUp() override { StartSim(); }
  // Idle client connections close before the simulator stops; sim_ is null if StartSim failed.
  void TearDown() override {
    client_.HttpClient().CloseIdleConnections();
    if (sim_) sim_->Stop();
  }

  sim::Daemon& daemon() { return sim_->daemon(); }
  void SetFaults(std::string_view json) {
    auto faults = sim::ParseFaults(boost::json::parse(json));
    ASSERT_TRUE(faults) << faults.error().message();
    daemon().SetFaults(std::move(*faults));
  }
  // The last request the daemon received.
  sim::RecordedRequest LastRequest() {
    auto all = daemon().Requests();
    // Returns an empty record when nothing was received, so field comparisons fail instead of
    // indexing an empty list.
    return all.empty() ? sim::RecordedRequest{} : all.back();
  }
  // The body is everything after the first blank line; a request without one yields an empty
  // string.
  static std::string BodyOf(const sim::RecordedRequest& r) {
    auto at = r.raw.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : r.raw.substr(at + 4);
  }

  // The simulator listens on this endpoint and client_ connects to it.
  testing::TestEndpoint ep_{"client"};
  std::unique_ptr<sim::Simulator> sim_;
  base::Clock* sim_clock_ = nullptr;  // null: the real clock
  LocalClient client_;
  base::Context bg_ = base::Context::Background();
};

}  // namespace orvane::client
