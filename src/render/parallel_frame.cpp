#include "render/parallel_frame.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <span>
#include <string_view>
#include <vector>

#include "render/frame.hpp"
#include "render/frame_commands.hpp"
#include "render/frame_steps.hpp"
#include "render/project.hpp"
#include "support/parallel_loop.hpp"
#include "support/prefetch.hpp"
#include "support/work_arena.hpp"

namespace wireview {
namespace {

using frame_steps::BoxWatch;
using frame_steps::EndPosition;
using frame_steps::FrameCarry;
using frame_steps::kFitsBoth;
using frame_steps::kFitsX;
using frame_steps::kFitsY;
using frame_steps::SamePosition;
using frame_steps::ScreenRecord;

// Strips of consecutive points have their dots projected together: enough of
// them for the threads to share the work evenly, within these sizes.
constexpr std::size_t kStripsPerThread = 8;
constexpr std::size_t kMinStripPoints = 16;
constexpr std::size_t kMaxStripPoints = 1024;
// A unit is a dot or an edge (up to ten segments). A block holds at most this many,
// so that its commands stay within the 16 bits a picture's band numbers them
// with and its memory stays small.
constexpr std::size_t kMaxBlockUnits = 4096;
static_assert(FrameBlocking{}.block_units == kMaxBlockUnits, "blocks are as large as they may be");
// The blocks of a frame are made and drawn a chunk at a time, a chunk holding
// at most FrameBlocking's chunk_units: a frame of any size needs the memory of
// one chunk.
// The hidden parts a block keeps from its projection for its emission
// (16 bytes each): a few an edge in a model, but as many as the faces behind
// an edge in the worst case.
constexpr std::size_t kKeptParts = std::size_t{1} << 14;
// Points projected in one call.
constexpr std::size_t kProjectionBatch = 32;

// What keeps a frame point's dot from the block schedule.
constexpr std::uint8_t kBoxShown = 1;       // its projection showed the range-error box
constexpr std::uint8_t kColourOutside = 2;  // its colour is not one of 0 to kMaxColour

// A frame point's dot as the projection puts it on the screen.
struct DotRecord {
  std::int16_t x;
  std::int16_t y;
  std::uint8_t fits;
  std::uint8_t marks;
  ScreenRecord screen() const { return ScreenRecord{x, y, fits}; }
};

// A segment end on the screen and its segment's colour, packed into 8 bytes:
// a blended colour has 24 bits, and the conversion marks take the next two.
struct SegmentRecord {
  std::uint32_t colour_fits;
  std::int16_t x;
  std::int16_t y;
  Colour colour() const { return static_cast<Colour>(colour_fits & 0xFFFFFFU); }
  ScreenRecord screen() const { return ScreenRecord{x, y, static_cast<std::uint8_t>(colour_fits >> 24)}; }
  void Place(const ScreenRecord& r) {
    x = r.x;
    y = r.y;
    colour_fits = (colour_fits & 0xFFFFFFU) | static_cast<std::uint32_t>(r.fits) << 24;
  }
};

// A place in the frame's drawing order: step `step` of frame point `point`,
// where step 0 is the point's dot and step s its edge number s − 1.
struct FramePosition {
  std::size_t point = 0;
  std::size_t step = 0;
};

// A block: the frame from `begin` up to `end`, `units` dots and edges.
struct BlockSpan {
  FramePosition begin;
  FramePosition end;
  std::size_t units = 0;
};

// Consecutive frame points whose dots are projected together, and the blocks
// the strip is cut into: at point boundaries, and inside a point only when
// its edges alone exceed a block.
struct Strip {
  std::size_t first = 0;
  std::size_t end = 0;
  std::vector<BlockSpan> cuts;
};

struct VisibleObject {
  const SceneObject* object;
  std::size_t first;  // index of its first point among the frame's points
  int slot;
};

// What a block leaves behind for the next: each carried value as the block
// last set it, where it sets it at all.
struct CarryOut {
  bool has_sx = false;
  bool has_sy = false;
  bool has_sx2 = false;
  bool has_sy2 = false;
  bool has_segment = false;
  std::int16_t sx = 0;
  std::int16_t sy = 0;
  std::int16_t sx2 = 0;
  std::int16_t sy2 = 0;
  EndPosition e;
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;

  void ApplyTo(FrameCarry& c) const {
    if (has_sx) c.sx = sx;
    if (has_sy) c.sy = sy;
    if (has_sx2) c.sx2 = sx2;
    if (has_sy2) c.sy2 = sy2;
    if (has_segment) {
      c.e = e;
      c.red = red;
      c.green = green;
      c.blue = blue;
    }
  }
};

// One block of the chunk being made: its segment records and what its
// emission needs and leaves.
struct BlockWork {
  std::vector<SegmentRecord> segments;
  CarryOut out;
  FrameCarry carry_in;
  // Something in the block depends on an earlier value that is not carried
  // between blocks, or must be shown: the frame goes on from here in order.
  bool failing = false;
  // The emission reads a carried value before the block sets it.
  bool needs_carry = false;
  bool emitted = false;
  // The block's own working memory for what faces hide, and the hidden parts
  // of its edges as the projection found them, for the emission: each drawn
  // edge's run of `edge_parts`, or none for an edge that is not drawn at all
  // (hidden whole, with hidden lines removed).
  OcclusionQuery query;
  struct EdgeRun {
    std::uint32_t first;
    std::uint32_t count;
    bool drawn;
    bool kept;  // its parts are in edge_parts; else the emission finds them again
  };
  std::vector<HiddenSpan> edge_parts;
  std::vector<EdgeRun> edge_runs;

  // Ready for a new block; the buffers keep their memory.
  void Reset() {
    segments.clear();
    edge_parts.clear();
    edge_runs.clear();
    out = CarryOut{};
    carry_in = FrameCarry{};
    failing = false;
    needs_carry = false;
    emitted = false;
  }
};

// The canvas calls of the emission steps, kept as a block's frame commands.
class BlockWriter {
 public:
  BlockWriter(FrameBlock& block, const AreaBounds& bounds) : block_(block), bounds_(bounds) {}

  AreaBounds Bounds() const { return bounds_; }
  void SetDrawWidth(std::int16_t width) { Put(FrameCommand::Make(FrameCommand::Kind::Width, 0, width)); }
  void PlotPoint(std::int16_t x, std::int16_t y, Colour colour) {
    Put(FrameCommand::Make(FrameCommand::Kind::Dot, static_cast<std::uint32_t>(colour), x, y));
  }
  // The start of a segment is always a whole 16-bit position.
  void DrawLine(float x1, float y1, std::int16_t x2, std::int16_t y2, Colour colour) {
    Put(FrameCommand::Make(FrameCommand::Kind::Line, static_cast<std::uint32_t>(colour),
                           static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), x2, y2));
  }
  // A part of a segment, between points at fractions of it.
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
    PrefetchAppend(block_.commands, 64);
    AppendLine(block_, x1, y1, x2, y2, colour);
  }
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
    PrefetchAppend(block_.commands, 64);
    AppendDashedLine(block_, x1, y1, x2, y2, colour, phase);
  }
  void PrintLine(std::string_view text) {
    if (!text.empty()) block_.has_text = true;
    Put(FrameCommand::Make(FrameCommand::Kind::Print, static_cast<std::uint32_t>(block_.texts.size())));
    block_.texts.push_back(text);
  }

 private:
  void Put(const FrameCommand& command) {
    // The list was last read by the canvas, on other threads.
    PrefetchAppend(block_.commands, 64);
    block_.commands.push_back(command);
  }

  FrameBlock& block_;
  AreaBounds bounds_;
};

// Points waiting to be projected together by ProjectPoints, all of one
// object: either a run of the object's own points (a strip's dots, which lie
// side by side in it) or segment ends gathered into `ends`, of which the
// projection reads only the position.
struct PendingProjection {
  const SceneObject* object = nullptr;
  const ScenePoint* run = nullptr;  // the run's first point, or null for `ends`
  std::size_t count = 0;
  std::array<ScenePoint, kProjectionBatch> ends;
  std::array<std::size_t, kProjectionBatch> targets;  // where each result goes
  std::array<ViewAngles, kProjectionBatch> results;

  // Adds the next point of a run; a point that does not follow the last one
  // in memory must start a run of its own.
  bool Continues(const ScenePoint& p) const { return count == 0 || run + count == &p; }
  void AddOwn(const ScenePoint& p, std::size_t target) {
    if (count == 0) run = &p;
    targets[count++] = target;
  }
  void AddEnd(const EndPosition& e, std::size_t target) {
    ScenePoint& end = ends[count];
    end.x = e.x;
    end.y = e.y;
    end.z = e.z;
    targets[count++] = target;
  }
};

// Cuts a strip's points into blocks of at most `block_units` units, in
// order: a point starts a new block unless it fits in the current one, and
// one whose steps alone exceed a block is cut inside.
class StripCutter {
 public:
  StripCutter(Strip& strip, std::size_t block_units)
      : strip_(strip), block_units_(block_units), block_{FramePosition{strip.first, 0}, {}, 0} {
    strip_.cuts.clear();
  }

  // Frame point p, of `units` steps, comes next.
  void Add(std::size_t p, std::size_t units) {
    if (block_.units > 0 && block_.units + units > block_units_) Cut(FramePosition{p, 0});
    std::size_t step = 0;
    while (block_.units + (units - step) > block_units_) {
      step += block_units_ - block_.units;
      block_.units = block_units_;
      Cut(FramePosition{p, step});
    }
    block_.units += units - step;
  }
  // The strip's last block ends with it.
  void Finish() {
    if (block_.units > 0) Cut(FramePosition{strip_.end, 0});
  }

 private:
  void Cut(FramePosition at) {
    block_.end = at;
    strip_.cuts.push_back(block_);
    block_ = BlockSpan{at, {}, 0};
  }

  Strip& strip_;
  std::size_t block_units_;
  BlockSpan block_;
};

// Puts a projected segment end's screen record into its segment record.
struct PlaceSegment {
  std::vector<SegmentRecord>& segments;
  void operator()(std::size_t s, const ScreenRecord& record, bool) const { segments[s].Place(record); }
};

}  // namespace

struct ParallelFrame::Impl {
  // The arena's workers rest between frames (support/work_arena.hpp).
  Impl(int count, const FrameOptions& options)
      : threads(std::clamp(count, 1, kMaxThreads)),
        arena(threads),
        min_points(options.min_points),
        strip_points(options.blocking.strip_points),
        block_units(std::clamp<std::size_t>(options.blocking.block_units, 1, kMaxBlockUnits)),
        chunk_units(std::max<std::size_t>(options.blocking.chunk_units, 1)),
        path(options.path) {}

  // The frame's visible objects with points, from slot 100 down, into
  // `visible`; returns how many points they have.
  std::size_t CollectVisible(SceneTable& objects);
  // Cuts the frame's `total` points into strips.
  void CutStrips(std::size_t total);
  // The frame in blocks on the arena's threads, from the basis `built`;
  // `camera` becomes it where the frame begins.
  FrameWay DrawBlocks(const CameraState& built, CameraState& camera, Canvas& canvas, MessageSink& messages,
                      bool labels);

  // Calls visit(object, point, index, from, to) for every frame point the
  // span reaches, with the steps [from, to) of it that the span holds, until
  // visit returns false; false when it did.
  template <typename Visit>
  bool ForEachPoint(const BlockSpan& span, Visit&& visit) const;

  // Every dot of the frame, strip by strip, and the strips' blocks in order
  // into `spans`.
  void ProjectDots(const CameraState& basis);
  void ProjectStrip(Strip& strip, const CameraState& basis);
  // The end of the chunk that begins with block `first`.
  std::size_t ChunkEnd(std::size_t first) const;
  // The blocks [first, first + count) projected and emitted, and handed to
  // the canvas as far as they can run in blocks; returns how many were.
  // `carry` goes on to the values they leave behind.
  std::size_t DrawChunk(std::size_t first, std::size_t count, const CameraState& basis, FrameCarry& carry,
                        Canvas& canvas, bool labels);
  // What each block of the chunk finds carried into it, from `carry`, up to
  // the first that cannot run in blocks, whose index is returned; the
  // blocks that need it are noted in `deferred`.
  std::size_t CarryThrough(std::size_t count, FrameCarry& carry);

  void ProjectBlock(std::size_t index, const BlockSpan& span, const CameraState& basis);
  // Marks block `index` as one the frame must go on from in order.
  void MarkFailing(std::size_t index, BlockWork& block);
  // Whether block `index` comes after one already marked failing.
  bool AfterFailing(std::size_t index) const { return index > first_failing.load(std::memory_order_relaxed); }
  // The segment ends of the block's edges projected into its records; false
  // when something in it keeps the block from running in blocks. `ends`
  // holds the segment ends' positions and colour channels as the steps leave
  // them.
  bool ProjectSegments(std::size_t index, const BlockSpan& span, CameraState& camera, BlockWork& block,
                       FrameCarry& ends) const;
  // Frame point p's dot as the block's emission will take it; false when its
  // projection showed the box or its colour is out of range.
  bool NoteDot(const BlockSpan& span, std::size_t p, BlockWork& block) const;
  // What faces hide of the edge from point j to k, kept for the emission;
  // false when the edge is not drawn at all.
  bool KeepHiddenParts(const VisibleObject& vo, std::size_t j, std::size_t k, BlockWork& block) const;
  // The segments of the edge from pj (frame point p) to point k of its
  // object, with their ends pending projection; false as for
  // ProjectSegments.
  bool ProjectEdge(const VisibleObject& vo, const ScenePoint& pj, std::size_t p, std::size_t k,
                   CameraState& camera, PendingProjection& pending, BlockWork& block, FrameCarry& ends) const;
  // What the block leaves behind for the next, and whether it reads what
  // the blocks before it leave.
  static void NoteCarryOut(const BlockSpan& span, const FrameCarry& ends, BlockWork& block);

  void EmitBlock(std::size_t index, const BlockSpan& span, Canvas& canvas, bool labels);
  // Frame point p's dot, or only its place where the edge mode leaves the
  // dot out.
  void EmitPointDot(BlockWriter& writer, BlockWork& block, const VisibleObject& vo, const ScenePoint& pj,
                    std::size_t p, bool labels, FrameCarry& carry) const;
  // The segments of an edge that faces may hide, from pj (point j) to point
  // k, `run` its hidden parts as the projection kept them.
  void EmitHiddenEdge(BlockWriter& writer, BlockWork& block, const VisibleObject& vo, const ScenePoint& pj,
                      std::size_t j, std::size_t k, int n, const BlockWork::EdgeRun& run,
                      const SegmentRecord*& segment, FrameCarry& carry) const;

  // Projects what is pending into `records`; false when the box would show.
  template <typename Place>
  bool Flush(PendingProjection& pending, CameraState& camera, Place&& place) const;
  // Finishes the frame in order from `at`, with the values carried there.
  void DrawRest(FramePosition at, FrameCarry carry, CameraState& camera, Canvas& canvas,
                MessageSink& messages, bool labels) const;

  int threads;
  WorkArena arena;
  std::size_t min_points;
  std::size_t strip_points;  // 0: chosen from the frame's size
  std::size_t block_units;
  std::size_t chunk_units;
  ProjectionPath path;

  // The frame being drawn.
  AreaBounds bounds;
  float fov = 0.0F;
  FrameLines lines;
  std::vector<VisibleObject> visible;
  std::vector<DotRecord> dots;
  std::vector<Strip> strips;
  std::size_t strip_count = 0;
  std::vector<BlockSpan> spans;
  // The chunk being made, by its blocks' places in it.
  std::vector<BlockWork> work;
  std::vector<FrameBlock> out;
  std::vector<std::size_t> deferred;
  std::atomic<std::size_t> first_failing{0};
};

std::size_t ParallelFrame::Impl::CollectVisible(SceneTable& objects) {
  visible.clear();
  std::size_t total = 0;
  frame_steps::ForEachVisibleObject(objects, [&](const SceneObject& object, int slot) {
    if (object.Points.size() == 0) return;
    visible.push_back(VisibleObject{&object, total, slot});
    total += object.Points.size();
  });
  return total;
}

void ParallelFrame::Impl::CutStrips(std::size_t total) {
  if (dots.size() < total) dots.resize(total);
  const std::size_t wanted = static_cast<std::size_t>(threads) * kStripsPerThread;
  const std::size_t per_strip =
      strip_points != 0 ? strip_points
                        : std::clamp((total + wanted - 1) / wanted, kMinStripPoints, kMaxStripPoints);
  strip_count = (total + per_strip - 1) / per_strip;
  if (strips.size() < strip_count) strips.resize(strip_count);
  for (std::size_t s = 0; s < strip_count; ++s) {
    strips[s].first = s * per_strip;
    strips[s].end = std::min(total, (s + 1) * per_strip);
  }
}

template <typename Visit>
bool ParallelFrame::Impl::ForEachPoint(const BlockSpan& span, Visit&& visit) const {
  auto object = std::upper_bound(visible.begin(), visible.end(), span.begin.point,
                                 [](std::size_t index, const VisibleObject& o) { return index < o.first; });
  --object;
  const std::size_t last = span.end.step == 0 ? span.end.point : span.end.point + 1;
  for (std::size_t p = span.begin.point; p < last; ++p) {
    while (object + 1 != visible.end() && p >= (object + 1)->first) ++object;
    const ScenePoint& pj = object->object->Points[p - object->first];
    const std::size_t from = p == span.begin.point ? span.begin.step : 0;
    const std::size_t to = p == span.end.point ? span.end.step : frame_steps::StepCount(pj);
    if (!visit(*object, pj, p, from, to)) return false;
  }
  return true;
}

template <typename Place>
bool ParallelFrame::Impl::Flush(PendingProjection& pending, CameraState& camera, Place&& place) const {
  if (pending.count == 0) return true;
  BoxWatch box;
  const ScenePoint* points = pending.run != nullptr ? pending.run : pending.ends.data();
  ProjectPointsBy(path, camera, *pending.object, std::span(points, pending.count), box,
                  std::span(pending.results.data(), pending.count));
  for (std::size_t i = 0; i < pending.count; ++i) {
    place(pending.targets[i], frame_steps::ToScreen(bounds, fov, pending.results[i], lines.aspect),
          box.shown);
  }
  pending.count = 0;
  pending.run = nullptr;
  return !box.shown;
}

void ParallelFrame::Impl::ProjectDots(const CameraState& basis) {
  // Every dot first: the last segment end of an edge may take its end
  // point's record.
  ParallelLoop(strip_count, [&](std::size_t s) { ProjectStrip(strips[s], basis); });
  spans.clear();
  for (std::size_t s = 0; s < strip_count; ++s)
    spans.insert(spans.end(), strips[s].cuts.begin(), strips[s].cuts.end());
}

void ParallelFrame::Impl::ProjectStrip(Strip& strip, const CameraState& basis) {
  // Each task works on a camera of its own; its basis is built, so the
  // projections only read it.
  CameraState camera = basis;
  PendingProjection pending;
  const auto place = [&](std::size_t p, const ScreenRecord& r, bool box) {
    DotRecord& dot = dots[p];
    dot.x = r.x;
    dot.y = r.y;
    dot.fits = r.fits;
    if (box) dot.marks |= kBoxShown;
  };
  StripCutter cutter(strip, block_units);
  const BlockSpan whole{FramePosition{strip.first, 0}, FramePosition{strip.end, 0}, 0};
  ForEachPoint(whole, [&](const VisibleObject& vo, const ScenePoint& pj, std::size_t p, std::size_t,
                          std::size_t units) {
    if (pending.object != vo.object || pending.count == kProjectionBatch || !pending.Continues(pj)) {
      Flush(pending, camera, place);
      pending.object = vo.object;
    }
    pending.AddOwn(pj, p);
    dots[p].marks = ColourInRange(pj.Color) ? 0 : kColourOutside;
    cutter.Add(p, units);
    return true;
  });
  Flush(pending, camera, place);
  cutter.Finish();
}

void ParallelFrame::Impl::MarkFailing(std::size_t index, BlockWork& block) {
  block.failing = true;
  std::size_t first = first_failing.load(std::memory_order_relaxed);
  while (index < first && !first_failing.compare_exchange_weak(first, index, std::memory_order_relaxed)) {
  }
}

void ParallelFrame::Impl::ProjectBlock(std::size_t index, const BlockSpan& span, const CameraState& basis) {
  BlockWork& block = work[index];
  block.Reset();
  if (AfterFailing(index)) return;
  CameraState camera = basis;
  FrameCarry ends;
  if (!ProjectSegments(index, span, camera, block, ends)) {
    MarkFailing(index, block);
    return;
  }
  NoteCarryOut(span, ends, block);
}

bool ParallelFrame::Impl::ProjectSegments(std::size_t index, const BlockSpan& span, CameraState& camera,
                                          BlockWork& block, FrameCarry& ends) const {
  PendingProjection pending;
  const bool hides = lines.hides();
  const bool went_through = ForEachPoint(span, [&](const VisibleObject& vo, const ScenePoint& pj,
                                                   std::size_t p, std::size_t from, std::size_t to) {
    const std::size_t j = p - vo.first;
    return frame_steps::ForEachStep(
        lines, vo.slot, j, pj, from, to, [&] { return NoteDot(span, p, block); },
        [&](std::size_t k) {
          if (AfterFailing(index)) return false;
          if (hides && !KeepHiddenParts(vo, j, k, block)) return true;
          return ProjectEdge(vo, pj, p, k, camera, pending, block, ends);
        });
  });
  return went_through && Flush(pending, camera, PlaceSegment{block.segments});
}

bool ParallelFrame::Impl::NoteDot(const BlockSpan& span, std::size_t p, BlockWork& block) const {
  const DotRecord& dot = dots[p];
  if (dot.marks != 0) return false;
  if (p == span.begin.point) block.needs_carry = dot.fits != kFitsBoth;
  if ((dot.fits & kFitsX) != 0) {
    block.out.has_sx = true;
    block.out.sx = dot.x;
  }
  if ((dot.fits & kFitsY) != 0) {
    block.out.has_sy = true;
    block.out.sy = dot.y;
  }
  return true;
}

bool ParallelFrame::Impl::KeepHiddenParts(const VisibleObject& vo, std::size_t j, std::size_t k,
                                          BlockWork& block) const {
  // What faces hide of the edge, found here so that an edge hidden whole
  // under HiddenMode::Remove is neither projected nor drawn.
  block.query.BeginEdge(*lines.occlusion, vo.slot, static_cast<int>(j), static_cast<int>(k));
  const std::span<const HiddenSpan> parts = block.query.EdgeParts();
  const bool drawn = !(lines.hidden == HiddenMode::Remove && block.query.EdgeHiddenWhole());
  // A block keeps at most kKeptParts parts, so that a chunk's memory does
  // not grow with the faces behind its edges; the emission finds the parts
  // of an edge past that again, with the same answer.
  const bool kept = drawn && block.edge_parts.size() + parts.size() <= kKeptParts;
  block.edge_runs.push_back(BlockWork::EdgeRun{static_cast<std::uint32_t>(block.edge_parts.size()),
                                               static_cast<std::uint32_t>(kept ? parts.size() : 0), drawn,
                                               kept});
  if (kept) block.edge_parts.insert(block.edge_parts.end(), parts.begin(), parts.end());
  return drawn;
}

bool ParallelFrame::Impl::ProjectEdge(const VisibleObject& vo, const ScenePoint& pj, std::size_t p,
                                      std::size_t k, CameraState& camera, PendingProjection& pending,
                                      BlockWork& block, FrameCarry& ends) const {
  const SceneObject& object = *vo.object;
  const ScenePoint& pk = object.Points[k];
  // The sequential frame raises the colour's range error here.
  if (!ColourInRange(pj.Color) || !ColourInRange(pk.Color)) return false;
  const frame_steps::EdgeParts parts = frame_steps::PartsOf(pj, pk);
  const DotRecord& end_dot = dots[vo.first + k];
  const int n = frame_steps::SegmentCount(lines.segments, dots[p].screen(), end_dot.screen());
  return frame_steps::ForEachSegment(n, [&](int, float t) {
    // A value that does not convert would keep one from an earlier
    // segment, which only the frame in order knows.
    if (!frame_steps::SegmentInput(t, pj, pk, parts, ends)) return false;
    const Colour colour = frame_steps::SegmentColour(ends);
    if (!ColourInRange(colour)) return false;
    const std::size_t s = block.segments.size();
    PrefetchAppend(block.segments, 128);  // last read by the emission, on another thread
    block.segments.push_back(SegmentRecord{static_cast<std::uint32_t>(colour), 0, 0});
    // The last segment end of an edge is the point it runs to when its
    // three coordinates have that point's bits (the difference of the two
    // was exact): the projection reads nothing else of it, so its record is
    // the point's dot's.
    if (t == 1.0F && SamePosition(ends.e, pk)) {
      if ((end_dot.marks & kBoxShown) != 0) return false;
      block.segments[s].Place(end_dot.screen());
      return true;
    }
    if (pending.object != &object || pending.count == kProjectionBatch) {
      if (!Flush(pending, camera, PlaceSegment{block.segments})) return false;
      pending.object = &object;
    }
    pending.AddEnd(ends.e, s);
    return true;
  });
}

void ParallelFrame::Impl::NoteCarryOut(const BlockSpan& span, const FrameCarry& ends, BlockWork& block) {
  if (span.begin.step != 0) block.needs_carry = true;
  if (block.segments.empty()) return;
  if (block.segments.front().screen().fits != kFitsBoth) block.needs_carry = true;
  CarryOut& out = block.out;
  for (auto s = block.segments.rbegin(); s != block.segments.rend() && !(out.has_sx2 && out.has_sy2); ++s) {
    const ScreenRecord r = s->screen();
    if (!out.has_sx2 && (r.fits & kFitsX) != 0) {
      out.has_sx2 = true;
      out.sx2 = r.x;
    }
    if (!out.has_sy2 && (r.fits & kFitsY) != 0) {
      out.has_sy2 = true;
      out.sy2 = r.y;
    }
  }
  out.has_segment = true;
  out.e = ends.e;
  out.red = ends.red;
  out.green = ends.green;
  out.blue = ends.blue;
}

void ParallelFrame::Impl::EmitBlock(std::size_t index, const BlockSpan& span, Canvas& canvas, bool labels) {
  BlockWork& block = work[index];
  FrameBlock& commands = out[index];
  commands.Clear();
  BlockWriter writer(commands, bounds);
  FrameCarry carry = block.carry_in;
  const SegmentRecord* segment = block.segments.data();
  const BlockWork::EdgeRun* run = block.edge_runs.data();
  const bool hides = lines.hides();
  ForEachPoint(span, [&](const VisibleObject& vo, const ScenePoint& pj, std::size_t p, std::size_t from,
                         std::size_t to) {
    const std::size_t j = p - vo.first;
    const auto dot = [&] { EmitPointDot(writer, block, vo, pj, p, labels, carry); };
    return frame_steps::ForEachStep(lines, vo.slot, j, pj, from, to, dot, [&](std::size_t k) {
      // The edge's segments, as many as its projection made.
      const int n = frame_steps::SegmentCount(lines.segments, dots[p].screen(), dots[vo.first + k].screen());
      if (hides) {
        EmitHiddenEdge(writer, block, vo, pj, j, k, n, *run++, segment, carry);
        return;
      }
      frame_steps::BeginEdge(carry);
      frame_steps::ForEachSegment(n, [&](int, float) {
        frame_steps::EmitSegment(writer, carry, segment->screen(), segment->colour());
        ++segment;
      });
    });
  });
  canvas.PrepareFrameBlock(index, commands);
  block.emitted = true;
}

void ParallelFrame::Impl::EmitPointDot(BlockWriter& writer, BlockWork& block, const VisibleObject& vo,
                                       const ScenePoint& pj, std::size_t p, bool labels,
                                       FrameCarry& carry) const {
  const std::size_t j = p - vo.first;
  if (lines.chooses() && !lines.choice->DotDrawn(vo.slot, j)) {
    frame_steps::PlaceDot(carry, dots[p].screen());
  } else if (lines.hides()) {
    frame_steps::EmitDot(writer, carry, dots[p].screen(), pj, labels, [&] {
      return block.query.PointHidden(*lines.occlusion, vo.slot, static_cast<int>(j));
    });
  } else {
    frame_steps::EmitDot(writer, carry, dots[p].screen(), pj, labels);
  }
}

void ParallelFrame::Impl::EmitHiddenEdge(BlockWriter& writer, BlockWork& block, const VisibleObject& vo,
                                         const ScenePoint& pj, std::size_t j, std::size_t k, int n,
                                         const BlockWork::EdgeRun& run, const SegmentRecord*& segment,
                                         FrameCarry& carry) const {
  if (!run.drawn) return;
  frame_steps::BeginEdge(carry);
  // The pieces' ends as the projection took them: the segment ends
  // converted there, or the block would not be emitted.
  const ScenePoint& pk = vo.object->Points[k];
  const frame_steps::EdgeParts parts = frame_steps::PartsOf(pj, pk);
  if (run.kept) {
    block.query.ResumeEdge(*lines.occlusion, vo.slot, static_cast<int>(j), static_cast<int>(k),
                           std::span(block.edge_parts.data() + run.first, run.count));
  } else {
    block.query.BeginEdge(*lines.occlusion, vo.slot, static_cast<int>(j), static_cast<int>(k));
  }
  FrameCarry ends;
  LocalPoint piece_from{pj.x, pj.y, pj.z};
  frame_steps::ForEachSegment(n, [&](int, float t) {
    frame_steps::SegmentInput(t, pj, pk, parts, ends);
    const LocalPoint piece_to{ends.e.x, ends.e.y, ends.e.z};
    frame_steps::EmitSegment(writer, carry, segment->screen(), segment->colour(), lines.hidden,
                             [&] { return block.query.HiddenParts(piece_from, piece_to); });
    piece_from = piece_to;
    ++segment;
  });
}

void ParallelFrame::Impl::DrawRest(FramePosition at, FrameCarry carry, CameraState& camera, Canvas& canvas,
                                   MessageSink& messages, bool labels) const {
  auto object = std::upper_bound(visible.begin(), visible.end(), at.point,
                                 [](std::size_t index, const VisibleObject& o) { return index < o.first; });
  --object;
  frame_steps::DrawObjectFrom(*object->object, object->slot, at.point - object->first, at.step, camera,
                              canvas, messages, labels, lines, path, carry);
  for (++object; object != visible.end(); ++object) {
    frame_steps::DrawObjectFrom(*object->object, object->slot, 0, 0, camera, canvas, messages, labels, lines,
                                path, carry);
  }
}

std::size_t ParallelFrame::Impl::ChunkEnd(std::size_t first) const {
  std::size_t end = first + 1;
  for (std::size_t units = spans[first].units; end < spans.size() && units + spans[end].units <= chunk_units;
       ++end) {
    units += spans[end].units;
  }
  return end;
}

std::size_t ParallelFrame::Impl::DrawChunk(std::size_t first, std::size_t count, const CameraState& basis,
                                           FrameCarry& carry, Canvas& canvas, bool labels) {
  if (work.size() < count) work.resize(count);
  if (out.size() < count) out.resize(count);
  first_failing.store(count, std::memory_order_relaxed);

  canvas.BeginFrameBlocks(count);
  // Project a block, and emit it when it does not read what the blocks
  // before it leave behind.
  ParallelLoop(count, [&](std::size_t b) {
    ProjectBlock(b, spans[first + b], basis);
    const BlockWork& block = work[b];
    if (!block.failing && !block.needs_carry && b < first_failing.load(std::memory_order_relaxed)) {
      EmitBlock(b, spans[first + b], canvas, labels);
    }
  });
  const std::size_t drawn = CarryThrough(count, carry);
  if (!deferred.empty()) {
    ParallelLoop(deferred.size(), [&](std::size_t d) {
      const std::size_t b = deferred[d];
      EmitBlock(b, spans[first + b], canvas, labels);
    });
  }
  canvas.DrawFrameBlocks(std::span<const FrameBlock>(out.data(), drawn));
  return drawn;
}

std::size_t ParallelFrame::Impl::CarryThrough(std::size_t count, FrameCarry& carry) {
  deferred.clear();
  for (std::size_t b = 0; b < count; ++b) {
    BlockWork& block = work[b];
    block.carry_in = carry;
    if (block.failing) return b;
    if (!block.emitted) deferred.push_back(b);
    block.out.ApplyTo(carry);
  }
  return count;
}

FrameWay ParallelFrame::Impl::DrawBlocks(const CameraState& built, CameraState& camera, Canvas& canvas,
                                         MessageSink& messages, bool labels) {
  ProjectDots(built);
  canvas.Clear();
  frame_steps::PrintOverlay(canvas, camera);
  // Where the sequential frame's first projection builds the basis.
  camera = built;
  canvas.BeginBatch(threads);
  struct EndBatch {
    Canvas& canvas;
    ~EndBatch() { canvas.EndBatch(); }
  } end_batch{canvas};

  FrameCarry carry;
  for (std::size_t first = 0; first < spans.size();) {
    const std::size_t end = ChunkEnd(first);
    const std::size_t drawn = DrawChunk(first, end - first, built, carry, canvas, labels);
    if (first + drawn < end) {
      // The rest of the frame in order, from the block that could not run
      // in blocks, with the values carried to it: the box appears where the
      // sequential frame shows it.
      DrawRest(spans[first + drawn].begin, work[drawn].carry_in, camera, canvas, messages, labels);
      return FrameWay::FellBack;
    }
    first = end;
  }
  return FrameWay::Parallel;
}

ParallelFrame::ParallelFrame(int threads, const FrameOptions& options)
    : impl_(std::make_unique<Impl>(threads, options)) {}
ParallelFrame::~ParallelFrame() = default;

int ParallelFrame::threads() const { return impl_->threads; }

FrameWay ParallelFrame::Render(SceneTable& objects, CameraState& camera, Canvas& canvas,
                               MessageSink& messages, bool labels, const FrameLines& lines) {
  Impl& frame = *impl_;
  frame.lines = lines;
  const std::size_t total = frame.CollectVisible(objects);
  // With no point to project the frame never builds the basis.
  if (total == 0 || total < frame.min_points || frame.threads == 1) {
    RenderFrame(objects, camera, canvas, messages, labels, lines, frame.path);
    return FrameWay::Sequential;
  }

  // The first projection of the frame builds the basis; here it is built
  // once, on a copy, and the copy replaces the camera when the frame begins.
  CameraState built = camera;
  RunStatement([&] { checkNok(built); });
  if (!built.BasisValid) {
    RenderFrame(objects, camera, canvas, messages, labels, lines, frame.path);
    return FrameWay::FellBack;
  }

  frame.bounds = canvas.Bounds();
  frame.fov = built.Fov;
  frame.CutStrips(total);
  FrameWay way = FrameWay::Parallel;
  frame.arena.Run([&] { way = frame.DrawBlocks(built, camera, canvas, messages, labels); });
  return way;
}

}  // namespace wireview
