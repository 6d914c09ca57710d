// A daemon endpoint name no other test uses: a pipe name with the process
// id and a counter on Windows, a socket in a fresh temporary directory
// elsewhere (removed with the object).
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace orvane::testing {

class TestEndpoint {
 public:
  explicit TestEndpoint(std::string_view tag = "ep") {
    static std::atomic<int> counter{0};
    const int n = counter.fetch_add(1);
#ifdef _WIN32
    path_ = std::string(R"(\\.\pipe\orvane-test-)") + std::string(tag) + "-" + std::to_string(_getpid()) + "-" +
            std::to_string(n);
#else
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-test-" + std::string(tag) + "-" + std::to_string(getpid()) + "-" + std::to_string(n));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "orvaned.sock").string();
#endif
  }
  ~TestEndpoint() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

}  // namespace orvane::testing
