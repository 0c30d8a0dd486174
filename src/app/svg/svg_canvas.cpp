#include "app/svg/svg_canvas.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "io/output_file.hpp"
#include "render/dash_pattern.hpp"

namespace wireview {
namespace {

// The raster canvas's background, (192, 192, 192), and its text colour,
// black, which is also what SVG fills text with when nothing else is said.
constexpr std::string_view kBackground = "#c0c0c0";

// How far a dashed line's phase may be from where the dashed polyline it
// starts on ended (relative to the phase, at least 1): far below what a
// pixel shows.
constexpr double kPhaseSlack = 1e-4;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point, or 0 when it does not start with one; a sequence never reads past
// the end.
std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The range of the second byte excludes overlong forms, surrogates and
  // code points beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0FU;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07U;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (next & 0x3FU);
  }
  code = value;
  return length;
}

// XML 1.0 holds these characters and no others (the C0 controls but tab,
// line feed and carriage return, U+FFFE and U+FFFF are left out).
bool XmlHolds(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Where the SVG puts a line from (x1, y1) to (x2, y2) so that it covers the
// pixels the raster canvas sets. That canvas sets, column by column (row by
// row for a steep line), the pixel the line passes through, floor(y) for a
// line at y, with half a pixel of square cap at either end. A line at whole
// ends runs through the centres of the pixels to the right of and below the
// points it names; a line with any other end is moved by a 64th of a pixel
// only (the raster canvas's own step), which at whole ends would leave a
// pixel's centre on the line's edge and at others makes the pixel whose
// centre the stroke covers the one the raster canvas sets.
void Place(float x1, float y1, float x2, float y2, double& ax, double& ay, double& bx, double& by) {
  const auto whole = [](float v) { return std::nearbyint(v) == v; };
  const double shift = whole(x1) && whole(y1) && whole(x2) && whole(y2) ? 0.5 : 1.0 / 64.0;
  ax = static_cast<double>(x1) + shift;
  ay = static_cast<double>(y1) + shift;
  bx = static_cast<double>(x2) + shift;
  by = static_cast<double>(y2) + shift;
}

}  // namespace

bool SvgText::NeedsRuns(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) return true;
  }
  return false;
}

SvgLayout WholeLayout(int width, int height) {
  return SvgLayout{width, height, width, height, width, height};
}

void PutXmlText(OutputBuffer& out, std::string_view text) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(text, code);
    if (length == 0) {
      out.Put(kReplacement);
      text.remove_prefix(1);
      continue;
    }
    switch (code) {
      case '&': out.Put("&amp;"); break;
      case '<': out.Put("&lt;"); break;
      case '>': out.Put("&gt;"); break;
      // Written as references, so that a parser keeps them as they are
      // rather than turning them into line ends or spaces.
      case '\t': out.Put("&#9;"); break;
      case '\n': out.Put("&#10;"); break;
      case '\r': out.Put("&#13;"); break;
      default:
        if (XmlHolds(code)) {
          out.Put(text.substr(0, length));
        } else {
          out.Put(kReplacement);
        }
    }
    text.remove_prefix(length);
  }
}

SvgCanvas::SvgCanvas(OutputBuffer& out, const SvgLayout& layout, SvgText text, SvgOptions options)
    : out_(out), layout_(layout), text_(std::move(text)), options_(options) {
  visible_.out = &out_;
  if (options_.layered) {
    hidden_out_ = std::make_unique<OutputBuffer>(hidden_text_);
    hidden_.out = hidden_out_.get();
  }
  out_.Put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "version=\"1.1\"");
  if (options_.layered) out_.Put(" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"");
  out_.Put(" width=\"");
  PutNumber(out_, layout_.width);
  out_.Put("\" height=\"");
  PutNumber(out_, layout_.height);
  out_.Put("\" viewBox=\"0 0 ");
  PutNumber(out_, layout_.width);
  out_.Put(" ");
  PutNumber(out_, layout_.height);
  // The raster picture is drawn without antialiasing; its text is
  // antialiased, which text-rendering leaves as it is.
  out_.Put("\" shape-rendering=\"crispEdges\" stroke-linecap=\"square\" font-family=\"");
  PutXmlText(out_, text_.family);
  out_.Put("\" font-size=\"");
  PutNumber(out_, text_.pixel_size);
  out_.Put("\" xml:space=\"preserve\">\n<rect width=\"");
  PutNumber(out_, layout_.width);
  out_.Put("\" height=\"");
  PutNumber(out_, layout_.height);
  out_.Put("\" fill=\"");
  out_.Put(kBackground);
  out_.Put("\"/>\n");
  if (Clipped()) {
    out_.Put("<clipPath id=\"kept\"><rect width=\"");
    PutNumber(out_, layout_.kept_width);
    out_.Put("\" height=\"");
    PutNumber(out_, layout_.kept_height);
    out_.Put("\"/></clipPath>\n");
    // A layered document clips each layer, so that the layers stay groups
    // at the top.
    if (!options_.layered) out_.Put("<g clip-path=\"url(#kept)\">\n");
  }
  if (options_.layered) {
    out_.Put("<g id=\"visible\" inkscape:groupmode=\"layer\" inkscape:label=\"visible\"");
    if (Clipped()) out_.Put(" clip-path=\"url(#kept)\"");
    out_.Put(">\n");
  }
}

SvgCanvas::~SvgCanvas() = default;

void SvgCanvas::Finish() {
  if (finished_) return;
  EndPolyline(visible_);
  if (options_.layered) {
    out_.Put("</g>\n<g id=\"hidden\" inkscape:groupmode=\"layer\" inkscape:label=\"hidden\"");
    if (Clipped()) out_.Put(" clip-path=\"url(#kept)\"");
    out_.Put(">\n");
    EndPolyline(hidden_);
    hidden_out_->Flush();
    out_.Put(hidden_text_.view());
    hidden_text_.str(std::string());
    out_.Put("</g>\n");
  } else if (Clipped()) {
    out_.Put("</g>\n");
  }
  out_.Put("</svg>\n");
  finished_ = true;
}

void SvgCanvas::PutNumber(OutputBuffer& out, double value) {
  // The shortest text that reads back as the same number, as a float where
  // it is one (the canvas's coordinates, moved by a power of two, mostly
  // are): their last digits say nothing a float holds. -0 is 0.
  if (value == 0.0) value = 0.0;
  char text[32];
  const auto narrow = static_cast<float>(value);
  const auto result = static_cast<double>(narrow) == value ? std::to_chars(text, text + sizeof text, narrow)
                                                           : std::to_chars(text, text + sizeof text, value);
  out.Put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void SvgCanvas::PutColour(OutputBuffer& out, Colour colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[7] = {'#'};
  const std::uint8_t parts[3] = {RedByte(colour), GreenByte(colour), BlueByte(colour)};
  for (int i = 0; i < 3; ++i) {
    text[1 + 2 * i] = kHex[parts[i] >> 4];
    text[2 + 2 * i] = kHex[parts[i] & 0xFU];
  }
  out.Put(std::string_view(text, sizeof text));
}

void SvgCanvas::ExtendPolyline(Layer& layer, double x, double y) {
  OutputBuffer& out = *layer.out;
  out.Put(" ");
  PutNumber(out, x);
  out.Put(",");
  PutNumber(out, y);
  layer.x = x;
  layer.y = y;
}

void SvgCanvas::EndPolyline(Layer& layer) {
  if (!layer.open) return;
  layer.out->Put("\"/>\n");
  layer.open = false;
}

bool SvgCanvas::Repeats(Layer& layer, const Element& element) const {
  if ((options_.layered || options_.no_repeats) && layer.last == element) return true;
  layer.last = element;
  return false;
}

void SvgCanvas::Clear() {
  if (finished_) return;
  EndPolyline(visible_);
  visible_.last = Element{};
  if (options_.layered) {
    // What the clear covers is not drawn: the hidden layer, which comes
    // after it, starts again.
    hidden_.open = false;
    hidden_.last = Element{};
    hidden_out_->Flush();
    hidden_text_.str(std::string());
  }
  out_.Put("<rect width=\"");
  PutNumber(out_, layout_.area_width);
  out_.Put("\" height=\"");
  PutNumber(out_, layout_.area_height);
  out_.Put("\" fill=\"");
  out_.Put(kBackground);
  out_.Put("\"/>\n");
  print_x_ = 0.0;
  print_y_ = 0.0;
}

void SvgCanvas::SetDrawWidth(std::int16_t width) { draw_width_ = width < 1 ? std::int16_t{1} : width; }

void SvgCanvas::PlotPoint(float x, float y, Colour colour) {
  print_x_ = x;
  print_y_ = y;
  if (finished_ || !Finite(x, y)) return;
  PutSquare(std::floor(static_cast<double>(x)), std::floor(static_cast<double>(y)), colour);
}

void SvgCanvas::PutSquare(double x, double y, Colour colour) {
  // The square the raster canvas fills around the pixel (x, y): its top-left
  // pixel is (x − (size − 1) / 2, the same in y). One wholly off the area
  // sets no pixel of the picture.
  const int size = draw_width_;
  const double left = x - (size - 1) / 2;
  const double top = y - (size - 1) / 2;
  if (left + size <= 0.0 || top + size <= 0.0 || left >= layout_.area_width || top >= layout_.area_height) {
    return;
  }
  if (Repeats(visible_, Element{Element::Kind::Square, left, top, 0.0, 0.0, 0.0, colour, draw_width_}))
    return;
  EndPolyline(visible_);
  OutputBuffer& out = *visible_.out;
  out.Put("<rect x=\"");
  PutNumber(out, left);
  out.Put("\" y=\"");
  PutNumber(out, top);
  out.Put("\" width=\"");
  PutNumber(out, size);
  out.Put("\" height=\"");
  PutNumber(out, size);
  out.Put("\" fill=\"");
  PutColour(out, colour);
  out.Put("\"/>\n");
}

void SvgCanvas::StartPolyline(Layer& layer, double x, double y, Colour colour, const double* phase) {
  EndPolyline(layer);
  OutputBuffer& out = *layer.out;
  out.Put("<polyline fill=\"none\" stroke=\"");
  PutColour(out, colour);
  if (draw_width_ != 1) {
    out.Put("\" stroke-width=\"");
    PutNumber(out, draw_width_);
  }
  if (phase != nullptr) {
    out.Put("\" stroke-dasharray=\"");
    PutNumber(out, kDashOn);
    out.Put(" ");
    PutNumber(out, kDashOff);
    out.Put("\" stroke-dashoffset=\"");
    PutNumber(out, *phase);
  }
  out.Put("\" points=\"");
  PutNumber(out, x);
  out.Put(",");
  PutNumber(out, y);
  layer.open = true;
  layer.dashed = phase != nullptr;
  layer.colour = colour;
  layer.width = draw_width_;
}

void SvgCanvas::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  if (finished_ || !Finite(x1, y1) || !Finite(x2, y2)) return;
  Layer& layer = visible_;
  if (x1 == x2 && y1 == y2) {
    // A line without length is the one pixel nearest its point, as the
    // raster canvas sets it (the square of the width around it). Where a
    // polyline of its colour ends on that point, its square end has set
    // that pixel already.
    const double x = std::nearbyint(static_cast<double>(x1));
    const double y = std::nearbyint(static_cast<double>(y1));
    if (layer.open && !layer.dashed && layer.colour == colour && layer.width == draw_width_ &&
        layer.x == x + 0.5 && layer.y == y + 0.5) {
      return;
    }
    PutSquare(x, y, colour);
    return;
  }
  double ax = 0.0;
  double ay = 0.0;
  double bx = 0.0;
  double by = 0.0;
  Place(x1, y1, x2, y2, ax, ay, bx, by);
  if (Repeats(layer, Element{Element::Kind::Segment, ax, ay, bx, by, 0.0, colour, draw_width_})) return;
  const bool continues = layer.open && !layer.dashed && layer.colour == colour &&
                         layer.width == draw_width_ && layer.x == ax && layer.y == ay;
  if (!continues) StartPolyline(layer, ax, ay, colour, nullptr);
  ExtendPolyline(layer, bx, by);
}

void SvgCanvas::DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
  // A line without length, or at a phase that is not a number, has no
  // dashes on the raster canvas.
  if (finished_ || !Finite(x1, y1) || !Finite(x2, y2) || !std::isfinite(phase) || (x1 == x2 && y1 == y2)) {
    return;
  }
  Layer& layer = HiddenLayer();
  double ax = 0.0;
  double ay = 0.0;
  double bx = 0.0;
  double by = 0.0;
  Place(x1, y1, x2, y2, ax, ay, bx, by);
  const double start = phase;
  if (Repeats(layer, Element{Element::Kind::Dashed, ax, ay, bx, by, start, colour, draw_width_})) return;
  // The pattern runs on along a polyline: a line that starts where the last
  // one ended, at the phase it ended at, continues it. The phases are the
  // frame's sums of lengths in floats; a difference far below a pixel does
  // not show.
  const bool continues = layer.open && layer.dashed && layer.colour == colour && layer.width == draw_width_ &&
                         layer.x == ax && layer.y == ay &&
                         std::abs(layer.phase - start) <= kPhaseSlack * (1.0 + std::abs(start));
  if (!continues) StartPolyline(layer, ax, ay, colour, &start);
  ExtendPolyline(layer, bx, by);
  layer.phase = start + std::hypot(bx - ax, by - ay);
}

void SvgCanvas::PrintLine(std::string_view text) {
  if (!finished_ && !text.empty() && Finite(print_x_, print_y_)) {
    EndPolyline(visible_);
    visible_.last = Element{};
    OutputBuffer& out = *visible_.out;
    const auto put_run = [&](std::string_view run, double x) {
      out.Put("<text x=\"");
      PutNumber(out, print_x_ + x);
      out.Put("\" y=\"");
      PutNumber(out, print_y_ + text_.ascent);
      out.Put("\">");
      PutXmlText(out, run);
      out.Put("</text>\n");
    };
    if (text_.layout && SvgText::NeedsRuns(text)) {
      for (const SvgText::Run& run : text_.layout(text)) {
        if (!run.text.empty()) {
          put_run(run.text, run.x);
        } else if (run.width > 0.0 && run.height > 0.0) {
          // The box's outline inside its bounds, as thin and as smooth as
          // the font draws it.
          constexpr double kStroke = 0.6;
          out.Put("<rect x=\"");
          PutNumber(out, print_x_ + run.x + kStroke / 2);
          out.Put("\" y=\"");
          PutNumber(out, print_y_ + text_.ascent - run.top + kStroke / 2);
          out.Put("\" width=\"");
          PutNumber(out, run.width - kStroke);
          out.Put("\" height=\"");
          PutNumber(out, run.height - kStroke);
          out.Put("\" fill=\"none\" stroke=\"#000000\" stroke-width=\"");
          PutNumber(out, kStroke);
          out.Put("\" shape-rendering=\"geometricPrecision\"/>\n");
        }
      }
    } else {
      put_run(text, 0.0);
    }
  }
  print_x_ = 0.0;
  print_y_ += text_.line_height;
}

AreaBounds SvgCanvas::Bounds() const {
  return AreaBounds{0.0F, 0.0F, static_cast<float>(layout_.area_width),
                    static_cast<float>(layout_.area_height)};
}

std::optional<std::string> WriteSvg(OutputFile& out, const SvgLayout& layout, const SvgText& text,
                                    const std::function<void(Canvas&)>& draw, SvgOptions options) {
  OutputBuffer buffer(out);
  SvgCanvas canvas(buffer, layout, text, options);
  draw(canvas);
  canvas.Finish();
  buffer.Flush();
  if (const int failed = buffer.error(); failed != 0) return ErrorText(failed);
  return std::nullopt;
}

std::optional<std::string> WriteSvg(const std::string& path, const SvgLayout& layout, const SvgText& text,
                                    const std::function<void(Canvas&)>& draw, SvgOptions options) {
  OutputFile file;
  if (const int error = file.Open(path); error != 0) return ErrorText(error);
  if (auto reason = WriteSvg(file, layout, text, draw, options)) {
    file.Discard();
    return reason;
  }
  if (const int error = file.Commit(); error != 0) return ErrorText(error);
  return std::nullopt;
}

}  // namespace wireview
