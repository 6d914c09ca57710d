// Byte streams for request and response bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace orvane::net::http {

// A source of request body bytes (Go's io.Reader).
class Reader {
 public:
  virtual ~Reader() = default;
  // Stores 1..buf.size() bytes and returns the count, or an error of kind
  // kEof at the end. Any other error aborts the request with that error.
  [[nodiscard]] virtual base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) = 0;
};

// A reader over a copy of a byte string.
std::unique_ptr<Reader> StringReader(std::string data);

// Wraps a reader and reports the size of every successful read to `progress`
// before returning it.
std::unique_ptr<Reader> ProgressReader(std::unique_ptr<Reader> inner, std::function<void(int64_t)> progress);

// A response body. Destroying it closes it.
class Body {
 public:
  virtual ~Body() = default;
  // Like Reader::Read. The request's context also still applies: the read
  // ends when either context ends. After the last byte: kind kEof ("EOF");
  // a connection that breaks before the declared end gives kind
  // kUnexpectedEof ("unexpected EOF").
  [[nodiscard]] virtual base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) = 0;
  // Read bound to the request's context only.
  [[nodiscard]] base::Result<size_t> Read(std::span<char> buf) { return Read(base::Context::Background(), buf); }
  // Releases the body. A body read to its end returns its connection for
  // reuse; otherwise the connection is closed. Idempotent.
  virtual void Close() = 0;
};

// Reads a body to its end. More than `limit` bytes: an error
// "http: body exceeds %d bytes" (kind kInvalidArgument).
[[nodiscard]] base::Result<std::string> ReadAll(const base::Context& ctx, Body& body,
                                                size_t limit = SIZE_MAX);
// Reads at most `limit` bytes (fewer at the end of the body); the rest stays unread.
[[nodiscard]] base::Result<std::string> ReadAtMost(const base::Context& ctx, Body& body, size_t limit);

}  // namespace orvane::net::http
