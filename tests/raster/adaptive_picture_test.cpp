// The picture of a model with edges of as many segments as they need against
// the picture with ten to every edge: the bunny as the viewer opens it, on
// the raster canvas, in the sequential and the parallel frame.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/raster/raster_canvas.hpp"
#include "camera/camera.hpp"
#include "render/frame.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/parallel_frame.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

std::unique_ptr<SceneTable> Bunny() {
  std::ifstream in(BUNNY_WVS, std::ios::binary);
  SceneReadResult read = ReadSceneText(in);
  EXPECT_TRUE(read.ok()) << read.error;
  if (!read.ok()) return std::make_unique<SceneTable>();
  return std::make_unique<SceneTable>(std::move(read.scene->Objects));
}

QImage Picture(SceneTable& objects, const CameraState& start, Segments segments, HiddenMode hidden,
               int threads, int width, int height) {
  RasterCanvas canvas(width, height);
  CameraState camera = start;
  SilentMessages quiet;
  SceneLines scene_lines;
  FrameLines lines = scene_lines.Prepare(objects, camera, DrawingStyle{EdgeMode::All, hidden});
  lines.segments = segments;
  ParallelFrame frame(threads);
  frame.Render(objects, camera, canvas, quiet, false, lines);
  return canvas.image().copy();
}

struct Difference {
  long drawn = 0;   // pixels off the background in either picture
  long differ = 0;  // pixels whose channels differ by more than a quarter of their range
  long astray = 0;  // drawn pixels with no near colour within a pixel in the other picture
};

// Whether two colours are within a quarter of the channels' range.
bool Near(QRgb p, QRgb q) {
  const int most =
      std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
  return most * 4 <= 255;
}

// Whether `image` has a colour near p at (x, y) or a pixel next to it.
bool NearWithinAPixel(const QImage& image, int x, int y, QRgb p) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx;
      const int v = y + dy;
      if (u >= 0 && v >= 0 && u < image.width() && v < image.height() && Near(image.pixel(u, v), p))
        return true;
    }
  }
  return false;
}

Difference Compare(const QImage& a, const QImage& b) {
  const QRgb background = RasterCanvas::Background().rgb();
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (p == background && q == background) continue;
      ++d.drawn;
      if (!Near(p, q)) ++d.differ;
      if ((p != background && !NearWithinAPixel(b, x, y, p)) ||
          (q != background && !NearWithinAPixel(a, x, y, q))) {
        ++d.astray;
      }
    }
  }
  return d;
}

// The bunny at two picture sizes and in every hidden mode. Ten segments of a
// short edge zigzag through whole-pixel ends where one segment runs
// straight, so the same edge often sets the pixel beside the one the other
// sets: pixel for pixel the pictures differ in about a fifth of the drawn
// pixels. What must hold is that each edge is drawn where it was: at most
// 2% of the drawn pixels of either picture have no colour within 25% of
// theirs at their place or next to it in the other. And the parallel frame on
// four threads paints the sequential frame's picture exactly.
TEST(AdaptivePicture, TheBunnyIsDrawnWhereFixedDrawsItToWithinAPixel) {
  std::unique_ptr<SceneTable> bunny = Bunny();
  std::size_t points = 0;
  for (const SceneObject& o : *bunny) points += o.Points.size();
  ASSERT_EQ(points, 1839U);
  CameraState camera;
  SetCameraDefaults(camera);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{556, 452}, Size{1400, 1000}}) {
    for (const HiddenMode hidden : {HiddenMode::Show, HiddenMode::Remove, HiddenMode::Dash}) {
      const QImage fixed = Picture(*bunny, camera, Segments::Fixed, hidden, 1, size.width, size.height);
      const QImage adaptive = Picture(*bunny, camera, Segments::Adaptive, hidden, 1, size.width, size.height);
      const Difference d = Compare(fixed, adaptive);
      EXPECT_GT(d.drawn, static_cast<long>(size.width) * size.height / 50) << "the bunny is in view";
      // Fewer segments do draw other pixels.
      EXPECT_GT(d.differ, d.drawn / 20) << "the edges were not drawn with fewer segments";
      EXPECT_LE(d.astray * 50, d.drawn) << d.astray << " of " << d.drawn << ", " << size.width
                                        << " wide, hidden " << static_cast<int>(hidden);
      EXPECT_TRUE(Picture(*bunny, camera, Segments::Adaptive, hidden, 4, size.width, size.height) == adaptive)
          << size.width << " wide, hidden " << static_cast<int>(hidden);
    }
  }
}

}  // namespace
}  // namespace wireview
