// Pixel buffer of the headless GDI+ stand-in: premultiplied ARGB.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::kivo::headless {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row-major, premultiplied ARGB
};

}  // namespace orvane::kivo::headless
