#include "render/parallel_frame.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <vector>

#include "render/frame.hpp"
#include "render/frame_steps.hpp"
#include "render/project.hpp"
#include "support/parallel_loop.hpp"
#include "support/prefetch.hpp"
#include "support/work_arena.hpp"

namespace wireview {
namespace {

using frame_steps::OffArea;

// The ten values of an edge's parameter t, from the frame's own rule: 0.1 as
// a 32-bit float, then each the previous plus 0.1, cut back to 1.
constexpr std::array<float, 10> EdgeParameters() {
  std::array<float, 10> t{};
  t[0] = 0.1F;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = frame_steps::NextT(t[i - 1]);
  return t;
}
constexpr std::array<float, 10> kEdgeT = EdgeParameters();
static_assert(kEdgeT[9] == 1.0F && kEdgeT[8] < 1.0F, "an edge is ten segments, the last ending at t = 1");

constexpr std::uint8_t kFitsX = 1;
constexpr std::uint8_t kFitsY = 2;

// A point's projection as screen coordinates; a coordinate whose conversion
// failed is marked, and the sequential pass keeps the previous one for it.
struct PointRecord {
  const ScenePoint* point;
  std::int32_t edges;
  std::int16_t x;
  std::int16_t y;
  std::uint8_t fits;
};

// A segment end, packed into 8 bytes: a blended colour has 24 bits, and the
// two conversion marks take the next two.
struct SegmentRecord {
  std::uint32_t colour_fits;
  std::int16_t x;
  std::int16_t y;
  Colour colour() const { return static_cast<Colour>(colour_fits & 0xFFFFFFU); }
  std::uint32_t fits() const { return colour_fits >> 24; }
};

// A run of consecutive points in drawing order, with the records of their
// dots and of their edges' segments in the same order.
struct Block {
  std::size_t first = 0;
  std::size_t end = 0;
  std::vector<PointRecord> points;
  std::vector<SegmentRecord> segments;
  // Something here depends on what came before or must be shown: the frame
  // has to run the sequential way.
  bool sequential_only = false;
};

struct VisibleObject {
  const SceneObject* object;
  std::size_t first;  // index of its first point among the frame's points
};

// Notes that the range-error box would be shown, and shows nothing.
class BoxWatch final : public MessageSink {
 public:
  void ShowMessage(std::string_view, int, std::string_view) override { shown = true; }
  bool shown = false;
};

std::uint8_t MapPoint(const AreaBounds& bounds, float fov, const ViewAngles& vh, std::int16_t& x,
                      std::int16_t& y) {
  const double hx = vh.H / static_cast<double>(fov);
  const double vy = vh.V / static_cast<double>(fov);
  std::uint8_t fits = 0;
  if (frame_steps::MapX(bounds, hx, x)) fits |= kFitsX;
  if (frame_steps::MapY(bounds, vy, y)) fits |= kFitsY;
  return fits;
}

}  // namespace

struct ParallelFrame::Impl {
  // The arena's workers rest between frames (support/work_arena.hpp).
  explicit Impl(int count) : threads(std::clamp(count, 1, kMaxThreads)), arena(threads) {}

  void Project(Block& block, const CameraState& basis, const AreaBounds& bounds);
  void Emit(Canvas& canvas, CameraState& camera, const CameraState& built, const AreaBounds& bounds,
            bool labels) const;

  int threads;
  WorkArena arena;
  std::size_t min_points = 64;
  Way last_way = Way::Sequential;
  std::vector<VisibleObject> visible;
  std::vector<Block> blocks;
  std::size_t block_count = 0;
  std::atomic<bool> give_up{false};
};

void ParallelFrame::Impl::Project(Block& block, const CameraState& basis, const AreaBounds& bounds) {
  block.points.clear();
  block.segments.clear();
  block.sequential_only = false;
  // Each block works on a camera of its own; its basis is built, so the
  // projections only read it.
  CameraState camera = basis;
  const float fov = camera.Fov;
  BoxWatch box;
  ScenePoint e;
  ViewAngles vh;

  auto object = std::upper_bound(visible.begin(), visible.end(), block.first,
                                 [](std::size_t index, const VisibleObject& o) { return index < o.first; });
  --object;
  for (std::size_t index = block.first; index < block.end; ++index) {
    if (give_up.load(std::memory_order_relaxed)) return;
    while (object + 1 != visible.end() && index >= (object + 1)->first) ++object;
    const SceneObject& o = *object->object;
    const ScenePoint& pj = o.Points[index - object->first];

    PointRecord record{&pj, 0, 0, 0, 0};
    ProjectPoint(camera, o, pj, box, vh);
    record.fits = MapPoint(bounds, fov, vh, record.x, record.y);

    pj.Links.ForEachSet([&](std::int16_t k) {
      ++record.edges;
      const ScenePoint& pk = o.Points[static_cast<std::size_t>(k)];
      const std::uint8_t red_j = RedOf(pj.Color);
      const std::uint8_t green_j = GreenOf(pj.Color);
      const std::uint8_t blue_j = BlueOf(pj.Color);
      const std::uint8_t red_k = RedOf(pk.Color);
      const std::uint8_t green_k = GreenOf(pk.Color);
      const std::uint8_t blue_k = BlueOf(pk.Color);
      for (const float t : kEdgeT) {
        // A value that does not convert would keep one from an earlier
        // segment: only the sequential frame knows which.
        std::int16_t red = 0;
        std::int16_t green = 0;
        std::int16_t blue = 0;
        // Every statement runs, as in the sequential frame.
        const bool x_fresh = frame_steps::SegmentEnd(t, pj.x, pk.x, e.x);
        const bool y_fresh = frame_steps::SegmentEnd(t, pj.y, pk.y, e.y);
        const bool z_fresh = frame_steps::SegmentEnd(t, pj.z, pk.z, e.z);
        const bool red_fresh = frame_steps::Blend(t, red_j, red_k, red);
        const bool green_fresh = frame_steps::Blend(t, green_j, green_k, green);
        const bool blue_fresh = frame_steps::Blend(t, blue_j, blue_k, blue);
        const bool fresh = x_fresh && y_fresh && z_fresh && red_fresh && green_fresh && blue_fresh;
        if (!fresh) block.sequential_only = true;
        const Colour colour = RGB(red, green, blue);
        if (colour < 0 || colour > kMaxColour) block.sequential_only = true;
        SegmentRecord segment{0, 0, 0};
        ProjectPoint(camera, o, e, box, vh);
        const std::uint32_t fits = MapPoint(bounds, fov, vh, segment.x, segment.y);
        segment.colour_fits = static_cast<std::uint32_t>(colour) | fits << 24;
        PrefetchAppend(block.segments, 128);  // last read by the sequential pass
        block.segments.push_back(segment);
      }
    });
    block.points.push_back(record);
    if (box.shown) block.sequential_only = true;
    if (block.sequential_only) {
      give_up.store(true, std::memory_order_relaxed);
      return;
    }
  }
}

// The order-dependent rest of the frame, as RenderFrame does it, from the
// projected positions.
void ParallelFrame::Impl::Emit(Canvas& canvas, CameraState& camera, const CameraState& built,
                               const AreaBounds& bounds, bool labels) const {
  canvas.Clear();
  frame_steps::PrintOverlay(canvas, camera);
  // Where the sequential frame's first projection builds the basis.
  camera = built;

  std::int16_t sx = 0;
  std::int16_t sy = 0;
  std::int16_t sx2 = 0;
  std::int16_t sy2 = 0;
  for (std::size_t b = 0; b < block_count; ++b) {
    const Block& block = blocks[b];
    const SegmentRecord* segment = block.segments.data();
    for (const PointRecord& r : block.points) {
      if ((r.fits & kFitsX) != 0) sx = r.x;
      if ((r.fits & kFitsY) != 0) sy = r.y;
      canvas.SetDrawWidth(3);
      if (!OffArea(bounds, sx, sy)) {
        canvas.PlotPoint(sx, sy, r.point->Color);
        if (labels) canvas.PrintLine(r.point->Label);
      }
      for (std::int32_t edge = 0; edge < r.edges; ++edge) {
        double px = sx;
        double py = sy;
        // The first test uses the edge's start point for every segment.
        const bool start_off = OffArea(bounds, sx, sy);
        for (std::size_t pass = 0; pass < kEdgeT.size(); ++pass, ++segment) {
          const std::uint32_t fits = segment->fits();
          if ((fits & kFitsX) != 0) sx2 = segment->x;
          if ((fits & kFitsY) != 0) sy2 = segment->y;
          canvas.SetDrawWidth(1);
          if (!(start_off && OffArea(bounds, sx2, sy2))) {
            canvas.DrawLine(static_cast<float>(px), static_cast<float>(py), sx2, sy2, segment->colour());
          }
          px = sx2;
          py = sy2;
        }
      }
    }
  }
}

ParallelFrame::ParallelFrame(int threads) : impl_(std::make_unique<Impl>(threads)) {}
ParallelFrame::~ParallelFrame() = default;

int ParallelFrame::threads() const { return impl_->threads; }
void ParallelFrame::SetMinPoints(std::size_t points) { impl_->min_points = points; }
ParallelFrame::Way ParallelFrame::last_way() const { return impl_->last_way; }

void ParallelFrame::Render(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages,
                           bool labels) {
  Impl& m = *impl_;
  m.visible.clear();
  std::size_t total = 0;
  for (int i = kSlotCount - 1; i >= 0; --i) {
    const SceneObject& object = objects[static_cast<std::size_t>(i)];
    if (!object.Visible || object.Points.size() == 0) continue;
    m.visible.push_back(VisibleObject{&object, total});
    total += object.Points.size();
  }
  // With no point to project the frame never builds the basis.
  if (total == 0 || total < m.min_points || m.threads == 1) {
    m.last_way = Way::Sequential;
    RenderFrame(objects, camera, canvas, messages, labels);
    return;
  }

  // The first projection of the frame builds the basis; here it is built
  // once, on a copy, and the copy replaces the camera if the frame goes on.
  CameraState built = camera;
  RunStatement([&] { checkNok(built); });
  if (!built.BasisValid) {
    m.last_way = Way::FellBack;
    RenderFrame(objects, camera, canvas, messages, labels);
    return;
  }

  const AreaBounds bounds = canvas.Bounds();
  // Enough blocks for the threads to share the work evenly.
  const std::size_t wanted = static_cast<std::size_t>(m.threads) * 8;
  const std::size_t per_block = std::clamp<std::size_t>((total + wanted - 1) / wanted, 1, 64);
  m.block_count = (total + per_block - 1) / per_block;
  if (m.blocks.size() < m.block_count) m.blocks.resize(m.block_count);
  for (std::size_t b = 0; b < m.block_count; ++b) {
    m.blocks[b].first = b * per_block;
    m.blocks[b].end = std::min(total, (b + 1) * per_block);
  }
  m.give_up.store(false, std::memory_order_relaxed);
  m.arena.Run(
      [&] { ParallelLoop(m.block_count, [&](std::size_t b) { m.Project(m.blocks[b], built, bounds); }); });

  if (m.give_up.load(std::memory_order_relaxed)) {
    m.last_way = Way::FellBack;
    RenderFrame(objects, camera, canvas, messages, labels);
    return;
  }

  m.last_way = Way::Parallel;
  m.arena.Run([&] {
    canvas.BeginBatch(m.threads);
    struct EndBatch {
      Canvas& canvas;
      ~EndBatch() { canvas.EndBatch(); }
    } end_batch{canvas};
    m.Emit(canvas, camera, built, bounds, labels);
  });
}

}  // namespace wireview
