#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/raster/span_line.hpp"
#include "render/frame_commands.hpp"
#include "support/prefetch.hpp"

namespace wireview {

class BackgroundTask;

// The bands a picture of `height` rows is drawn in with `threads` threads:
// several per thread, so that a band crowded with lines does not hold up the
// others for long, each of a few rows at least, so that lines reaching into
// several bands stay few; 1 is one pass.
int BandCount(int threads, int height);

// The opaque 32-bit pixel of a colour, as QColor's rgb() gives it.
inline std::uint32_t PixelOf(Colour colour) {
  return 0xFF000000U | std::uint32_t{RedByte(colour)} << 16 | std::uint32_t{GreenByte(colour)} << 8 |
         std::uint32_t{BlueByte(colour)};
}

// Dots and one-pixel lines gathered in drawing order, to be carried out
// together in horizontal bands of rows, one band per task. Each band carries
// out, in order, every command that can reach its rows, limited to its rows,
// so where primitives overlap the later one wins as it does drawn one by one:
// the picture is pixel for pixel the sequential one, whatever the number of
// bands.
//
// The commands are first sorted into the bands they may reach, in parallel
// runs of the list, into one list that holds each band's commands together
// and in order; a band then visits its own part. The lists are kept from
// batch to batch and grow only with the batches.
//
// A long batch is drawn in chunks while it is still being gathered: a full
// chunk is handed to the threads (Submit) and drawn in the background while
// the next one fills; chunks are drawn one after another, in order.
// How a batch is drawn: when in bands, and in chunks of how many commands.
struct BandOptions {
  // Batches with fewer commands than this are carried out in one pass.
  std::size_t min_parallel_commands = 4096;
  // Commands to a chunk (at least 1).
  std::size_t chunk_commands = 16384;
};

class BandBatch {
 public:
  explicit BandBatch(const BandOptions& options = {});
  ~BandBatch();
  BandBatch(const BandBatch&) = delete;
  BandBatch& operator=(const BandBatch&) = delete;

  // A dot as DrawDotRows draws it. Commands are kept in 12 bytes, with
  // whole 16-bit coordinates, the only ones the frame draws at: false (and
  // nothing gathered) for any other, which the caller then draws itself.
  bool AddDot(float x, float y, int size, std::uint32_t argb) {
    std::int16_t ix = 0;
    std::int16_t iy = 0;
    if (!Whole(x, ix) || !Whole(y, iy) || size < 1 || size > 32767) return false;
    Reserve();
    commands_.push_back(Command{argb, ix, iy, kDotMark, static_cast<std::int16_t>(size)});
    return true;
  }
  // A line as DrawSpanLine draws it; false as for AddDot.
  bool AddLine(float x1, float y1, float x2, float y2, std::uint32_t argb) {
    std::int16_t ix1 = 0;
    std::int16_t iy1 = 0;
    std::int16_t ix2 = 0;
    std::int16_t iy2 = 0;
    if (!Whole(x1, ix1) || !Whole(y1, iy1) || !Whole(x2, ix2) || !Whole(y2, iy2) || ix2 == kDotMark)
      return false;
    Reserve();
    commands_.push_back(Command{argb, ix1, iy1, ix2, iy2});
    return true;
  }
  // Nothing gathered and nothing being drawn.
  bool empty() const { return commands_.empty() && !drawing_; }
  // The commands gathered and not yet handed on.
  std::size_t size() const { return commands_.size(); }
  // The gathered commands make a chunk.
  bool full() const { return commands_.size() >= chunk_; }

  // Hands the gathered commands to the threads, to be drawn onto `target`
  // in the background, and starts a new chunk. Nothing may be drawing
  // (Wait first), and nothing else may touch the picture until Wait.
  void Submit(const PixelTarget& target, int threads);
  // Returns when the chunk handed on is drawn.
  void Wait();

  // Carries out every command onto `target` and empties the batch: in
  // parallel bands when there are `threads` > 1 and enough commands to gain
  // from them, otherwise in one pass.
  void Replay(const PixelTarget& target, int threads);
  // The same in exactly `bands` bands of about equal height (at most one per
  // row), run in parallel on the caller's arena.
  void ReplayInBands(const PixelTarget& target, int bands);

  // Batches with fewer commands than this are carried out in one pass.
  std::size_t min_parallel_commands() const { return min_parallel_; }

 private:
  // A line from (x1, y1) to (x2, y2), or, with x2 = kDotMark, a dot of size
  // y2 centred on (x1, y1).
  struct Command {
    std::uint32_t argb;
    std::int16_t x1, y1, x2, y2;
  };
  static constexpr std::int16_t kDotMark = -32768;
  // The list's memory was last read by the bands' threads: its lines are
  // fetched for writing well ahead (24 cache lines).
  void Reserve() { PrefetchAppend(commands_, 128); }
  static bool Whole(float v, std::int16_t& out) {
    if (!(v >= -32768.0F && v <= 32767.0F)) return false;
    out = static_cast<std::int16_t>(v);
    return static_cast<float>(out) == v;
  }
  static void Draw(const PixelTarget& target, const RowWindow& rows, const Command& c);
  // Draws `list` in one pass or in bands, as Replay does, and empties it.
  void DrawAll(std::vector<Command>& list, const PixelTarget& target, int threads);
  void DrawInBands(std::vector<Command>& list, const PixelTarget& target, int bands);
  // The first and last band that `c` may reach, or false when it reaches none.
  bool BandsOf(const Command& c, int height, int& first, int& last) const;

  std::vector<Command> commands_;  // being gathered
  std::vector<Command> handed_;    // handed on, drawn in the background
  bool drawing_ = false;           // handed_ is being drawn
  std::unique_ptr<BackgroundTask> background_;
  std::size_t min_parallel_;
  std::size_t chunk_;
  std::vector<std::uint16_t> band_of_row_;  // the band of each row of the picture
  // For each run of commands and each band (run-major): how many of the run's
  // commands may reach the band, and where they go in entries_.
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> offsets_;
  // Where each band's part of entries_ begins, and one past the last band.
  std::vector<std::uint32_t> band_begin_;
  // The commands' indices, band by band, each band's in drawing order.
  std::vector<std::uint32_t> entries_;
};

// A frame's blocks of commands (render/frame_commands.hpp) drawn straight
// from the blocks in horizontal bands, as BandBatch draws its commands: the
// blocks already come in drawing order, so each block, on its own thread,
// sorts its dots and one-pixel lines (whole, at float ends and dashed) into
// the bands they may reach (Sort), and each band then visits the blocks in
// order and draws its share of each, limited to its rows (a dashed line's
// dashes are found again by each band it reaches). The picture is pixel for pixel that of the calls made
// one by one. Width calls and prints of no text set nothing on the picture;
// they only leave the canvas's settings as the calls would (Effect).
class BlockBands {
 public:
  // What a block's calls leave set on the canvas, for the calls that follow.
  struct Effect {
    std::int16_t width = 0;  // the last width set; 0: none is set
    bool dot = false;        // a dot sets the print position to (dot_x, dot_y)
    std::int16_t dot_x = 0;
    std::int16_t dot_y = 0;
    long prints = 0;  // prints after the last dot, or in all without one
  };

  // Prepares for `count` blocks drawn onto a picture of `height` rows in
  // `bands` bands (1: in one pass).
  void Begin(int height, int bands, std::size_t count);
  // Sorts block `index` into the bands, on any thread; false when the block
  // has calls the bands do not draw (text, wider lines, a dot or line before
  // any width), which the caller then makes itself.
  bool Sort(std::size_t index, const FrameBlock& block);
  // Whether block `index` was sorted.
  bool sorted(std::size_t index) const { return sorted_[index] != 0; }
  const Effect& effect(std::size_t index) const { return effects_[index]; }
  // Draws the sorted blocks [first, end) of `blocks` onto `target`: the bands
  // in parallel on the caller's arena, or with `in_bands` false in one pass.
  void Draw(const PixelTarget& target, std::span<const FrameBlock> blocks, std::size_t first, std::size_t end,
            bool in_bands) const;
  // The dots and lines of the sorted blocks [first, end).
  std::size_t Draws(std::size_t first, std::size_t end) const;

 private:
  // One block's commands by band: band b's are entries[begin[b]] up to
  // entries[begin[b + 1]], numbers of the block's commands, in order.
  struct Bins {
    std::vector<std::uint32_t> begin;
    std::vector<std::uint16_t> entries;
    std::int16_t dot_size = 0;
    std::size_t draws = 0;  // its dots and lines
  };
  // The first and last band the command whose head is `head` may reach.
  bool Reach(const FrameCommand* head, int size, int& first, int& last) const;

  int height_ = 0;
  int bands_ = 1;
  std::vector<std::uint16_t> band_of_row_;
  std::vector<Bins> bins_;
  std::vector<Effect> effects_;
  std::vector<char> sorted_;
};

}  // namespace wireview
