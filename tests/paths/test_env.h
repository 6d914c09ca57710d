// Test helpers: a fresh temporary directory removed at the end, and an
// environment variable set (or unset) for one scope and restored after.
#pragma once

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "envknob/env.h"

namespace orvane::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("orvane-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, or a path inside it (UTF-8, platform separators).
  std::string path() const { return Utf8(path_); }
  std::string Join(const std::string& rel) const { return Utf8(path_ / std::filesystem::path(Wide(rel))); }

  static std::string Utf8(const std::filesystem::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
  }

 private:
  static std::filesystem::path Wide(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); }
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  // value nullopt: unset for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(envknob::LookupEnv(name_)) {
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& v) {
    if (v) {
      (void)envknob::Setenv(name_, *v);
    } else {
      (void)envknob::Unsetenv(name_);
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace orvane::testing
