#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <optional>
#include <string>

#include "app/raster/band_replay.hpp"
#include "app/raster/span_line.hpp"
#include "math/colour.hpp"
#include "render/canvas.hpp"

namespace wireview {

// How a canvas draws its text.
struct PictureText {
  QFont font;
  // Fixed: the text and the picture's stated resolution depend on nothing
  // but the drawing (no screen, scale factor or font configuration).
  bool fixed = false;
};

// The window's text: 8 pt DejaVu Sans, found by the font configuration and
// sized for the screen, so that it follows the desktop's scaling.
PictureText DesktopText();
// The headless picture's text: DejaVu Sans loaded from its file (installed by
// fonts-dejavu-core) at a fixed pixel size; empty, with `error` set, when the
// file cannot be loaded. Needs a QGuiApplication.
std::optional<PictureText> FixedText(std::string& error);
// Replaces the font configuration with an empty one, so that the fixed text
// is rendered with the font library's own defaults whatever the system's or
// the user's font configuration files say (antialiasing, hinting, filters).
// Call before the QGuiApplication is made; the window never calls it.
void UseEmptyFontConfiguration();

// The retained picture: a QImage that every drawing call paints into and that
// the window copies to the screen (the headless mode saves it as a PNG).
class RasterCanvas final : public Canvas {
 public:
  // The picture's logical size in pixels and its device pixel ratio. The
  // image is allocated here, once; ok() tells whether there was memory for it.
  // `bands` tunes how a batch is drawn (BeginBatch).
  RasterCanvas(int width, int height, qreal device_pixel_ratio = 1.0, const PictureText& text = DesktopText(),
               const BandOptions& bands = {});
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;

  // False when the picture could not be allocated.
  bool ok() const { return !image_.isNull(); }
  // A new logical size; the picture is kept at the top-left corner and any new
  // area is filled with the background. The same size costs nothing. False,
  // with the picture and its size unchanged, when there is no memory for it.
  bool Resize(int width, int height, qreal device_pixel_ratio = 1.0);
  // The finished picture; ends any painting in progress.
  const QImage& image();
  // How far down a printed line moves the print position, in logical pixels.
  int line_height() const { return line_height_; }

  static QColor ToQColor(Colour colour);
  static const QColor& Background();
  static const QColor& TextColour();

  void Clear() override;
  void SetDrawWidth(std::int16_t width) override;
  void PlotPoint(float x, float y, Colour colour) override;
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override;
  // Each dash that ForEachDashLine gives is drawn as DrawLine draws it (but
  // those wholly off the picture).
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override;
  void PrintLine(std::string_view text) override;
  AreaBounds Bounds() const override;

  // While a batch is open, dots and one-pixel lines on plain pixels are
  // gathered and drawn in parallel bands, a chunk at a time in the
  // background while the batch goes on, and the rest when it closes, or
  // sooner when anything else is drawn or the picture is read; the pixels are
  // those of drawing each at once. Text, clearing, wider lines and pictures at a
  // device pixel ratio other than 1 are drawn as they come.
  void BeginBatch(int threads) override;
  void EndBatch() override;

  // While a batch gathers what is written directly, a frame's blocks are
  // drawn straight from the blocks in bands (BlockBands): each block is
  // sorted into the bands on its own thread, and the width calls and prints
  // of no text, which set nothing on the picture, only leave the settings as
  // the calls would. A block with text is drawn call by call in its place.
  void BeginFrameBlocks(std::size_t count) override;
  void PrepareFrameBlock(std::size_t index, const FrameBlock& block) override;
  void DrawFrameBlocks(std::span<const FrameBlock> blocks) override;

 private:
  // Draws what the open batch has gathered.
  void FlushBatch();
  // Hands a full chunk of the batch on to be drawn in the background.
  void HandOnFullChunk();
  QPainter& Painter();
  void UsePen(Colour colour);
  // Plain 32-bit pixels at one device pixel per pixel are written directly:
  // the same pixels as QPainter's, without its cost per call.
  bool WritesDirectly() const {
    return image_.format() == QImage::Format_RGB32 && image_.devicePixelRatio() == 1.0;
  }
  PixelTarget Target();

  QImage NewImage(int width, int height, qreal device_pixel_ratio) const;

  QImage image_;
  QPainter painter_;
  QFont font_;
  bool fixed_text_;
  int width_;
  int height_;
  std::int16_t draw_width_ = 1;
  std::optional<Colour> pen_colour_;
  int pen_width_ = -1;
  float print_x_ = 0.0F;
  float print_y_ = 0.0F;
  int line_height_ = 0;
  int ascent_ = 0;
  BandBatch batch_;
  BlockBands block_bands_;
  bool frame_bands_ = false;   // the blocks of the chunk begun are sorted into bands
  int frame_height_ = 0;       // the picture's height they were sorted for
  int batch_threads_ = 0;      // 0: no batch open
  bool batch_direct_ = false;  // a batch is open and gathers what is written directly
};

}  // namespace wireview
