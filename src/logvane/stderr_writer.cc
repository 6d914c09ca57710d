/*
 * Two Writer implementations, each handed out as one shared instance.
 */
#include "logvane/stderr_writer.h"

namespace orvane::logvane {
namespace {

class StdErr final : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override {
    WriteToStderrHandle(bytes);
    return {bytes.size(), {}};
  }
};

class Discard final : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override { return {bytes.size(), {}}; }
  bool IsDiscard() const override { return true; }
};

}  // namespace

std::shared_ptr<Writer> StderrWriter() {
  // The function-local static is built once, even with concurrent first calls, and every call
  // shares it.
  static const auto w = std::make_shared<StdErr>();
  return w;
}

std::shared_ptr<Writer> DiscardWriter() {
  static const auto w = std::make_shared<Discard>();
  return w;
}

}  // namespace orvane::logvane
