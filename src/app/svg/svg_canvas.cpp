#include "app/svg/svg_canvas.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "io/output_file.hpp"

namespace wireview {
namespace {

// The raster canvas's background, (192, 192, 192), and its text colour,
// black, which is also what SVG fills text with when nothing else is said.
constexpr std::string_view kBackground = "#c0c0c0";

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

}  // namespace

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

SvgCanvas::SvgCanvas(OutputBuffer& out, const SvgLayout& layout, SvgText text)
    : out_(out), layout_(layout), text_(std::move(text)) {
  out_.Put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "version=\"1.1\"");
  out_.Put(" width=\"");
  PutNumber(layout_.width);
  out_.Put("\" height=\"");
  PutNumber(layout_.height);
  out_.Put("\" viewBox=\"0 0 ");
  PutNumber(layout_.width);
  out_.Put(" ");
  PutNumber(layout_.height);
  // The raster picture is drawn without antialiasing; its text is
  // antialiased, which text-rendering leaves as it is.
  out_.Put("\" shape-rendering=\"crispEdges\" stroke-linecap=\"square\" font-family=\"");
  PutXmlText(out_, text_.family);
  out_.Put("\" font-size=\"");
  PutNumber(text_.pixel_size);
  out_.Put("\" xml:space=\"preserve\">\n<rect width=\"");
  PutNumber(layout_.width);
  out_.Put("\" height=\"");
  PutNumber(layout_.height);
  out_.Put("\" fill=\"");
  out_.Put(kBackground);
  out_.Put("\"/>\n");
  if (layout_.kept_width < layout_.width || layout_.kept_height < layout_.height) {
    out_.Put("<clipPath id=\"kept\"><rect width=\"");
    PutNumber(layout_.kept_width);
    out_.Put("\" height=\"");
    PutNumber(layout_.kept_height);
    out_.Put("\"/></clipPath>\n<g clip-path=\"url(#kept)\">\n");
  }
}

SvgCanvas::~SvgCanvas() = default;

void SvgCanvas::Finish() {
  if (finished_) return;
  EndPolyline();
  if (layout_.kept_width < layout_.width || layout_.kept_height < layout_.height) out_.Put("</g>\n");
  out_.Put("</svg>\n");
  finished_ = true;
}

void SvgCanvas::PutNumber(double value) {
  // The shortest text that reads back as the same number; -0 is 0.
  if (value == 0.0) value = 0.0;
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out_.Put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void SvgCanvas::PutColour(Colour colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[7] = {'#'};
  const std::uint8_t parts[3] = {RedByte(colour), GreenByte(colour), BlueByte(colour)};
  for (int i = 0; i < 3; ++i) {
    text[1 + 2 * i] = kHex[parts[i] >> 4];
    text[2 + 2 * i] = kHex[parts[i] & 0xFU];
  }
  out_.Put(std::string_view(text, sizeof text));
}

void SvgCanvas::EndPolyline() {
  if (!polyline_open_) return;
  out_.Put("\"/>\n");
  polyline_open_ = false;
}

void SvgCanvas::Clear() {
  if (finished_) return;
  EndPolyline();
  out_.Put("<rect width=\"");
  PutNumber(layout_.area_width);
  out_.Put("\" height=\"");
  PutNumber(layout_.area_height);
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
  EndPolyline();
  out_.Put("<rect x=\"");
  PutNumber(left);
  out_.Put("\" y=\"");
  PutNumber(top);
  out_.Put("\" width=\"");
  PutNumber(size);
  out_.Put("\" height=\"");
  PutNumber(size);
  out_.Put("\" fill=\"");
  PutColour(colour);
  out_.Put("\"/>\n");
}

void SvgCanvas::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  if (finished_ || !Finite(x1, y1) || !Finite(x2, y2)) return;
  if (x1 == x2 && y1 == y2) {
    // A line without length is the one pixel nearest its point, as the
    // raster canvas sets it (the square of the width around it). Where a
    // polyline of its colour ends on that point, its square end has set
    // that pixel already.
    const double x = std::nearbyint(static_cast<double>(x1));
    const double y = std::nearbyint(static_cast<double>(y1));
    if (polyline_open_ && polyline_colour_ == colour && polyline_width_ == draw_width_ &&
        polyline_x_ == x + 0.5 && polyline_y_ == y + 0.5) {
      return;
    }
    PutSquare(x, y, colour);
    return;
  }
  // The raster canvas sets the pixels to the right of and below the point a
  // coordinate names: the line runs through their centres.
  const double ax = static_cast<double>(x1) + 0.5;
  const double ay = static_cast<double>(y1) + 0.5;
  const double bx = static_cast<double>(x2) + 0.5;
  const double by = static_cast<double>(y2) + 0.5;
  const bool continues = polyline_open_ && polyline_colour_ == colour && polyline_width_ == draw_width_ &&
                         polyline_x_ == ax && polyline_y_ == ay;
  if (!continues) {
    EndPolyline();
    out_.Put("<polyline fill=\"none\" stroke=\"");
    PutColour(colour);
    if (draw_width_ != 1) {
      out_.Put("\" stroke-width=\"");
      PutNumber(draw_width_);
    }
    out_.Put("\" points=\"");
    PutNumber(ax);
    out_.Put(",");
    PutNumber(ay);
    polyline_open_ = true;
    polyline_colour_ = colour;
    polyline_width_ = draw_width_;
  }
  out_.Put(" ");
  PutNumber(bx);
  out_.Put(",");
  PutNumber(by);
  polyline_x_ = bx;
  polyline_y_ = by;
}

void SvgCanvas::PrintLine(std::string_view text) {
  if (!finished_ && !text.empty() && Finite(print_x_, print_y_)) {
    EndPolyline();
    out_.Put("<text x=\"");
    PutNumber(print_x_);
    out_.Put("\" y=\"");
    PutNumber(print_y_ + text_.ascent);
    out_.Put("\">");
    PutXmlText(out_, text);
    out_.Put("</text>\n");
  }
  print_x_ = 0.0;
  print_y_ += text_.line_height;
}

AreaBounds SvgCanvas::Bounds() const {
  return AreaBounds{0.0F, 0.0F, static_cast<float>(layout_.area_width),
                    static_cast<float>(layout_.area_height)};
}

std::optional<std::string> WriteSvg(const std::string& path, const SvgLayout& layout, const SvgText& text,
                                    const std::function<void(Canvas&)>& draw) {
  OutputFile file;
  if (const int error = file.Open(path); error != 0) return ErrorText(error);
  int failed = 0;
  {
    OutputBuffer buffer(file);
    SvgCanvas canvas(buffer, layout, text);
    draw(canvas);
    canvas.Finish();
    buffer.Flush();
    failed = buffer.error();
  }
  if (failed != 0) {
    file.Discard();
    return ErrorText(failed);
  }
  if (const int error = file.Commit(); error != 0) return ErrorText(error);
  return std::nullopt;
}

}  // namespace wireview
