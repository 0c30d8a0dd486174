#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "io/output_buffer.hpp"
#include "math/colour.hpp"
#include "render/canvas.hpp"

namespace wireview {

// How the picture's text is set: the font and the vertical layout of its
// lines in whole pixels, as the raster canvas lays them out (its font
// metrics), so that a vector picture puts every text where the PNG has it.
struct SvgText {
  std::string family = "DejaVu Sans";
  int pixel_size = 11;
  int ascent = 11;       // from the top of a line to its baseline
  int line_height = 13;  // from one line's top to the next one's
};

// The sizes of a vector picture, as the raster picture would have them: the
// frame is drawn on an area of `area_width` × `area_height` (the canvas's
// Bounds); the picture is `width` × `height`, background where nothing is
// drawn; of the drawing it keeps the top-left `kept_width` × `kept_height`,
// as a raster picture that was made smaller and larger again after the frame
// keeps only what the smallest size held.
struct SvgLayout {
  int width = 0;
  int height = 0;
  int area_width = 0;
  int area_height = 0;
  int kept_width = 0;
  int kept_height = 0;
};
// The layout of a picture of width × height whose frame filled it.
SvgLayout WholeLayout(int width, int height);

// A canvas that writes what is drawn on it as an SVG document, element by
// element as the calls come, so that a frame of any size costs no more
// memory than the output's buffer: the background, the dots, the segments
// and the texts in drawing order. Segments that continue one another in the
// same colour and width (the ten segments of a one-coloured edge) become one
// polyline. The pixels are those of the raster canvas: a dot is the square
// of the draw width around its pixel, a line runs through the centres of the
// pixels its ends name, and text has its top-left corner at the print
// position. Drawing with a coordinate that is not a finite number draws
// nothing; text that is not UTF-8 has its bad bytes replaced by U+FFFD, and
// characters XML cannot hold are written as U+FFFD too, so the document is
// always well-formed.
class SvgCanvas final : public Canvas {
 public:
  // Starts the document in `out`, which must outlive the canvas.
  SvgCanvas(OutputBuffer& out, const SvgLayout& layout, SvgText text);
  ~SvgCanvas() override;
  SvgCanvas(const SvgCanvas&) = delete;
  SvgCanvas& operator=(const SvgCanvas&) = delete;

  // Ends the document; nothing may be drawn after it.
  void Finish();

  void Clear() override;
  void SetDrawWidth(std::int16_t width) override;
  void PlotPoint(float x, float y, Colour colour) override;
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override;
  void PrintLine(std::string_view text) override;
  AreaBounds Bounds() const override;

 private:
  // Ends the polyline being extended, if there is one.
  void EndPolyline();
  // The square of the draw width around the pixel (x, y), in `colour`.
  void PutSquare(double x, double y, Colour colour);
  void PutNumber(double value);
  void PutColour(Colour colour);

  OutputBuffer& out_;
  SvgLayout layout_;
  SvgText text_;
  std::int16_t draw_width_ = 1;
  double print_x_ = 0.0;
  double print_y_ = 0.0;
  bool finished_ = false;
  // The polyline still open, its colour, width and last point.
  bool polyline_open_ = false;
  Colour polyline_colour_ = 0;
  std::int16_t polyline_width_ = 1;
  double polyline_x_ = 0.0;
  double polyline_y_ = 0.0;
};

// Writes `text` as XML character data: markup characters escaped, bad UTF-8
// and characters XML cannot hold replaced by U+FFFD.
void PutXmlText(OutputBuffer& out, std::string_view text);

// Draws with `draw` on an SvgCanvas of `layout` and writes the document to
// `path` by OutputFile's rules (a regular file or a new name replaced whole
// or not at all, a symlink's target replaced, a device or FIFO written in
// place). Returns nothing on success, or the reason it failed; on failure
// the name keeps what it held.
std::optional<std::string> WriteSvg(const std::string& path, const SvgLayout& layout, const SvgText& text,
                                    const std::function<void(Canvas&)>& draw);

}  // namespace wireview
