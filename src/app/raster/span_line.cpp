#include "app/raster/span_line.hpp"

#include <algorithm>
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

// Sets one pixel if it lies on the picture and within rows [rows.begin, rows.end).
void Put(const PixelTarget& t, const RowWindow& rows, int x, int y, std::uint32_t argb) {
  if (x < 0 || x >= t.width || y < rows.begin || y >= rows.end) return;
  t.pixels[static_cast<std::ptrdiff_t>(y) * t.stride + x] = argb;
}

// Steps along the major axis `a` (with the minor axis `b`): major coordinates
// a1 < a2 in 26.6, the minor b1 at a1 in 26.6, its increment per major pixel
// in 16.16. `put(major, minor)` receives pixel coordinates.
//
// Only major coordinates in [major_begin, major_end) are visited; the minor
// coordinate at the first of them is the one the steps before it would have
// reached (the sum of whole numbers is exact), so a part of the line comes out
// as the same pixels as the whole line.
template <typename PutFn>
void Step(int a1, int a2, int b1, int b2, int major_begin, int major_end, PutFn put) {
  const int inc = FixedDiv16(b2 - b1, a2 - a1);
  int b = b1 * 1024;  // 26.6 to 16.16
  // Half a pixel more at either end: the square caps.
  a1 -= 32;
  b -= inc >> 1;
  a2 += 32;
  int a = (a1 + 32) >> 6;
  int end = (a2 + 32) >> 6;
  if (a == end) return;
  const int round = inc > 0 ? 32 : 0;
  b += static_cast<int>((static_cast<long long>((a * 64) + round - a1) * inc) >> 6);
  if (end > major_end) end = major_end;
  if (a < major_begin) {
    if (major_begin >= end) return;
    b = static_cast<int>(b + static_cast<long long>(major_begin - a) * inc);
    a = major_begin;
  }
  if (a >= end) return;
  do {
    put(a, b >> 16);
    b += inc;
  } while (++a < end);
}

}  // namespace

void DrawSpanLineRows(const PixelTarget& target, const RowWindow& rows, double x1, double y1, double x2,
                      double y2, std::uint32_t argb) {
  // A line with an end that is not a number sets no pixel.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (x1 == x2 && y1 == y2) {
    Put(target, rows, static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)), argb);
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
    // Stepped by rows: only the window's rows are visited.
    Step(fy1, fy2, fx1, fx2, rows.begin, rows.end, [&](int y, int x) { Put(target, rows, x, y, argb); });
  } else {
    if (fx1 == fx2) return;
    if (fx1 > fx2) {
      std::swap(fx1, fx2);
      std::swap(fy1, fy2);
    }
    Step(fx1, fx2, fy1, fy2, 0, target.width, [&](int x, int y) { Put(target, rows, x, y, argb); });
  }
}

void DrawDotRows(const PixelTarget& target, const RowWindow& rows, float x, float y, int size,
                 std::uint32_t argb) {
  const int left = static_cast<int>(std::floor(x)) - (size - 1) / 2;
  const int top = static_cast<int>(std::floor(y)) - (size - 1) / 2;
  const int first_col = std::max(left, 0);
  const int end_col = std::min(left + size, target.width);
  for (int row = std::max(top, rows.begin); row < std::min(top + size, rows.end); ++row) {
    std::uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(row) * target.stride;
    for (int col = first_col; col < end_col; ++col) line[col] = argb;
  }
}

void DrawSpanLine(const PixelTarget& target, double x1, double y1, double x2, double y2, std::uint32_t argb) {
  DrawSpanLineRows(target, RowWindow{0, target.height}, x1, y1, x2, y2, argb);
}

}  // namespace wireview
