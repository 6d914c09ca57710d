// Starts and ends each test with neither the policy key nor the settings key
// present, and records what the registry readers log.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "util/winutil/reg_writer.h"
#include "util/winutil/registry.h"

namespace orvane::winutil::testing {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteTree(kPolicyKey);
    DeleteTree(kSettingsKey);
    SetRegistryLogf([this](const base::LogLine& line) {
      std::lock_guard lock(mu_);
      logs_.emplace_back(line.text);
    });
  }
  void TearDown() override {
    SetRegistryLogf(nullptr);
    DeleteTree(kPolicyKey);
    DeleteTree(kSettingsKey);
  }
  std::vector<std::string> Logs() {
    std::lock_guard lock(mu_);
    return logs_;
  }
  void ClearLogs() {
    std::lock_guard lock(mu_);
    logs_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> logs_;
};

}  // namespace orvane::winutil::testing
