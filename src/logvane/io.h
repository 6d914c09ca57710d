// The small I/O interfaces the uploader is built from: where records wait
// (Buffer), where lines are echoed (Writer) and the compressor (Encoder).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane::logvane {

// A count and an error together, as a write reports them: a failed write
// may still have stored some bytes.
struct WriteResult {
  size_t n = 0;
  base::Error err;
};

// One step of a reader: a line, or none when nothing waits; err may be set
// with or without a line.
struct ReadLineResult {
  // Valid until the next call on the buffer that produced it.
  std::optional<std::string_view> line;
  base::Error err;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of `bytes` or reports why not. Safe from any thread unless an
  // implementation says otherwise.
  virtual WriteResult Write(std::string_view bytes) = 0;
  // True for a writer that throws everything away (the uploader skips the
  // echo entirely then).
  virtual bool IsDiscard() const { return false; }
};

// Where records wait for upload. Write may be called from any thread;
// TryReadLine only from the upload task.
class Buffer {
 public:
  virtual ~Buffer() = default;
  // The next waiting record, or none; never blocks. An end-of-input error
  // (base::ErrorKind::kEof) ends reading for the current batch.
  virtual ReadLineResult TryReadLine() = 0;
  virtual WriteResult Write(std::string_view bytes) = 0;
  // The lines read so far have been delivered. A durable buffer keeps them
  // until this call, so that a crash with a batch in hand sends them again
  // in the next run instead of losing them; it may hold back further lines
  // until then. Upload task only.
  [[nodiscard]] virtual base::Error Commit() { return {}; }
};

// A compressor made once per uploader; used only by the upload task.
class Encoder {
 public:
  virtual ~Encoder() = default;
  // Appends one complete compressed frame of `src` to `dst`.
  virtual void EncodeAll(std::string_view src, std::string& dst) = 0;
  [[nodiscard]] virtual base::Error Close() = 0;
};

}  // namespace orvane::logvane
