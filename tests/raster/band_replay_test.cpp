// Dots and lines gathered into a batch and drawn in parallel bands must set
// exactly the pixels of drawing them one by one, whatever the number of
// bands and threads.
#include "app/raster/band_replay.hpp"

#include "render/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace wireview {
namespace {

// A zeroed pixel buffer and the target that draws into it. The target holds a pointer into this
// object's own pixels, so a copied Picture would still draw into the original.
struct Picture {
  Picture(int width, int height, int padding)
      : stride(width + padding), pixels(static_cast<std::size_t>(stride * height), 0) {
    target = PixelTarget{pixels.data(), stride, width, height};
  }
  // Has to stand before pixels: members are initialised in the order of their declaration, and the
  // size of the buffer is computed from the stride.
  int stride;
  std::vector<std::uint32_t> pixels;
  PixelTarget target{};
};

// A dot uses x1, y1 and size; a line uses both ends and leaves size at 0.
struct Command {
  bool dot;
  float x1, y1, x2, y2;
  int size;
  std::uint32_t argb;
};

// Lines and dots on and around a picture of `width` × `height`: short and
// long, steep and flat, single pixels, and ends far outside.
std::vector<Command> RandomCommands(std::mt19937& rng, int width, int height, int count) {
  std::uniform_int_distribution<int> x(-20, width + 20);
  std::uniform_int_distribution<int> y(-20, height + 20);
  std::uniform_int_distribution<int> step(-6, 6);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<Command> commands;
  for (int i = 0; i < count; ++i) {
    // The top byte is FF in each colour, so even a black command differs from the zero of an
    // untouched pixel.
    const auto argb = static_cast<std::uint32_t>(0xFF000000U | (rng() & 0xFFFFFFU));
    // Of the ten values, 0 gives a dot, 1 to 4 a short segment, 5 to 7 a line across, 8 a far end
    // and 9 a single pixel.
    const int k = kind(rng);
    Command c{false, static_cast<float>(x(rng)), static_cast<float>(y(rng)), 0, 0, 0, argb};
    if (k == 0) {
      c.dot = true;
      // From 1 to 5; a size of 0 would be refused by AddDot and make Gather fail.
      c.size = 1 + static_cast<int>(rng() % 5);
    } else if (k <= 4) {  // a segment of a few pixels
      c.x2 = c.x1 + static_cast<float>(step(rng));
      c.y2 = c.y1 + static_cast<float>(step(rng));
    } else if (k <= 7) {  // across the picture, through many bands
      c.x2 = static_cast<float>(x(rng));
      c.y2 = static_cast<float>(y(rng));
    } else if (k == 8) {  // an end far away
      // Starts at -32767 because AddLine refuses -32768 as the x of a line's second end, the value
      // that marks a dot.
      c.x2 = static_cast<float>(std::uniform_int_distribution<int>(-32767, 32767)(rng));
      c.y2 = static_cast<float>(std::uniform_int_distribution<int>(-32767, 32767)(rng));
    } else {  // a single pixel
      c.x2 = c.x1;
      c.y2 = c.y1;
    }
    commands.push_back(c);
  }
  return commands;
}

// Draws the commands one at a time over the full height, which gives the picture to compare with.
// Where commands overlap the last one wins, so a replay that changed their order would show as a
// difference.
void DrawInOrder(const std::vector<Command>& commands, const PixelTarget& target) {
  for (const Command& c : commands) {
    if (c.dot) {
      DrawDotRows(target, RowWindow{0, target.height}, c.x1, c.y1, c.size, c.argb);
    } else {
      DrawSpanLine(target, c.x1, c.y1, c.x2, c.y2, c.argb);
    }
  }
}

// ASSERT_TRUE returns from this function only: after a refused command the caller goes on with a
// batch that is cut short, and its comparison may fail as well.
void Gather(const std::vector<Command>& commands, BandBatch& batch) {
  for (const Command& c : commands) {
    const bool kept =
        c.dot ? batch.AddDot(c.x1, c.y1, c.size, c.argb) : batch.AddLine(c.x1, c.y1, c.x2, c.y2, c.argb);
    ASSERT_TRUE(kept);
  }
}

// Where two pictures first differ, or "".
std::string Difference(const Picture& a, const Picture& b) {
  for (int y = 0; y < a.target.height; ++y) {
    for (int x = 0; x < a.target.width; ++x) {
      // The index is made from a's stride and used for both pictures, so they need the same size
      // and padding. The padding itself is not compared.
      const std::size_t at = static_cast<std::size_t>(y * a.stride + x);
      if (a.pixels[at] != b.pixels[at]) return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  return "";
}

TEST(BandReplayTest, AnyNumberOfBandsGivesTheSequentialPicture) {
  std::mt19937 rng(99);
  const struct {
    int width, height, padding;
  } sizes[] = {{64, 48, 0}, {37, 23, 5}, {5, 1, 0}, {300, 9, 3}, {11, 200, 1}};
  for (const auto& size : sizes) {
    // Made once for each size, so that every number of bands is held against the same reference.
    const std::vector<Command> commands = RandomCommands(rng, size.width, size.height, 3000);
    Picture reference(size.width, size.height, size.padding);
    DrawInOrder(commands, reference.target);
    // One band, a few, one per row, and more than there are rows.
    for (const int bands : {1, 2, 3, 7, size.height, size.height + 5}) {
      Picture banded(size.width, size.height, size.padding);
      BandBatch batch;
      Gather(commands, batch);
      batch.ReplayInBands(banded.target, bands);
      EXPECT_TRUE(batch.empty());
      EXPECT_EQ(Difference(banded, reference), "")
          << size.width << "x" << size.height << ", " << bands << " bands";
      // The padding beyond the width is never written.
      for (int y = 0; y < size.height; ++y) {
        for (int x = size.width; x < banded.stride; ++x)
          EXPECT_EQ(banded.pixels[static_cast<std::size_t>(y * banded.stride + x)], 0U);
      }
    }
  }
}

TEST(BandReplayTest, ReplayChoosesBandsFromTheThreadsAndKeepsThePicture) {
  std::mt19937 rng(5);
  for (const int height : {8, 20, 452}) {
    const std::vector<Command> commands = RandomCommands(rng, 100, height, 5000);
    Picture reference(100, height, 0);
    DrawInOrder(commands, reference.target);
    // More threads than the picture has bands, and a batch reused.
    BandOptions bands;
    bands.min_parallel_commands = 0;
    BandBatch batch(bands);
    for (const int threads : {1, 2, 64, 256}) {
      Picture banded(100, height, 0);
      Gather(commands, batch);
      batch.Replay(banded.target, threads);
      EXPECT_EQ(Difference(banded, reference), "") << height << " rows, " << threads << " threads";
    }
  }
}

TEST(BandReplayTest, ChunksDrawnInTheBackgroundKeepTheOrder) {
  std::mt19937 rng(8);
  const std::vector<Command> commands = RandomCommands(rng, 90, 70, 6000);
  Picture reference(90, 70, 0);
  DrawInOrder(commands, reference.target);
  for (const std::size_t chunk : {1U, 7U, 500U}) {
    Picture banded(90, 70, 0);
    BandBatch batch(BandOptions{.min_parallel_commands = 0, .chunk_commands = chunk});
    for (const Command& c : commands) {
      ASSERT_TRUE(c.dot ? batch.AddDot(c.x1, c.y1, c.size, c.argb)
                        : batch.AddLine(c.x1, c.y1, c.x2, c.y2, c.argb));
      if (batch.full()) {
        batch.Wait();
        batch.Submit(banded.target, 4);
      }
    }
    batch.Replay(banded.target, 4);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(Difference(banded, reference), "") << chunk << " commands a chunk";
  }
}

TEST(BandReplayTest, OnlyWholeSixteenBitCoordinatesAreGathered) {
  BandBatch batch;
  // Both ends of the 16-bit range are kept, and -0.0 counts as a whole number. Here -32768 is the
  // x of the first end, where it is allowed.
  EXPECT_TRUE(batch.AddLine(-32768, 32767, 0, -0.0F, 1));
  EXPECT_TRUE(batch.AddDot(3, 4, 3, 1));
  EXPECT_FALSE(batch.AddLine(0.5F, 0, 1, 1, 1));
  EXPECT_FALSE(batch.AddLine(0, 0, 40000, 1, 1));
  // NaN has to be refused before any conversion, since turning it into an integer is undefined in
  // C++.
  EXPECT_FALSE(batch.AddLine(0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 1));
  EXPECT_FALSE(batch.AddDot(1.25F, 0, 3, 1));
  EXPECT_FALSE(batch.AddDot(1, 0, 0, 1));
  // The dot's mark value as a line's end is drawn directly too.
  EXPECT_FALSE(batch.AddLine(0, 0, -32768, 5, 1));
  // The six refused calls have left nothing in the batch.
  EXPECT_EQ(batch.size(), 2U);
}

// The reference for a frame's blocks: each call drawn at once onto the
// pixels, as the raster canvas's direct writer draws it (a dot of the draw
// width, a one-pixel line), and a dashed line by Canvas's own rule, dash by
// dash as lines.
class DirectCanvas final : public Canvas {
 public:
  explicit DirectCanvas(const PixelTarget& target) : target_(target) {}
  void Clear() override {}
  void SetDrawWidth(std::int16_t width) override { width_ = width; }
  void PlotPoint(float x, float y, Colour colour) override {
    DrawDotRows(target_, RowWindow{0, target_.height}, x, y, width_, PixelOf(colour));
  }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    DrawSpanLine(target_, x1, y1, x2, y2, PixelOf(colour));
  }
  void PrintLine(std::string_view) override {}
  AreaBounds Bounds() const override { return AreaBounds{}; }

 private:
  PixelTarget target_;
  std::int16_t width_ = 1;
};

// A frame's calls, made on `canvas` as they are drawn into `blocks`: runs of
// dots and one-pixel lines at whole and at fractional ends, dashed lines at
// any phase, short and long, steep and flat, across the picture, far
// outside it and without length, and prints of no text. Every block sets
// its widths before it draws, dots 3 wide, lines 1.
std::vector<FrameBlock> RandomBlocks(std::mt19937& rng, int width, int height, int count, Canvas& canvas) {
  std::uniform_real_distribution<float> x(-20.0F, static_cast<float>(width) + 20.0F);
  std::uniform_real_distribution<float> y(-20.0F, static_cast<float>(height) + 20.0F);
  std::uniform_real_distribution<float> step(-9.0F, 9.0F);
  std::uniform_real_distribution<float> phase(-20.0F, 60.0F);
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_int_distribution<int> block_size(1, 120);
  std::vector<FrameBlock> blocks(1);
  int left = block_size(rng);
  std::int16_t draw_width = 0;  // the width set in the block so far
  const auto set_width = [&](std::int16_t w) {
    if (draw_width == w) return;
    draw_width = w;
    blocks.back().commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, w));
    canvas.SetDrawWidth(w);
  };
  for (int i = 0; i < count; ++i) {
    if (left-- == 0) {
      blocks.emplace_back();
      left = block_size(rng);
      draw_width = 0;
    }
    FrameBlock& block = blocks.back();
    const auto colour = static_cast<Colour>(rng() & 0xFFFFFFU);
    const int k = kind(rng);
    float x1 = x(rng);
    float y1 = y(rng);
    if (k <= 1) {  // whole positions, a dot or a line
      x1 = std::round(x1);
      y1 = std::round(y1);
      const auto ix = static_cast<std::int16_t>(x1);
      const auto iy = static_cast<std::int16_t>(y1);
      if (k == 0) {
        set_width(3);
        block.commands.push_back(
            FrameCommand::Make(FrameCommand::Kind::Dot, static_cast<std::uint32_t>(colour), ix, iy));
        canvas.PlotPoint(x1, y1, colour);
      } else {
        set_width(1);
        const float x2 = std::round(x(rng));
        const float y2 = std::round(y(rng));
        AppendLine(block, x1, y1, x2, y2, colour);
        canvas.DrawLine(x1, y1, x2, y2, colour);
      }
      continue;
    }
    if (k == 2) {
      block.commands.push_back(
          FrameCommand::Make(FrameCommand::Kind::Print, static_cast<std::uint32_t>(block.texts.size())));
      block.texts.emplace_back();
      canvas.PrintLine("");
      continue;
    }
    float x2 = x1 + step(rng);
    float y2 = y1 + step(rng);
    if (k == 3 || k == 4) {  // across the picture, through many bands
      x2 = x(rng);
      y2 = y(rng);
    } else if (k == 5) {  // an end far away
      x2 = std::uniform_real_distribution<float>(-3e4F, 3e4F)(rng);
      y2 = std::uniform_real_distribution<float>(-3e4F, 3e4F)(rng);
    } else if (k == 6) {  // no length
      x2 = x1;
      y2 = y1;
    }
    set_width(1);
    if (k % 2 == 0) {
      AppendLine(block, x1, y1, x2, y2, colour);
      canvas.DrawLine(x1, y1, x2, y2, colour);
    } else {
      const float p = phase(rng);
      AppendDashedLine(block, x1, y1, x2, y2, colour, p);
      canvas.DrawDashedLine(x1, y1, x2, y2, colour, p);
    }
  }
  return blocks;
}

TEST(BlockBandsTest, LinesAtFloatEndsAndDashedLinesInAnyBandsAreThoseOfTheCalls) {
  std::mt19937 rng(41);
  const struct {
    int width, height, padding;
  } sizes[] = {{64, 48, 0}, {37, 23, 5}, {5, 1, 0}, {300, 9, 3}, {11, 200, 1}};
  for (const auto& size : sizes) {
    Picture reference(size.width, size.height, size.padding);
    DirectCanvas direct(reference.target);
    const std::vector<FrameBlock> blocks = RandomBlocks(rng, size.width, size.height, 3000, direct);
    // One band, a few, one per row, more than there are rows, and one pass.
    for (const int bands : {1, 2, 3, 7, size.height, size.height + 5, 0}) {
      Picture banded(size.width, size.height, size.padding);
      BlockBands bins;
      bins.Begin(size.height, std::max(bands, 1), blocks.size());
      for (std::size_t b = 0; b < blocks.size(); ++b) ASSERT_TRUE(bins.Sort(b, blocks[b])) << b;
      bins.Draw(banded.target, blocks, 0, blocks.size(), bands != 0);
      EXPECT_EQ(Difference(banded, reference), "")
          << size.width << "x" << size.height << ", " << bands << " bands";
      for (int y = 0; y < size.height; ++y) {
        for (int x = size.width; x < banded.stride; ++x)
          EXPECT_EQ(banded.pixels[static_cast<std::size_t>(y * banded.stride + x)], 0U);
      }
    }
  }
}

// What the bands cannot tell the reach of, or draw as the canvas would, is
// left to the canvas, call by call.
TEST(BlockBandsTest, BlocksTheBandsDoNotDrawAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto width = [](std::int16_t w) { return FrameCommand::Make(FrameCommand::Kind::Width, 0, w); };
  struct Case {
    const char* what;
    std::function<void(FrameBlock&)> make;
    bool sorted;
  };
  const Case cases[] = {
      {"lines at float ends and dashed",
       [&](FrameBlock& b) {
         b.commands.push_back(width(1));
         AppendLine(b, 0.5F, 0, 9, 9.5F, 1);
         AppendDashedLine(b, 0.5F, 0, 9, 9.5F, 1, 3);
       },
       true},
      {"an end that is not a number",
       [&](FrameBlock& b) {
         b.commands.push_back(width(1));
         AppendLine(b, 0.5F, nan, 9, 9, 1);
       },
       false},
      {"an infinite end of a dashed line",
       [&](FrameBlock& b) {
         b.commands.push_back(width(1));
         AppendDashedLine(b, 0.5F, 0, inf, 9, 1, 0);
       },
       false},
      {"a phase that is not a number",
       [&](FrameBlock& b) {
         b.commands.push_back(width(1));
         AppendDashedLine(b, 0.5F, 0, 9, 9, 1, nan);
       },
       false},
      {"a wider dashed line",
       [&](FrameBlock& b) {
         b.commands.push_back(width(2));
         AppendDashedLine(b, 0.5F, 0, 9, 9, 1, 0);
       },
       false},
      {"a line before any width", [&](FrameBlock& b) { AppendLine(b, 0.5F, 0, 9, 9, 1); }, false},
      {"a head without its floats",
       [&](FrameBlock& b) {
         b.commands.push_back(width(1));
         AppendDashedLine(b, 0.5F, 0, 9, 9, 1, 0);
         b.commands.pop_back();
       },
       false},
  };
  for (const Case& c : cases) {
    FrameBlock block;
    c.make(block);
    BlockBands bins;
    bins.Begin(20, 3, 1);
    EXPECT_EQ(bins.Sort(0, block), c.sorted) << c.what;
    EXPECT_EQ(bins.sorted(0), c.sorted) << c.what;
  }
}

TEST(SpanLineRowsTest, WindowsThatCoverThePictureSetTheWholeLine) {
  std::mt19937 rng(11);
  for (int i = 0; i < 500; ++i) {
    const std::vector<Command> one = RandomCommands(rng, 40, 30, 1);
    // About one command in ten is a dot, which DrawSpanLineRows does not draw.
    if (one[0].dot) continue;
    Picture whole(40, 30, 0);
    DrawInOrder(one, whole.target);
    Picture windows(40, 30, 0);
    for (int begin = 0; begin < 30; begin += 4) {
      // A window's end row is not part of it, so neighbours meet without overlapping: 0 to 4, 4 to
      // 8 and so on. The last would be 28 to 32 and is cut to 30, the height of the picture.
      DrawSpanLineRows(windows.target, RowWindow{begin, std::min(begin + 4, 30)}, one[0].x1, one[0].y1,
                       one[0].x2, one[0].y2, one[0].argb);
    }
    ASSERT_EQ(Difference(windows, whole), "")
        << one[0].x1 << "," << one[0].y1 << " to " << one[0].x2 << "," << one[0].y2;
  }
}

}  // namespace
}  // namespace wireview
