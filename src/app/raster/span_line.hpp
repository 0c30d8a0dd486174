#pragma once

#include <cstdint>

namespace wireview {

// A 32-bit pixel buffer: `pixels` rows of `stride` pixels, `width` × `height`
// of them on the picture.
struct PixelTarget {
  std::uint32_t* pixels;
  int stride;
  int width;
  int height;
};

// Draws an aliased line one pixel wide with square caps from (x1, y1) to
// (x2, y2), opaque, setting exactly the pixels QPainter's raster engine sets
// for the same line: the line is clipped in floating point to one pixel
// outside the picture, taken to 26.6 fixed point, extended by half a pixel at
// both ends, and stepped along its major axis in 16.16 fixed point, one pixel
// per column (or row), at the pixel centres.
void DrawSpanLine(const PixelTarget& target, double x1, double y1, double x2, double y2, std::uint32_t argb);

}  // namespace wireview
