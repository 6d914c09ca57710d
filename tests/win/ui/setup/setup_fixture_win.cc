/*
 * Shared helpers for the setup tests. They find the helper programs in a folder beside the test
 * executable, turn paths into UTF-8 text for the code under test, and read whole files. They also
 * poll for a file that another process writes, collect log lines under a mutex, and give each test
 * a fresh temporary folder that is removed afterwards.
 */
#include "setup_fixture_win.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/utf.h"
#include "base/win/windows_lean.h"
#include "version/executable.h"
#include "support/poll_until.h"

namespace orvane::ui::setup_test {

namespace fs = std::filesystem;

// When the executable path can't be found this returns an empty path, so HelperProgram and
// TestWintunLibrary become relative paths.
fs::path TestBinaryDir() {
  auto exe = version::ExecutablePath();
  return exe ? fs::path(base::Utf8ToWide(*exe)).parent_path() : fs::path();
}

fs::path HelperProgram() { return TestBinaryDir() / L"ui setup programs" / L"ui_setup_helper.exe"; }
fs::path TestWintunLibrary() { return TestBinaryDir() / L"ui setup programs" / L"wintun.dll"; }

std::string PathText(const fs::path& p) { return base::WideToUtf8(p.wstring()); }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitForFile(const fs::path& p) {
  std::error_code ec;
  // The error_code overload of fs::exists doesn't throw, so an error reading the folder only
  // counts as "not there yet" until the limit runs out.
  auto made = testing::PollUntil(testing::kWaitLimit, "the file " + p.string(), [&] { return fs::exists(p, ec); });
  // A timeout also fails the current test, so callers can ASSERT on the result without adding
  // their own message.
  if (!made) ADD_FAILURE() << made.message();
  return static_cast<bool>(made);
}

base::Logf LogLines::Logf() {
  // The lambda captures this, so the LogLines must outlive every call through the Logf. The lock
  // matters because a verb can log from another thread, as the rmbundle wait test does, while the
  // test reads lines().
  return [this](const base::LogLine& line) {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line.text);
  };
}

std::vector<std::string> LogLines::lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

void TempDirTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The test name and process id in the folder name keep tests and parallel runs apart, and the
  // blank in "orvane setup " checks that paths get quoted.
  dir_ = fs::temp_directory_path() / (std::string("orvane setup ") + info->name() + "-" +
                                      std::to_string(::GetCurrentProcessId()));
  // Clearing first removes whatever an earlier crashed run left under the same name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void TempDirTest::TearDown() {
  // The error_code overload keeps a file that is still locked from throwing in TearDown; such
  // files are simply left behind.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace orvane::ui::setup_test
