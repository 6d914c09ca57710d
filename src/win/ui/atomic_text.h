// A text read and written from several threads without the application lock.
#pragma once

#include <mutex>
#include <string>

namespace orvane::ui {

class AtomicText {
 public:
  std::string Load() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void Store(std::string text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

}  // namespace orvane::ui
