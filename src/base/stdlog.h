// The process's standard line logger: where every component's lines end up
// unless it was given a log function of its own. It starts on standard
// error; the log policy points it at the log uploader once that exists.
// One process-wide registry behind its own lock; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/format.h"

namespace orvane::base::stdlog {

// Receives one whole line, ending in a newline.
using Output = std::function<void(std::string_view line)>;

// Replaces the output; null returns to standard error. Lines being written
// while the output changes go to one of the two, whole.
void SetOutput(Output out);

// Writes `text` as one line: a newline is added unless it ends in one.
void Print(std::string_view text);

template <typename... Args>
void Printf(std::string_view format, const Args&... args) {
  Print(Sprintf(format, args...));
}

// Writes the line, then ends the process with exit status 1 (no cleanup of
// the caller's objects runs, as for a fatal log line).
[[noreturn]] void Fatal(std::string_view text);

template <typename... Args>
[[noreturn]] void Fatalf(std::string_view format, const Args&... args) {
  Fatal(Sprintf(format, args...));
}

// A log function that writes each line through the standard logger.
Logf AsLogf();

// Writes straight to the process's standard-error stream, bypassing the
// logger (used as the default output).
void WriteStderr(std::string_view bytes);

}  // namespace orvane::base::stdlog
