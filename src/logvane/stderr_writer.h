// Writers over the process's standard-error stream.
#pragma once

#include <memory>
#include <string_view>

#include "logvane/io.h"

namespace orvane::logvane {

// Writes to whatever the process's standard-error handle is at the moment of
// each write (so it follows a redirection made later). Thread-safe.
std::shared_ptr<Writer> StderrWriter();

// A writer that drops everything (IsDiscard() is true).
std::shared_ptr<Writer> DiscardWriter();

// Writes `bytes` to the current standard-error handle, ignoring failures.
void WriteToStderrHandle(std::string_view bytes);

}  // namespace orvane::logvane
