#include "app/raster/band_replay.hpp"

#include <algorithm>
#include <cmath>

#include "render/parallel_loop.hpp"

namespace wireview {
namespace {

// Rows per band at the least, so that a band's share of the commands it
// skips stays small beside the pixels it writes.
constexpr int kMinBandRows = 8;
// Bands per thread, so that a band crowded with lines does not hold up the
// others for long.
constexpr int kBandsPerThread = 2;

}  // namespace

void BandBatch::ReplayRows(const PixelTarget& target, const RowWindow& rows) const {
  // A line sets pixels at most two rows beyond its ends' rows: half a pixel of
  // cap, the rounding to pixel centres and the clip to one pixel outside.
  const float low = static_cast<float>(rows.begin) - 2.0F;
  const float high = static_cast<float>(rows.end) + 2.0F;
  for (const Command& c : commands_) {
    if (c.dot > 0) {
      DrawDotRows(target, rows, c.x1, c.y1, c.dot, c.argb);
      continue;
    }
    // Lines wholly above or below the window are passed over. A line with a
    // coordinate that is not finite is left to the writer: clipping it may
    // move its ends anywhere.
    const bool finite =
        std::isfinite(c.x1) && std::isfinite(c.y1) && std::isfinite(c.x2) && std::isfinite(c.y2);
    if (finite && (std::max(c.y1, c.y2) < low || std::min(c.y1, c.y2) > high)) continue;
    DrawSpanLineRows(target, rows, c.x1, c.y1, c.x2, c.y2, c.argb);
  }
}

void BandBatch::ReplayInBands(const PixelTarget& target, int bands) {
  const int rows = target.height;
  const int count = std::clamp(bands, 1, std::max(rows, 1));
  ParallelLoop(static_cast<std::size_t>(count), [&](std::size_t band) {
    const int b = static_cast<int>(band);
    const RowWindow window{static_cast<int>(static_cast<long long>(rows) * b / count),
                           static_cast<int>(static_cast<long long>(rows) * (b + 1) / count)};
    ReplayRows(target, window);
  });
  commands_.clear();
}

void BandBatch::Replay(const PixelTarget& target, int threads) {
  const int bands = std::min(threads * kBandsPerThread, target.height / kMinBandRows);
  if (threads <= 1 || bands <= 1 || commands_.size() < min_parallel_) {
    ReplayRows(target, RowWindow{0, target.height});
    commands_.clear();
    return;
  }
  ReplayInBands(target, bands);
}

}  // namespace wireview
