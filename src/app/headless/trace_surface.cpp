#include "app/headless/trace_surface.hpp"

#include <utility>

namespace wireview {

TraceSurface::TraceSurface(TraceWriter& trace, RasterCanvas* raster, int width, int height)
    : trace_(trace),
      raster_(raster),
      bounds_{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)} {}

bool TraceSurface::SetSize(int width, int height) {
  if (raster_ != nullptr && !raster_->Resize(width, height)) return false;
  bounds_ = AreaBounds{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)};
  return true;
}

void TraceSurface::Clear() {
  trace_.Word("clear");
  trace_.EndLine();
  if (raster_ != nullptr) raster_->Clear();
}

void TraceSurface::SetDrawWidth(std::int16_t width) {
  trace_.Word("width");
  trace_.Integer(width);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->SetDrawWidth(width);
}

void TraceSurface::PlotPoint(float x, float y, Colour colour) {
  trace_.Word("point");
  trace_.Number(x);
  trace_.Number(y);
  trace_.Integer(colour);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->PlotPoint(x, y, colour);
}

void TraceSurface::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  trace_.Word("line");
  trace_.Number(x1);
  trace_.Number(y1);
  trace_.Number(x2);
  trace_.Number(y2);
  trace_.Integer(colour);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->DrawLine(x1, y1, x2, y2, colour);
}

void TraceSurface::PrintLine(std::string_view text) {
  trace_.Word("print");
  trace_.Text(text);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->PrintLine(text);
}

void TraceSurface::SetLabelText(StatusLabel label, std::string_view text) {
  trace_.Word("label");
  trace_.Text(StatusLabelName(label));
  trace_.Text(text);
  trace_.EndLine();
}

std::string TraceSurface::InputBox(std::string_view prompt, std::string_view title) {
  trace_.Word("input");
  trace_.Text(title);
  trace_.Text(prompt);
  trace_.EndLine();
  return std::exchange(reply_, std::string());
}

void TraceSurface::ShowMessage(std::string_view text, int style, std::string_view title) {
  trace_.Word("msgbox");
  trace_.Integer(style);
  trace_.Text(title);
  trace_.Text(text);
  trace_.EndLine();
}

}  // namespace wireview
