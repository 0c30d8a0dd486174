// The direct line writer must set exactly the pixels that QPainter's raster
// engine sets for an aliased, one pixel wide, square-capped line.
#include "app/raster/span_line.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <random>

namespace wireview {
namespace {

// Each case is drawn twice, by DrawSpanLine into one image and by QPainter into another of the
// same size, and the two are compared row by row. Reset must run before the first Compare; Compare
// then leaves both images black for the next line. One test takes listed lines, the other seeded
// random ones on three picture sizes.
struct LineCase {
  int x1, y1, x2, y2;
};

class SpanLineTest : public ::testing::Test {
 protected:
  void Reset(int width, int height) {
    ours_ = QImage(width, height, QImage::Format_RGB32);
    theirs_ = QImage(width, height, QImage::Format_RGB32);
    ours_.fill(Qt::black);
    theirs_.fill(Qt::black);
  }

  // Draws the line both ways; returns where the pictures differ, or "".
  std::string Compare(const LineCase& c) {
    const std::uint32_t colour = 0xFF336699U;
    {
      // The painter's block ends before the comparison, so its destructor has finished the
      // painting by the time the pixels are read.
      QPainter p(&theirs_);
      QPen pen{QColor::fromRgb(colour)};
      pen.setWidth(1);
      pen.setCapStyle(Qt::SquareCap);
      p.setPen(pen);
      p.drawLine(QPointF(c.x1, c.y1), QPointF(c.x2, c.y2));
    }
    // The stride goes in as pixels, not bytes: a 40 pixel wide row takes 160 bytes, which gives
    // 40.
    const PixelTarget target{reinterpret_cast<std::uint32_t*>(ours_.bits()),
                             static_cast<int>(ours_.bytesPerLine() / 4), ours_.width(), ours_.height()};
    DrawSpanLine(target, c.x1, c.y1, c.x2, c.y2, colour);
    std::string diff;
    for (int y = 0; y < ours_.height() && diff.empty(); ++y) {
      if (std::memcmp(ours_.constScanLine(y), theirs_.constScanLine(y),
                      static_cast<std::size_t>(ours_.width()) * 4) == 0) {
        continue;
      }
      for (int x = 0; x < ours_.width(); ++x) {
        if (ours_.pixel(x, y) != theirs_.pixel(x, y)) {
          // A pixel of ours still at the black fill was not drawn, hence "missing"; otherwise it
          // was set where QPainter left black.
          diff = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                 (ours_.pixel(x, y) == 0xFF000000U ? "missing" : "extra");
          break;
        }
      }
    }
    // Cleared after a mismatch too, so one bad line cannot spoil the next comparison.
    ours_.fill(Qt::black);
    theirs_.fill(Qt::black);
    return diff;
  }

  QImage ours_;
  QImage theirs_;
};

TEST_F(SpanLineTest, HandPickedLines) {
  Reset(40, 30);
  // The last pixel of this 40 by 30 picture is (39, 29), so x = 40, y = 30 and x = -1 lie just
  // outside it.
  const LineCase cases[] = {
      {5, 5, 20, 5},     {20, 5, 5, 5},
      {5, 5, 5, 20},     {5, 20, 5, 5},
      {1, 1, 30, 20},    {30, 20, 1, 1},
      {1, 20, 30, 1},    {0, 0, 39, 29},
      {3, 3, 3, 3},      {0, 0, 0, 0},
      {39, 29, 39, 29},  {-5, 10, 50, 12},
      {10, -30, 12, 60}, {-100, -100, 100, 100},
      {2, 2, 4, 3},      {2, 2, 3, 4},
      {7, 9, 8, 9},      {40, 30, 41, 31},
      {-1, -1, -1, 5},   {40, 0, 40, 29},
      {0, 30, 39, 30},   {-20000, 15, 20000, 16},
      {10, 10, 11, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compare(c), "") << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST_F(SpanLineTest, RandomLinesOnAndAroundThePicture) {
  std::mt19937 rng(2026);
  for (auto [width, height] : {std::pair{556, 452}, std::pair{37, 23}, std::pair{1, 1}}) {
    Reset(width, height);
    std::uniform_int_distribution<int> near_x(-40, width + 40);
    std::uniform_int_distribution<int> near_y(-40, height + 40);
    std::uniform_int_distribution<int> far(-32768, 32767);
    std::uniform_int_distribution<int> step(-40, 40);
    const int count = width > 100 ? 1500 : 3000;
    for (int i = 0; i < count; ++i) {
      LineCase c{};
      // In turn: both ends within 40 pixels of the picture, a short line of at most 40 pixels
      // along each axis, and a line coming in from a far end.
      switch (i % 3) {
        case 0: c = {near_x(rng), near_y(rng), near_x(rng), near_y(rng)}; break;
        case 1: {
          const int x = near_x(rng);
          const int y = near_y(rng);
          c = {x, y, x + step(rng), y + step(rng)};
          break;
        }
        default: c = {far(rng), far(rng), near_x(rng), near_y(rng)}; break;
      }
      ASSERT_EQ(Compare(c), "") << width << "x" << height << ": " << c.x1 << "," << c.y1 << " -> " << c.x2
                                << "," << c.y2;
    }
  }
}

}  // namespace
}  // namespace wireview

int main(int argc, char** argv) {
  // Set before the application object is built, because its constructor picks the platform plugin;
  // no display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
