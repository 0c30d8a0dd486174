#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/raster/span_line.hpp"

namespace wireview {

// Dots and one-pixel lines gathered in drawing order, to be carried out
// together in horizontal bands of rows, one band per task. Each band carries
// out every command in order, limited to its own rows, so where primitives
// overlap the later one wins as it does drawn one by one: the picture is
// pixel for pixel the sequential one, whatever the number of bands.
class BandBatch {
 public:
  // A dot as DrawDotRows draws it.
  void AddDot(float x, float y, int size, std::uint32_t argb) {
    commands_.push_back(Command{x, y, 0.0F, 0.0F, argb, size});
  }
  // A line as DrawSpanLine draws it.
  void AddLine(float x1, float y1, float x2, float y2, std::uint32_t argb) {
    commands_.push_back(Command{x1, y1, x2, y2, argb, 0});
  }
  bool empty() const { return commands_.empty(); }
  std::size_t size() const { return commands_.size(); }

  // Carries out every command onto `target` and empties the batch: in
  // parallel bands when there are `threads` > 1 and enough commands to gain
  // from them, otherwise in one pass.
  void Replay(const PixelTarget& target, int threads);
  // The same in exactly `bands` bands of about equal height (at most one per
  // row), run in parallel on the caller's arena.
  void ReplayInBands(const PixelTarget& target, int bands);

  // Batches with fewer commands than this are carried out in one pass.
  void SetMinParallelCommands(std::size_t count) { min_parallel_ = count; }

 private:
  struct Command {
    float x1, y1, x2, y2;
    std::uint32_t argb;
    std::int32_t dot;  // > 0: a dot of that size centred on (x1, y1); 0: a line
  };
  void ReplayRows(const PixelTarget& target, const RowWindow& rows) const;

  std::vector<Command> commands_;
  std::size_t min_parallel_ = 4096;
};

}  // namespace wireview
