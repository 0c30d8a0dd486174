#include "app/raster/band_replay.hpp"

#include <algorithm>
#include <cmath>

#include "render/dash_pattern.hpp"

#include "support/parallel_loop.hpp"

namespace wireview {
namespace {

// Rows per band at the least, so that lines reaching into several bands stay
// few.
constexpr int kMinBandRows = 6;
// Bands per thread, so that a band crowded with lines does not hold up the
// others for long.
constexpr int kBandsPerThread = 6;
// Commands per run of the sorting pass.
constexpr std::size_t kRunLength = 2048;

// The first row of band `b` of `bands` over `height` rows.
int BandStart(int b, int bands, int height) {
  return static_cast<int>(static_cast<long long>(height) * b / bands);
}

}  // namespace

int BandCount(int threads, int height) {
  if (threads <= 1) return 1;
  return std::max(1, std::min(threads * kBandsPerThread, height / kMinBandRows));
}

void BandBatch::Draw(const PixelTarget& target, const RowWindow& rows, const Command& c) {
  if (c.x2 == kDotMark) {
    DrawDotRows(target, rows, c.x1, c.y1, c.y2, c.argb);
  } else {
    DrawSpanLineRows(target, rows, c.x1, c.y1, c.x2, c.y2, c.argb);
  }
}

bool BandBatch::BandsOf(const Command& c, int height, int& first, int& last) const {
  int low = 0;
  int high = 0;
  if (c.x2 == kDotMark) {
    // Rows y − (size − 1) / 2 onwards, size of them.
    low = c.y1 - c.y2;
    high = c.y1 + c.y2;
  } else {
    // A line sets pixels at most a row beyond its ends' rows (half a pixel of
    // cap and the rounding to pixel centres); two rows are allowed.
    low = std::min(c.y1, c.y2) - 2;
    high = std::max(c.y1, c.y2) + 2;
  }
  if (high < 0 || low > height - 1) return false;
  first = band_of_row_[static_cast<std::size_t>(std::max(low, 0))];
  last = band_of_row_[static_cast<std::size_t>(std::min(high, height - 1))];
  return true;
}

void BandBatch::DrawInBands(std::vector<Command>& list, const PixelTarget& target, int bands) {
  const int height = target.height;
  if (height <= 0 || list.empty()) {
    list.clear();
    return;
  }
  const int count = std::clamp(bands, 1, height);
  const auto band_count = static_cast<std::size_t>(count);
  band_of_row_.resize(static_cast<std::size_t>(height));
  for (int b = 0; b < count; ++b) {
    for (int row = BandStart(b, count, height); row < BandStart(b + 1, count, height); ++row) {
      band_of_row_[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(b);
    }
  }
  const std::size_t runs = (list.size() + kRunLength - 1) / kRunLength;
  counts_.resize(runs * band_count);
  offsets_.resize(runs * band_count);
  band_begin_.resize(band_count + 1);

  // Each run counts its commands per band...
  ParallelLoop(runs, [&](std::size_t r) {
    std::uint32_t* counts = counts_.data() + r * band_count;
    std::fill(counts, counts + band_count, 0U);
    const std::size_t end = std::min(list.size(), (r + 1) * kRunLength);
    for (std::size_t i = r * kRunLength; i < end; ++i) {
      int first = 0;
      int last = 0;
      if (!BandsOf(list[i], height, first, last)) continue;
      for (int b = first; b <= last; ++b) ++counts[b];
    }
  });
  // ...which places each band's part, and each run's share within it...
  std::size_t total = 0;
  for (std::size_t b = 0; b < band_count; ++b) {
    band_begin_[b] = static_cast<std::uint32_t>(total);
    for (std::size_t r = 0; r < runs; ++r) {
      offsets_[r * band_count + b] = static_cast<std::uint32_t>(total);
      total += counts_[r * band_count + b];
    }
  }
  band_begin_[band_count] = static_cast<std::uint32_t>(total);
  // (room to spare, so that a view that sends more lines across bands does
  // not grow it again)
  if (entries_.size() < total) entries_.resize(total + total / 2);
  // ...and then puts the indices there.
  ParallelLoop(runs, [&](std::size_t r) {
    std::uint32_t* next = offsets_.data() + r * band_count;
    const std::size_t end = std::min(list.size(), (r + 1) * kRunLength);
    for (std::size_t i = r * kRunLength; i < end; ++i) {
      int first = 0;
      int last = 0;
      if (!BandsOf(list[i], height, first, last)) continue;
      for (int b = first; b <= last; ++b) entries_[next[b]++] = static_cast<std::uint32_t>(i);
    }
  });

  // Each band draws its commands in order.
  ParallelLoop(band_count, [&](std::size_t band) {
    const int b = static_cast<int>(band);
    const RowWindow rows{BandStart(b, count, height), BandStart(b + 1, count, height)};
    for (std::uint32_t k = band_begin_[band]; k < band_begin_[band + 1]; ++k) {
      Draw(target, rows, list[entries_[k]]);
    }
  });
  list.clear();
}

void BandBatch::DrawAll(std::vector<Command>& list, const PixelTarget& target, int threads) {
  const int bands = BandCount(threads, target.height);
  if (bands <= 1 || list.size() < min_parallel_) {
    const RowWindow all{0, target.height};
    for (const Command& c : list) Draw(target, all, c);
    list.clear();
    return;
  }
  DrawInBands(list, target, bands);
}

BandBatch::BandBatch(const BandOptions& options)
    : background_(std::make_unique<BackgroundTask>()),
      min_parallel_(options.min_parallel_commands),
      chunk_(std::max<std::size_t>(options.chunk_commands, 1)) {}

BandBatch::~BandBatch() { Wait(); }

void BandBatch::Submit(const PixelTarget& target, int threads) {
  Wait();
  std::swap(commands_, handed_);
  commands_.clear();
  drawing_ = true;
  background_->Run([this, target, threads] { DrawAll(handed_, target, threads); });
}

void BandBatch::Wait() {
  if (!drawing_) return;
  background_->Wait();
  drawing_ = false;
}

void BandBatch::Replay(const PixelTarget& target, int threads) {
  Wait();
  DrawAll(commands_, target, threads);
}

void BandBatch::ReplayInBands(const PixelTarget& target, int bands) {
  Wait();
  DrawInBands(commands_, target, bands);
}

void BlockBands::Begin(int height, int bands, std::size_t count) {
  const int used = std::clamp(bands, 1, std::max(height, 1));
  if (height != height_ || used != bands_) {
    height_ = height;
    bands_ = used;
    band_of_row_.resize(static_cast<std::size_t>(std::max(height, 0)));
    for (int b = 0; b < bands_; ++b) {
      for (int row = BandStart(b, bands_, height); row < BandStart(b + 1, bands_, height); ++row) {
        band_of_row_[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(b);
      }
    }
  }
  if (bins_.size() < count) {
    bins_.resize(count);
    effects_.resize(count);
    sorted_.resize(count);
  }
  std::fill(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(count), char{0});
}

namespace {

// How far beyond its ends a dash may set pixels (half a pixel of cap and the
// rounding to pixel centres), with room to spare: dashes wholly further off
// a window are left out.
constexpr double kDashReach = 4.0;

// A line at float ends draws only with finite ends (the bands could not be
// told where else it reaches).
bool Drawable(const FrameCommand* head) {
  const FrameCommand::Kind kind = head->kind();
  if (kind != FrameCommand::Kind::FloatLine && kind != FrameCommand::Kind::DashedLine) return true;
  const FrameLine l = LineAt(head);
  return std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) && std::isfinite(l.y2) &&
         std::isfinite(l.phase);
}

// The rows a line from y1 to y2 may set pixels in: at most a row beyond its
// ends' rows (half a pixel of cap and the rounding to pixel centres), with a
// row more to spare, kept within [-1, height].
void LineRows(double y1, double y2, int height, int& low, int& high) {
  const double top = std::floor(std::min(y1, y2)) - 2.0;
  const double bottom = std::ceil(std::max(y1, y2)) + 2.0;
  low = static_cast<int>(std::clamp(top, -1.0, static_cast<double>(height)));
  high = static_cast<int>(std::clamp(bottom, -1.0, static_cast<double>(height)));
}

// Draws the command whose head is `head` within `rows`, as the canvas draws
// the call: a dot of `dot_size`, a line, or the dashes of a dashed line.
void DrawHead(const PixelTarget& target, const RowWindow& rows, const FrameCommand* head, int dot_size) {
  const FrameCommand& c = *head;
  const std::uint32_t argb = PixelOf(c.colour());
  switch (c.kind()) {
    case FrameCommand::Kind::Dot: DrawDotRows(target, rows, c.x1, c.y1, dot_size, argb); break;
    case FrameCommand::Kind::Line: DrawSpanLineRows(target, rows, c.x1, c.y1, c.x2, c.y2, argb); break;
    case FrameCommand::Kind::FloatLine: {
      const FrameLine l = LineAt(head);
      DrawSpanLineRows(target, rows, l.x1, l.y1, l.x2, l.y2, argb);
      break;
    }
    case FrameCommand::Kind::DashedLine: {
      // Only the dashes that reach the window's rows.
      const FrameLine l = LineAt(head);
      const DashWindow window = WindowInBox(l.x1, l.y1, l.x2, l.y2, -kDashReach, rows.begin - kDashReach,
                                            target.width + kDashReach, rows.end + kDashReach);
      ForEachDashLine(
          l.x1, l.y1, l.x2, l.y2, l.phase,
          [&](float ax, float ay, float bx, float by) {
            DrawSpanLineRows(target, rows, ax, ay, bx, by, argb);
          },
          window);
      break;
    }
    default: break;
  }
}

bool IsDraw(FrameCommand::Kind kind) {
  return kind == FrameCommand::Kind::Dot || kind == FrameCommand::Kind::Line ||
         kind == FrameCommand::Kind::FloatLine || kind == FrameCommand::Kind::DashedLine;
}

}  // namespace

bool BlockBands::Reach(const FrameCommand* head, int size, int& first, int& last) const {
  const FrameCommand& c = *head;
  int low = 0;
  int high = 0;
  switch (c.kind()) {
    case FrameCommand::Kind::Dot:
      // Rows y − (size − 1) / 2 onwards, size of them.
      low = c.y1 - size;
      high = c.y1 + size;
      break;
    case FrameCommand::Kind::Line:
      // As for BandBatch: a line sets pixels at most a row beyond its ends'
      // rows; two rows are allowed.
      low = std::min(c.y1, c.y2) - 2;
      high = std::max(c.y1, c.y2) + 2;
      break;
    default: {
      // A line at float ends, and the dashes of one, which lie on it.
      const FrameLine l = LineAt(head);
      LineRows(l.y1, l.y2, height_, low, high);
      break;
    }
  }
  if (high < 0 || low > height_ - 1) return false;
  first = band_of_row_[static_cast<std::size_t>(std::max(low, 0))];
  last = band_of_row_[static_cast<std::size_t>(std::min(high, height_ - 1))];
  return true;
}

bool BlockBands::Sort(std::size_t index, const FrameBlock& block) {
  Bins& bins = bins_[index];
  Effect effect;
  bins.dot_size = 0;
  bins.draws = 0;
  // The entries number the block's commands in 16 bits.
  if (block.has_text || block.commands.size() > 65536 || height_ <= 0) return false;
  const auto band_count = static_cast<std::size_t>(bands_);
  bins.begin.assign(band_count + 1, 0U);
  const FrameCommand* const commands = block.commands.data();
  const std::size_t count = block.commands.size();
  // Counted first, then placed; every draw is checked against the width in
  // force, which the canvas would otherwise use.
  std::int16_t width = 0;
  for (std::size_t i = 0; i < count;) {
    const FrameCommand& c = commands[i];
    const std::size_t extent = FrameCommand::Extent(c.kind());
    // (a head cut off from its floats: left to the replay's own rule)
    if (count - i < extent) return false;
    switch (c.kind()) {
      case FrameCommand::Kind::Width: width = std::max<std::int16_t>(c.width(), 1); break;
      case FrameCommand::Kind::Print: ++effect.prints; break;
      case FrameCommand::Kind::More: break;
      case FrameCommand::Kind::Dot:
        if (width == 0 || (bins.dot_size != 0 && bins.dot_size != width)) return false;
        bins.dot_size = width;
        effect.dot = true;
        effect.dot_x = c.x1;
        effect.dot_y = c.y1;
        effect.prints = 0;
        [[fallthrough]];
      case FrameCommand::Kind::Line:
      case FrameCommand::Kind::FloatLine:
      case FrameCommand::Kind::DashedLine: {
        if (c.kind() != FrameCommand::Kind::Dot && width != 1) return false;
        if (!Drawable(commands + i)) return false;
        ++bins.draws;
        int first = 0;
        int last = 0;
        if (!Reach(commands + i, width, first, last)) break;
        for (int b = first; b <= last; ++b) ++bins.begin[static_cast<std::size_t>(b) + 1];
        break;
      }
    }
    i += extent;
  }
  effect.width = width;
  for (std::size_t b = 0; b < band_count; ++b) bins.begin[b + 1] += bins.begin[b];
  if (bins.entries.size() < bins.begin[band_count]) bins.entries.resize(bins.begin[band_count]);
  std::uint32_t* next = bins.begin.data();
  // (each band's next place, taken from the start of the one after it)
  for (std::size_t i = 0; i < count; i += FrameCommand::Extent(commands[i].kind())) {
    if (!IsDraw(commands[i].kind())) continue;
    int first = 0;
    int last = 0;
    if (!Reach(commands + i, bins.dot_size, first, last)) continue;
    for (int b = first; b <= last; ++b) bins.entries[next[b]++] = static_cast<std::uint16_t>(i);
  }
  // The places have moved on by one band: band b now starts at begin[b - 1].
  for (std::size_t b = band_count; b > 0; --b) bins.begin[b] = bins.begin[b - 1];
  bins.begin[0] = 0;
  effects_[index] = effect;
  sorted_[index] = 1;
  return true;
}

std::size_t BlockBands::Draws(std::size_t first, std::size_t end) const {
  std::size_t draws = 0;
  for (std::size_t k = first; k < end; ++k) draws += bins_[k].draws;
  return draws;
}

void BlockBands::Draw(const PixelTarget& target, std::span<const FrameBlock> blocks, std::size_t first,
                      std::size_t end, bool in_bands) const {
  if (!in_bands) {
    const RowWindow all{0, target.height};
    for (std::size_t k = first; k < end; ++k) {
      const FrameCommand* const commands = blocks[k].commands.data();
      const std::size_t count = blocks[k].commands.size();
      for (std::size_t i = 0; i < count; i += FrameCommand::Extent(commands[i].kind())) {
        DrawHead(target, all, commands + i, bins_[k].dot_size);
      }
    }
    return;
  }
  const int height = height_;
  const auto draw_band = [&](std::size_t band) {
    const int b = static_cast<int>(band);
    const RowWindow rows{BandStart(b, bands_, height), BandStart(b + 1, bands_, height)};
    for (std::size_t k = first; k < end; ++k) {
      const Bins& bins = bins_[k];
      const FrameCommand* const commands = blocks[k].commands.data();
      for (std::uint32_t e = bins.begin[band]; e < bins.begin[band + 1]; ++e) {
        DrawHead(target, rows, commands + bins.entries[e], bins.dot_size);
      }
    }
  };
  if (bands_ == 1) {
    draw_band(0);
  } else {
    ParallelLoop(static_cast<std::size_t>(bands_), draw_band);
  }
}

}  // namespace wireview
