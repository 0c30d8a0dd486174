#pragma once

#include <string>
#include <string_view>

#include "app/surface.hpp"

namespace wireview {

// A surface that is only a canvas: drawing goes to the canvas, the check box
// answers as it is told, the labels show nothing and a box is cancelled at
// once. A frame drawn again for a picture uses one, and so do tests and
// benchmarks that want the viewer's picture without its controls.
class CanvasSurface final : public Surface {
 public:
  explicit CanvasSurface(Canvas& canvas, bool labels_checked = true)
      : canvas_(canvas), labels_checked_(labels_checked) {}

  void Clear() override { canvas_.Clear(); }
  void SetDrawWidth(std::int16_t width) override { canvas_.SetDrawWidth(width); }
  void PlotPoint(float x, float y, Colour colour) override { canvas_.PlotPoint(x, y, colour); }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    canvas_.DrawLine(x1, y1, x2, y2, colour);
  }
  void PrintLine(std::string_view text) override { canvas_.PrintLine(text); }
  AreaBounds Bounds() const override { return canvas_.Bounds(); }
  void BeginBatch(int threads) override { canvas_.BeginBatch(threads); }
  void EndBatch() override { canvas_.EndBatch(); }
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return labels_checked_; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}

 private:
  Canvas& canvas_;
  bool labels_checked_;
};

}  // namespace wireview
