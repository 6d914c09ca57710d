// The oracle of a fuzz target: a broken property prints what differed and
// aborts, which libFuzzer and the corpus replay driver both report as a
// failure of the input at hand.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline std::string_view Detail() { return {}; }
inline std::string_view Detail(std::string_view detail) { return detail; }

}  // namespace orvane::fuzz

// FUZZ_CHECK(cond) or FUZZ_CHECK(cond, detail): detail is any string-like value.
#define FUZZ_CHECK(cond, ...)                                                         \
  do {                                                                                \
    if (!(cond)) ::orvane::fuzz::Fail(__FILE__, __LINE__, #cond, ::orvane::fuzz::Detail(__VA_ARGS__)); \
  } while (0)
