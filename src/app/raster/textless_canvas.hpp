#pragma once

#include <cstdint>
#include <string_view>

#include "app/raster/raster_canvas.hpp"
#include "render/canvas.hpp"

namespace wireview {

// A raster canvas that leaves the frame's texts out (the point labels and the
// camera vectors in the corner) and draws its dots and segments: for a
// thumbnail, where at a file manager's sizes text is only noise, and for
// counting a frame's allocations, as Qt's own text drawing allocates on every
// call. The frame's blocks come call by call, through the default of Canvas,
// so that a block's text is left out too.
class TextlessCanvas final : public Canvas {
 public:
  explicit TextlessCanvas(RasterCanvas& picture) : picture_(picture) {}
  void Clear() override { picture_.Clear(); }
  void SetDrawWidth(std::int16_t width) override { picture_.SetDrawWidth(width); }
  void PlotPoint(float x, float y, Colour colour) override { picture_.PlotPoint(x, y, colour); }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    picture_.DrawLine(x1, y1, x2, y2, colour);
  }
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override {
    picture_.DrawDashedLine(x1, y1, x2, y2, colour, phase);
  }
  void PrintLine(std::string_view) override {}
  AreaBounds Bounds() const override { return picture_.Bounds(); }
  void BeginBatch(int threads) override { picture_.BeginBatch(threads); }
  void EndBatch() override { picture_.EndBatch(); }

 private:
  RasterCanvas& picture_;
};

}  // namespace wireview
