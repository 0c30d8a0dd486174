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

// Rows [begin, end) of the picture, 0 <= begin <= end <= height.
struct RowWindow {
  int begin;
  int end;
};

// The pixels of DrawSpanLine that lie within `rows`, and no others: the line
// is clipped and stepped as a whole, so drawing it once per window of a set
// that covers the picture sets exactly the pixels of drawing it once.
void DrawSpanLineRows(const PixelTarget& target, const RowWindow& rows, double x1, double y1, double x2,
                      double y2, std::uint32_t argb);

// A square dot of `size` pixels centred on the pixel (x, y), as QPainter
// fills it: its top-left pixel is (floor(x) − (size − 1) / 2, the same in y).
// Only the pixels within `rows` are set.
void DrawDotRows(const PixelTarget& target, const RowWindow& rows, float x, float y, int size,
                 std::uint32_t argb);

}  // namespace wireview
