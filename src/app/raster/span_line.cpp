#include "app/raster/span_line.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace wireview {
namespace {

// Truncation towards zero into 26.6 fixed point.
int ToFixed26(double v) { return static_cast<int>(v * 64.0); }

// (a << 16) / b, widened when the shift would overflow.
int FixedDiv16(int a, int b) {
  if (std::abs(a) > 0x7fff) return static_cast<int>((static_cast<long long>(a) * 65536) / b);
  return (a * 65536) / b;
}

// Clips the line to [xmin, xmax] × [ymin, ymax] the way the raster engine
// does: x first, then y, each end moved along the line. False when nothing is
// left.
bool Clip(double& x1, double& y1, double& x2, double& y2, double xmin, double xmax, double ymin,
          double ymax) {
  if (x1 < xmin) {
    if (x2 <= xmin) return false;
    y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
    x1 = xmin;
  } else if (x1 > xmax) {
    if (x2 >= xmax) return false;
    y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
    x1 = xmax;
  }
  if (x2 < xmin) {
    y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
    x2 = xmin;
  } else if (x2 > xmax) {
    y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
    x2 = xmax;
  }
  if (y1 < ymin) {
    if (y2 <= ymin) return false;
    x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
    y1 = ymin;
  } else if (y1 > ymax) {
    if (y2 >= ymax) return false;
    x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
    y1 = ymax;
  }
  if (y2 < ymin) {
    x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
    y2 = ymin;
  } else if (y2 > ymax) {
    x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
    y2 = ymax;
  }
  return true;
}

void Put(const PixelTarget& t, int x, int y, std::uint32_t argb) {
  if (x < 0 || x >= t.width || y < 0 || y >= t.height) return;
  t.pixels[static_cast<std::ptrdiff_t>(y) * t.stride + x] = argb;
}

// Steps along the major axis `a` (with the minor axis `b`): major coordinates
// a1 < a2 in 26.6, the minor b1 at a1 in 26.6, its increment per major pixel
// in 16.16. `put(major, minor)` receives pixel coordinates.
template <typename PutFn>
void Step(int a1, int a2, int b1, int b2, PutFn put) {
  const int inc = FixedDiv16(b2 - b1, a2 - a1);
  int b = b1 * 1024;  // 26.6 to 16.16
  // Half a pixel more at either end: the square caps.
  a1 -= 32;
  b -= inc >> 1;
  a2 += 32;
  int a = (a1 + 32) >> 6;
  const int end = (a2 + 32) >> 6;
  if (a == end) return;
  const int round = inc > 0 ? 32 : 0;
  b += static_cast<int>((static_cast<long long>((a * 64) + round - a1) * inc) >> 6);
  do {
    put(a, b >> 16);
    b += inc;
  } while (++a < end);
}

}  // namespace

void DrawSpanLine(const PixelTarget& target, double x1, double y1, double x2, double y2, std::uint32_t argb) {
  if (x1 == x2 && y1 == y2) {
    Put(target, static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)), argb);
    return;
  }
  if (!Clip(x1, y1, x2, y2, -1.0, target.width + 1.0, -1.0, target.height + 1.0)) return;
  int fx1 = ToFixed26(x1);
  int fy1 = ToFixed26(y1);
  int fx2 = ToFixed26(x2);
  int fy2 = ToFixed26(y2);
  if (std::abs(fx2 - fx1) < std::abs(fy2 - fy1)) {
    if (fy1 > fy2) {
      std::swap(fx1, fx2);
      std::swap(fy1, fy2);
    }
    Step(fy1, fy2, fx1, fx2, [&](int y, int x) { Put(target, x, y, argb); });
  } else {
    if (fx1 == fx2) return;
    if (fx1 > fx2) {
      std::swap(fx1, fx2);
      std::swap(fy1, fy2);
    }
    Step(fx1, fx2, fy1, fy2, [&](int x, int y) { Put(target, x, y, argb); });
  }
}

}  // namespace wireview
