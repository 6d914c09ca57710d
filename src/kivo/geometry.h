// Pixel sizes and rectangles.
#pragma once

namespace orvane::kivo {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Floating-point rectangle for GDI+ drawing.
struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// v × dpi / 96 rounded to the nearest integer, halves away from zero.
inline int ScaleForDpi(int v, int dpi) {
  long long n = static_cast<long long>(v) * dpi;
  return static_cast<int>(n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96));
}

}  // namespace orvane::kivo
