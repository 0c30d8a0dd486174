// Dots and lines gathered into a batch and drawn in parallel bands must set
// exactly the pixels of drawing them one by one, whatever the number of
// bands and threads.
#include "app/raster/band_replay.hpp"

#include <gtest/gtest.h>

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
    BandBatch batch;
    batch.SetMinParallelCommands(0);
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
  // The chunk sizes reach from a submission for each command to a few large ones.
  for (const std::size_t chunk : {1U, 7U, 500U}) {
    Picture banded(90, 70, 0);
    BandBatch batch;
    batch.SetMinParallelCommands(0);
    batch.SetChunkCommands(chunk);
    for (const Command& c : commands) {
      ASSERT_TRUE(c.dot ? batch.AddDot(c.x1, c.y1, c.size, c.argb)
                        : batch.AddLine(c.x1, c.y1, c.x2, c.y2, c.argb));
      if (batch.full()) {
        // The chunk submitted before must be finished before the next one starts, or an earlier
        // command could be drawn over a later one.
        batch.Wait();
        batch.Submit(banded.target, 4);
      }
    }
    // Draws what was gathered since the last full chunk: if a chunk fills at 7 commands, 6000 make
    // 857 chunks and leave one command over.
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
