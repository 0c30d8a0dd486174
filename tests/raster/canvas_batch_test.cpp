// The raster canvas with a batch open draws the picture it draws without one.
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <string>

#include "app/raster/raster_canvas.hpp"

namespace wireview {
namespace {

std::string Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  return "";
}

// Random drawing calls, the same on both canvases: dots and lines at whole
// and fractional positions and in several widths, text, clears, a resize, and
// the picture read in the middle of a batch.
void ExpectSamePictures(qreal ratio, std::uint32_t seed) {
  RasterCanvas plain(120, 90, ratio);
  RasterCanvas batched(120, 90, ratio);
  batched.batch().SetMinParallelCommands(0);
  // Small chunks, so that most of the batch is drawn in the background while
  // the rest is gathered.
  batched.batch().SetChunkCommands(37);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(-30, 150);
  std::uniform_int_distribution<int> y(-30, 120);
  std::uniform_int_distribution<int> kind(0, 99);
  for (int frame = 0; frame < 6; ++frame) {
    batched.BeginBatch(frame % 2 == 0 ? 4 : 64);
    for (int i = 0; i < 800; ++i) {
      const int k = kind(rng);
      const auto colour = static_cast<Colour>(rng() & 0xFFFFFF);
      const float fraction = k % 7 == 0 ? 0.5F : 0.0F;
      const float x1 = static_cast<float>(x(rng)) + fraction;
      const float y1 = static_cast<float>(y(rng));
      const float x2 = static_cast<float>(x(rng));
      const float y2 = static_cast<float>(y(rng)) + fraction;
      for (RasterCanvas* canvas : {&plain, &batched}) {
        if (k < 2) {
          canvas->Clear();
        } else if (k < 10) {
          canvas->SetDrawWidth(static_cast<std::int16_t>(1 + k % 3));
        } else if (k < 30) {
          canvas->PlotPoint(x1, y1, colour);
        } else if (k < 35) {
          canvas->PrintLine(k % 2 == 0 ? "" : "Ab");
        } else {
          canvas->DrawLine(x1, y1, x2, y2, colour);
        }
      }
      if (i == 400) {
        EXPECT_EQ(Difference(batched.image(), plain.image()), "") << "read during a batch, frame " << frame;
      }
      if (frame == 3 && i == 600) {
        plain.Resize(100, 110, ratio);
        batched.Resize(100, 110, ratio);
      }
    }
    batched.EndBatch();
    EXPECT_EQ(Difference(batched.image(), plain.image()), "") << "frame " << frame;
  }
}

TEST(CanvasBatchTest, BatchedDrawingGivesTheSamePicture) { ExpectSamePictures(1.0, 3); }

TEST(CanvasBatchTest, AtTwoDevicePixelsAPixelNothingIsGatheredAndThePictureIsTheSame) {
  ExpectSamePictures(2.0, 4);
}

}  // namespace
}  // namespace wireview
