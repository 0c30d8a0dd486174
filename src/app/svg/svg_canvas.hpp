#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/output_buffer.hpp"
#include "math/colour.hpp"
#include "render/canvas.hpp"

namespace wireview {

// How the picture's text is set: the font and the vertical layout of its
// lines in whole pixels, as the raster canvas lays them out (its font
// metrics), so that a vector picture puts every text where the PNG has it.
struct SvgText {
  // A piece of a line of text and where it starts, in pixels from the
  // line's start; or, with no text, the outline of the font's box for a
  // character it has no glyph for, `width` × `height` with its top `top`
  // pixels above the baseline.
  struct Run {
    std::string text;
    double x = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
  };
  // Where the raster canvas puts the pieces of a line that holds a control
  // character (NeedsRuns): a tab moves on to the next tab stop, a line or
  // page break takes no room, and any other control is the font's box.
  // Empty: the line is one run as it is.
  using Layout = std::function<std::vector<Run>(std::string_view line)>;

  std::string family = "DejaVu Sans";
  int pixel_size = 11;
  int ascent = 11;       // from the top of a line to its baseline
  int line_height = 13;  // from one line's top to the next one's
  Layout layout;

  // Whether `line` holds a control character (C0, DEL or C1), which only the
  // raster canvas's layout can place. A line without one is set by the
  // picture's reader as it is.
  static bool NeedsRuns(std::string_view line);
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

// How the document is arranged.
struct SvgOptions {
  // The drawing in two layers, groups a plotter's software or an editor
  // takes apart (Inkscape layers, top-level groups): <g id="visible"> holds
  // what is drawn as the calls come (clears, dots, lines, texts) and
  // <g id="hidden">, after it, the dashed lines, which are kept in memory
  // until the document ends (what a clear covers is dropped). A picture that
  // keeps only part of its frame clips each layer.
  bool layered = false;
  // An element the same as the one just written in its layer (a dense mesh's
  // dots and segments shorter than a pixel, drawn again and again at one
  // place) is left out; a layered document always leaves them out.
  bool no_repeats = false;
};

// A canvas that writes what is drawn on it as an SVG document, element by
// element as the calls come, so that a frame of any size costs no more
// memory than the output's buffer (a layered document keeps the text of its
// hidden layer, a part of the output, until the end): the background, the
// dots, the segments, the dashed lines and the texts in drawing order.
// Segments that continue one another in the same colour and width (the ten
// segments of a one-coloured edge) become one polyline; so do dashed lines
// (stroke-dasharray "4 3", the pattern of render/dash_pattern.hpp, and
// stroke-dashoffset their phase) whose phase goes on where the one before
// ended. In a layered document an element the same as the one just written
// in its layer (the same square, the same segment or dashed line, in the
// same colour and width) is left out: it would set the same pixels again.
// The pixels are those of the raster canvas: a dot is the square of the draw
// width around its pixel, a line at whole ends runs through the centres of
// the pixels its ends name (one at other ends, along its own ends), and
// text has its top-left corner at the print position. Drawing with a
// coordinate that is not a finite number draws nothing; text that is not
// UTF-8 has its bad bytes replaced by U+FFFD, and characters XML cannot hold
// are written as U+FFFD too, so the document is always well-formed.
class SvgCanvas final : public Canvas {
 public:
  // Starts the document in `out`, which must outlive the canvas.
  SvgCanvas(OutputBuffer& out, const SvgLayout& layout, SvgText text, SvgOptions options = {});
  ~SvgCanvas() override;
  SvgCanvas(const SvgCanvas&) = delete;
  SvgCanvas& operator=(const SvgCanvas&) = delete;

  // Ends the document; nothing may be drawn after it.
  void Finish();

  void Clear() override;
  void SetDrawWidth(std::int16_t width) override;
  void PlotPoint(float x, float y, Colour colour) override;
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override;
  // The dashed line whole, as a polyline with the dash pattern: the picture
  // librsvg or a plotter draws has the dashes of the raster canvas.
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override;
  void PrintLine(std::string_view text) override;
  AreaBounds Bounds() const override;

 private:
  // What one call wrote: a square, a segment of a polyline or a dashed line.
  struct Element {
    enum class Kind : std::uint8_t { None, Square, Segment, Dashed };
    Kind kind = Kind::None;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0;
    Colour colour = 0;
    std::int16_t width = 0;
    bool operator==(const Element&) const = default;
  };
  // Where elements are written: the document, or the hidden layer's text.
  struct Layer {
    OutputBuffer* out = nullptr;
    // The polyline still open, whether it is dashed, its colour, width, last
    // point and, dashed, the phase at that point.
    bool open = false;
    bool dashed = false;
    Colour colour = 0;
    std::int16_t width = 1;
    double x = 0.0;
    double y = 0.0;
    double phase = 0.0;
    Element last;  // the element just written, for a layered document
  };

  // The layer the dashed lines go to.
  Layer& HiddenLayer() { return options_.layered ? hidden_ : visible_; }
  // Ends the polyline being extended, if there is one.
  // The open polyline of `layer` goes on to (x, y).
  static void ExtendPolyline(Layer& layer, double x, double y);
  static void EndPolyline(Layer& layer);
  // Whether `element` repeats the one just written in `layer` (leaving it
  // out); otherwise it becomes the one just written.
  bool Repeats(Layer& layer, const Element& element) const;
  // The square of the draw width around the pixel (x, y), in `colour`.
  void PutSquare(double x, double y, Colour colour);
  // The start of a polyline: its stroke and, dashed, its pattern.
  void StartPolyline(Layer& layer, double x, double y, Colour colour, const double* phase);
  static void PutNumber(OutputBuffer& out, double value);
  static void PutColour(OutputBuffer& out, Colour colour);
  bool Clipped() const { return layout_.kept_width < layout_.width || layout_.kept_height < layout_.height; }

  OutputBuffer& out_;
  SvgLayout layout_;
  SvgText text_;
  SvgOptions options_;
  std::int16_t draw_width_ = 1;
  double print_x_ = 0.0;
  double print_y_ = 0.0;
  bool finished_ = false;
  Layer visible_;
  // The hidden layer of a layered document, kept until the end.
  Layer hidden_;
  std::ostringstream hidden_text_;
  std::unique_ptr<OutputBuffer> hidden_out_;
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
                                    const std::function<void(Canvas&)>& draw, SvgOptions options = {});
// The same into the open output `out`, which the caller finishes and
// publishes (or drops on failure).
std::optional<std::string> WriteSvg(OutputFile& out, const SvgLayout& layout, const SvgText& text,
                                    const std::function<void(Canvas&)>& draw, SvgOptions options = {});

}  // namespace wireview
