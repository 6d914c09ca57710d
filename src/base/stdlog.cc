#include "base/stdlog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane::base::stdlog {
namespace {

struct Registry {
  std::mutex mu;
  std::shared_ptr<const Output> out;  // null: standard error
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: lines may come from exit paths
  return *r;
}

std::shared_ptr<const Output> current() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.out;
}

}  // namespace

void WriteStderr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void SetOutput(Output out) {
  auto next = out ? std::make_shared<const Output>(std::move(out)) : nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.out = std::move(next);
}

void Print(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // The output runs outside the lock so that it may log or swap outputs itself.
  if (auto out = current()) {
    (*out)(line);
  } else {
    WriteStderr(line);
  }
}

void Fatal(std::string_view text) {
  Print(text);
  std::fflush(nullptr);
  std::_Exit(1);
}

Logf AsLogf() {
  return [](const LogLine& line) { Print(line.text); };
}

}  // namespace orvane::base::stdlog
