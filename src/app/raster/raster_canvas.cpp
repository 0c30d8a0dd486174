#include "app/raster/raster_canvas.hpp"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "render/dash_pattern.hpp"

namespace wireview {
namespace {

constexpr const char* kFixedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// What 8 pt comes to at 96 dots per inch, rounded to whole pixels as the font
// engine does: the window's text on a plain desktop, pixel for pixel.
constexpr int kFixedFontPixels = 11;
// 96 dots per inch, the resolution a plain desktop gives a QImage.
constexpr int kFixedDotsPerMeter = 3780;

}  // namespace

PictureText DesktopText() {
  PictureText text{QFont(QStringLiteral("DejaVu Sans"), 8), false};
  text.font.setStyleHint(QFont::SansSerif);
  return text;
}

std::optional<PictureText> FixedText(std::string& error) {
  static int id = -2;
  if (id == -2) id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFixedFontFile));
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    error = std::string("cannot load the font ") + kFixedFontFile;
    return std::nullopt;
  }
  PictureText text{QFont(families.front()), true};
  text.font.setPixelSize(kFixedFontPixels);
  // What a plain desktop's font configuration asks for (slight hinting, grey
  // antialiasing), asked for explicitly: left to the platform, a scale factor
  // turns hinting off and a font configuration may change both. A character
  // the font lacks is not looked for in other fonts, which differ by machine.
  text.font.setHintingPreference(QFont::PreferVerticalHinting);
  text.font.setStyleStrategy(
      QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
  return text;
}

void UseEmptyFontConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  FcConfigSetCurrent(config);  // takes its own reference
  FcConfigDestroy(config);
}

RasterCanvas::RasterCanvas(int width, int height, qreal device_pixel_ratio, const PictureText& text,
                           const BandOptions& bands)
    : font_(text.font), fixed_text_(text.fixed), width_(width), height_(height), batch_(bands) {
  const QFontMetrics metrics(font_);
  line_height_ = metrics.height();
  ascent_ = metrics.ascent();
  image_ = NewImage(width, height, device_pixel_ratio);
}

QImage RasterCanvas::NewImage(int width, int height, qreal device_pixel_ratio) const {
  // A picture too large for the memory there is comes back null.
  QImage image(static_cast<int>(std::ceil(width * device_pixel_ratio)),
               static_cast<int>(std::ceil(height * device_pixel_ratio)), QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(device_pixel_ratio);
  if (fixed_text_) {
    image.setDotsPerMeterX(kFixedDotsPerMeter);
    image.setDotsPerMeterY(kFixedDotsPerMeter);
  }
  image.fill(Background());
  return image;
}

RasterCanvas::~RasterCanvas() {
  batch_.Wait();
  if (painter_.isActive()) painter_.end();
}

QColor RasterCanvas::ToQColor(Colour colour) {
  return QColor(RedByte(colour), GreenByte(colour), BlueByte(colour));
}

const QColor& RasterCanvas::Background() {
  static const QColor kBackground(192, 192, 192);
  return kBackground;
}

const QColor& RasterCanvas::TextColour() {
  static const QColor kText(0, 0, 0);
  return kText;
}

QPainter& RasterCanvas::Painter() {
  if (!painter_.isActive()) {
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setFont(font_);
    pen_colour_.reset();
    pen_width_ = -1;
  }
  return painter_;
}

void RasterCanvas::UsePen(Colour colour) {
  QPainter& p = Painter();
  if (pen_colour_ == colour && pen_width_ == draw_width_) return;
  QPen pen(ToQColor(colour));
  pen.setWidth(draw_width_);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  pen_colour_ = colour;
  pen_width_ = draw_width_;
}

bool RasterCanvas::Resize(int width, int height, qreal device_pixel_ratio) {
  FlushBatch();
  if (width == width_ && height == height_ && !image_.isNull() &&
      image_.devicePixelRatio() == device_pixel_ratio) {
    return true;
  }
  if (painter_.isActive()) painter_.end();
  QImage resized = NewImage(width, height, device_pixel_ratio);
  if (resized.isNull()) return false;
  {
    QPainter copy(&resized);
    copy.drawImage(0, 0, image_);
  }
  image_ = std::move(resized);
  width_ = width;
  height_ = height;
  batch_direct_ = batch_threads_ != 0 && WritesDirectly();
  return true;
}

const QImage& RasterCanvas::image() {
  FlushBatch();
  if (painter_.isActive()) painter_.end();
  return image_;
}

void RasterCanvas::Clear() {
  FlushBatch();
  QPainter& p = Painter();
  p.fillRect(QRectF(0, 0, width_, height_), Background());
  print_x_ = 0.0F;
  print_y_ = 0.0F;
}

void RasterCanvas::SetDrawWidth(std::int16_t width) { draw_width_ = width < 1 ? std::int16_t{1} : width; }

PixelTarget RasterCanvas::Target() {
  return PixelTarget{reinterpret_cast<std::uint32_t*>(image_.bits()),
                     static_cast<int>(image_.bytesPerLine() / 4), image_.width(), image_.height()};
}

void RasterCanvas::PlotPoint(float x, float y, Colour colour) {
  // A square dot of the draw width, centred on the pixel (x, y).
  const int size = draw_width_;
  print_x_ = x;
  print_y_ = y;
  if (batch_direct_) {
    if (batch_.AddDot(x, y, size, PixelOf(colour))) {
      HandOnFullChunk();
      return;
    }
    FlushBatch();
  }
  if (!WritesDirectly()) {
    const int left = static_cast<int>(std::floor(x)) - (size - 1) / 2;
    const int top = static_cast<int>(std::floor(y)) - (size - 1) / 2;
    Painter().fillRect(left, top, size, size, ToQColor(colour));
    return;
  }
  const std::uint32_t argb = PixelOf(colour);
  const PixelTarget t = Target();
  DrawDotRows(t, RowWindow{0, t.height}, x, y, size, argb);
}

void RasterCanvas::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  if (draw_width_ == 1 && batch_direct_) {
    if (batch_.AddLine(x1, y1, x2, y2, PixelOf(colour))) {
      HandOnFullChunk();
      return;
    }
    FlushBatch();
  }
  if (draw_width_ == 1 && WritesDirectly()) {
    DrawSpanLine(Target(), x1, y1, x2, y2, PixelOf(colour));
    return;
  }
  FlushBatch();
  UsePen(colour);
  painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void RasterCanvas::DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
  // The dashes that reach the picture, however long the line: a dash sets
  // pixels at most a wide line's half width and a pixel beyond its ends.
  const double reach = 4.0 + draw_width_;
  const DashWindow window = WindowInBox(x1, y1, x2, y2, -reach, -reach, width_ + reach, height_ + reach);
  ForEachDashLine(
      x1, y1, x2, y2, phase,
      [&](float ax, float ay, float bx, float by) { DrawLine(ax, ay, bx, by, colour); }, window);
}

void RasterCanvas::PrintLine(std::string_view text) {
  if (!text.empty()) {
    FlushBatch();
    QPainter& p = Painter();
    p.setPen(TextColour());
    pen_colour_.reset();
    p.drawText(QPointF(print_x_, print_y_ + static_cast<float>(ascent_)),
               QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  print_x_ = 0.0F;
  print_y_ += static_cast<float>(line_height_);
}

void RasterCanvas::BeginBatch(int threads) {
  FlushBatch();
  batch_threads_ = threads < 1 ? 1 : threads;
  batch_direct_ = WritesDirectly();
}

void RasterCanvas::EndBatch() {
  FlushBatch();
  batch_threads_ = 0;
  batch_direct_ = false;
}

void RasterCanvas::BeginFrameBlocks(std::size_t count) {
  // Blocks are drawn in bands while a batch gathers what is written directly.
  frame_bands_ = batch_direct_;
  if (!frame_bands_) return;
  frame_height_ = image_.height();
  block_bands_.Begin(frame_height_, BandCount(batch_threads_, frame_height_), count);
}

void RasterCanvas::PrepareFrameBlock(std::size_t index, const FrameBlock& block) {
  if (frame_bands_) block_bands_.Sort(index, block);
}

void RasterCanvas::DrawFrameBlocks(std::span<const FrameBlock> blocks) {
  if (!frame_bands_ || frame_height_ != image_.height()) {
    Canvas::DrawFrameBlocks(blocks);
    return;
  }
  // What was gathered before comes first.
  FlushBatch();
  for (std::size_t first = 0; first < blocks.size();) {
    if (!block_bands_.sorted(first)) {
      // Text and the like are drawn call by call, in their place.
      ReplayFrameBlock(blocks[first], *this);
      FlushBatch();
      ++first;
      continue;
    }
    std::size_t end = first + 1;
    while (end < blocks.size() && block_bands_.sorted(end)) ++end;
    // As for a batch, few dots and lines are drawn in one pass.
    block_bands_.Draw(Target(), blocks, first, end,
                      block_bands_.Draws(first, end) >= batch_.min_parallel_commands());
    for (std::size_t b = first; b < end; ++b) {
      // The settings the calls would have left.
      const BlockBands::Effect& effect = block_bands_.effect(b);
      if (effect.width != 0) draw_width_ = effect.width;
      if (effect.dot) {
        print_x_ = effect.dot_x;
        print_y_ = effect.dot_y;
      }
      for (long p = 0; p < effect.prints; ++p) {
        print_x_ = 0.0F;
        print_y_ += static_cast<float>(line_height_);
      }
    }
    first = end;
  }
}

void RasterCanvas::FlushBatch() {
  if (batch_.empty()) return;
  // The picture is touched here only when nothing draws in the background.
  batch_.Wait();
  batch_.Replay(Target(), batch_threads_);
}

void RasterCanvas::HandOnFullChunk() {
  if (!batch_.full()) return;
  batch_.Wait();
  batch_.Submit(Target(), batch_threads_);
}

AreaBounds RasterCanvas::Bounds() const {
  return AreaBounds{0.0F, 0.0F, static_cast<float>(width_), static_cast<float>(height_)};
}

}  // namespace wireview
