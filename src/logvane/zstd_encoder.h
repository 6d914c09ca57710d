// The uploader's compressor: one zstd frame per batch, window 8192 bytes,
// default level, single-threaded; empty input still gives a whole frame.
#pragma once

#include <memory>

#include "base/error.h"
#include "logvane/io.h"

namespace orvane::logvane {

inline constexpr int kZstdWindowLog = 13;  // 8192-byte window

// A new compressor; an error only when zstd cannot allocate its context or
// refuses the parameters.
[[nodiscard]] base::Result<std::unique_ptr<Encoder>> NewZstdEncoder();

}  // namespace orvane::logvane
