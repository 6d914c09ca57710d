// Helpers of the installer tests under Wine: a temporary folder per test,
// collected log lines, and the test programs built beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/format.h"

namespace orvane::ui::setup_test {

// The folder of the running test binary.
std::filesystem::path TestBinaryDir();
// The helper program (setup_helper_win.cc) and the stand-in wintun.dll.
std::filesystem::path HelperProgram();
std::filesystem::path TestWintunLibrary();

// Windows path text of p (UTF-8), as the code under test takes paths.
std::string PathText(const std::filesystem::path& p);

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& p);
// Polls until the file exists (true) or 20 s pass. Only for waiting on
// another process, which offers nothing to wait on.
bool WaitForFile(const std::filesystem::path& p);

// Collects log lines (thread-safe).
class LogLines {
 public:
  base::Logf Logf();
  std::vector<std::string> lines();

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// A fresh folder under the temporary folder (its name has a blank, as
// "Program Files" does), removed after the test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir_;
};

}  // namespace orvane::ui::setup_test
