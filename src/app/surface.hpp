#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "math/colour.hpp"
#include "render/message_sink.hpp"

namespace wireview {

// The drawing area in pixels: left and top are 0, width and height follow the
// window's (or the headless run's) current inner size.
struct AreaBounds {
  float left = 0.0F;
  float top = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};

// The retained drawing surface. Coordinates are pixels, x rightwards and y
// downwards from the top-left corner.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Fills the surface with the background; the print position becomes (0, 0).
  virtual void Clear() = 0;
  // Thickness in pixels of later points and lines.
  virtual void SetDrawWidth(std::int16_t width) = 0;
  // A dot of the draw width centred on (x, y); the print position becomes (x, y).
  virtual void PlotPoint(float x, float y, Colour colour) = 0;
  virtual void DrawLine(float x1, float y1, float x2, float y2, Colour colour) = 0;
  // Text with its top-left corner at the print position, which then moves to
  // x = 0 of the next text line.
  virtual void PrintLine(std::string_view text) = 0;
  virtual AreaBounds Bounds() const = 0;

  // Drawing calls from here to EndBatch may be gathered and carried out
  // together, on up to `threads` threads; the picture comes out as if each had
  // been carried out at once, and anything that reads the picture first sees
  // it whole. A surface that draws at once needs neither.
  virtual void BeginBatch(int threads) { static_cast<void>(threads); }
  virtual void EndBatch() {}
};

enum class StatusLabel { LabelX, LabelY, LabelZ, LabelRo, LabelEl, LabelFOV };
inline constexpr int kStatusLabelCount = 6;

const char* StatusLabelName(StatusLabel label);

// Everything the viewer needs from its platform: the canvas, the status
// labels, the check box and the two modal boxes.
class Surface : public Canvas, public MessageSink {
 public:
  // The label shows `text` at once and sizes itself to it.
  virtual void SetLabelText(StatusLabel label, std::string_view text) = 0;
  // CheckLabels: true while ticked.
  virtual bool LabelsChecked() const = 0;
  // Modal; the entry field starts empty. The typed text, or "" when cancelled.
  virtual std::string InputBox(std::string_view prompt, std::string_view title) = 0;
};

}  // namespace wireview
