// The raster canvas with a batch open draws the picture it draws without one.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <random>
#include <string>

#include "app/raster/raster_canvas.hpp"
#include "render/frame_commands.hpp"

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
  // Small chunks, so that most of the batch is drawn in the background while
  // the rest is gathered.
  RasterCanvas batched(120, 90, ratio, DesktopText(),
                       BandOptions{.min_parallel_commands = 0, .chunk_commands = 37});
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

// A frame's blocks of dots, lines at whole and fractional ends and dashed
// lines, in several widths and with texts now and then, drawn while a batch
// is open (sorted into bands where the bands can, call by call where they
// cannot) give the picture of the same calls made one by one.
TEST(CanvasBatchTest, FrameBlocksWithDashedAndFractionalLinesGiveThePictureOfTheCalls) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> x(-30.0F, 150.0F);
  std::uniform_real_distribution<float> y(-30.0F, 120.0F);
  std::uniform_int_distribution<int> kind(0, 99);
  for (const int threads : {1, 4, 64}) {
    RasterCanvas plain(120, 90);
    BandOptions bands;
    bands.min_parallel_commands = 0;
    RasterCanvas batched(120, 90, 1.0, DesktopText(), bands);
    plain.Clear();
    batched.Clear();
    std::vector<FrameBlock> blocks(40);
    for (FrameBlock& block : blocks) {
      block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 1));
      plain.SetDrawWidth(1);
      for (int i = 0; i < 60; ++i) {
        const int k = kind(rng);
        const auto colour = static_cast<Colour>(rng() & 0xFFFFFF);
        const float x1 = k % 3 == 0 ? std::round(x(rng)) : x(rng);
        const float y1 = k % 3 == 0 ? std::round(y(rng)) : y(rng);
        const float x2 = k % 3 == 0 ? std::round(x(rng)) : x1 + (x(rng) - 60.0F) / 8.0F;
        const float y2 = k % 3 == 0 ? std::round(y(rng)) : y1 + (y(rng) - 45.0F) / 8.0F;
        if (k < 2) {  // a wider line now and then, which the bands leave to the canvas
          const auto width = static_cast<std::int16_t>(k == 0 ? 2 : 1);
          block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, width));
          plain.SetDrawWidth(width);
        } else if (k < 4) {
          const bool text = k == 2 && block.texts.size() % 5 == 4;
          block.commands.push_back(
              FrameCommand::Make(FrameCommand::Kind::Print, static_cast<std::uint32_t>(block.texts.size())));
          block.texts.push_back(text ? "Ab" : "");
          block.has_text = block.has_text || text;
          plain.PrintLine(block.texts.back());
        } else if (k < 50) {
          AppendLine(block, x1, y1, x2, y2, colour);
          plain.DrawLine(x1, y1, x2, y2, colour);
        } else {
          const float phase = static_cast<float>(k) / 3.0F;
          AppendDashedLine(block, x1, y1, x2, y2, colour, phase);
          plain.DrawDashedLine(x1, y1, x2, y2, colour, phase);
        }
      }
    }
    batched.BeginBatch(threads);
    batched.BeginFrameBlocks(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) batched.PrepareFrameBlock(b, blocks[b]);
    batched.DrawFrameBlocks(blocks);
    batched.EndBatch();
    EXPECT_EQ(Difference(batched.image(), plain.image()), "") << threads << " threads";
    // Dashes were drawn: the dashed lines are not whole lines.
    RasterCanvas whole(120, 90);
    whole.Clear();
    for (const FrameBlock& block : blocks) {
      FrameBlock solid;
      for (std::size_t i = 0; i < block.commands.size();) {
        const FrameCommand& c = block.commands[i];
        if (c.kind() == FrameCommand::Kind::DashedLine) {
          const FrameLine l = LineAt(&c);
          AppendLine(solid, l.x1, l.y1, l.x2, l.y2, l.colour);
        } else if (c.kind() != FrameCommand::Kind::More) {
          solid.commands.push_back(c);
        }
        i += FrameCommand::Extent(c.kind());
      }
      solid.texts = block.texts;
      ReplayFrameBlock(solid, whole);
    }
    EXPECT_NE(Difference(whole.image(), plain.image()), "");
  }
}

// The picture draws the dashes that reach it, and of a line far longer than
// the picture (its ends far off either side) they are those of every dash,
// drawn one by one by Canvas's own rule.
TEST(CanvasBatchTest, ALongDashedLineHasTheDashesOfTheWholeLine) {
  const struct {
    float x1, y1, x2, y2, phase;
  } lines[] = {{-3e6F, 40.5F, 2e6F, 41.25F, 0.0F},
               {60.25F, -1e6F, 61.0F, 5e5F, 2.5F},
               {-4e5F, -3e5F, 4e5F, 3e5F, 11.0F},
               {-2e5F, 200.0F, 2e5F, 200.0F, 1.0F}};  // never on the picture
  for (const auto& l : lines) {
    RasterCanvas windowed(120, 90);
    RasterCanvas whole(120, 90);
    windowed.Clear();
    whole.Clear();
    for (const std::int16_t width : {std::int16_t{1}, std::int16_t{3}}) {
      windowed.SetDrawWidth(width);
      whole.SetDrawWidth(width);
      windowed.DrawDashedLine(l.x1, l.y1, l.x2, l.y2, 0x102030, l.phase + width);
      whole.Canvas::DrawDashedLine(l.x1, l.y1, l.x2, l.y2, 0x102030, l.phase + width);
    }
    EXPECT_EQ(Difference(windowed.image(), whole.image()), "") << l.x1 << "," << l.y1;
    RasterCanvas blank(120, 90);
    blank.Clear();
    EXPECT_EQ(Difference(whole.image(), blank.image()).empty(), l.y1 == 200.0F) << "drawn on the picture";
  }
}

}  // namespace
}  // namespace wireview
