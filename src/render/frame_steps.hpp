#pragma once

// The statements of a frame, once: the overlay, the projection of a dot or a
// segment end into a screen record, the colour blend and the segment end, and
// the emission of a dot and of a segment, which carries the previous point's
// and segment end's values. RenderFrame runs them in order, point by point;
// the parallel frame runs the very same ones in blocks (project a block, emit
// a block), so that both compute the same values and make the same calls.
//
// The emission steps write to an `Out` with the drawing calls of a Canvas
// (SetDrawWidth, PlotPoint, DrawLine, PrintLine) and its Bounds(): the canvas
// itself in RenderFrame, a block of frame commands in the parallel frame.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "camera/camera.hpp"
#include "math/colour.hpp"
#include "math/numtext.hpp"
#include "math/vectext.hpp"
#include "render/canvas.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "render/statement.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview::frame_steps {

// One overlay line: the name ("l=") followed by the vector with 3 decimals.
inline void PrintVector(Canvas& canvas, const char* name, const Vector& v) {
  RunStatement([&] {
    const VecText text = FormatVec(v, 3);
    char line[8 + sizeof(VecText)];
    const std::size_t name_size = std::strlen(name);
    std::memcpy(line, name, name_size);
    std::memcpy(line + name_size, text.view().data(), text.view().size());
    canvas.PrintLine(std::string_view(line, name_size + text.view().size()));
  });
}

// The five overlay lines, showing the basis as it stands when they are printed.
inline void PrintOverlay(Canvas& canvas, const CameraState& camera) {
  PrintVector(canvas, "l=", camera.l);
  PrintVector(canvas, "n=", camera.n);
  PrintVector(canvas, "n2=", camera.n2);
  PrintVector(canvas, "u=", camera.u);
  PrintVector(canvas, "w=", camera.w);
}

// Screen position from angles already divided by Fov: the centre is the look
// direction and half the field of view reaches the edge. Each conversion that
// fails returns false and leaves its target as it was; x and y fail
// independently.
inline bool MapX(const AreaBounds& b, double hx, std::int16_t& sx) {
  const double width = b.width;
  return TryToInt16(width * hx + width / 2.0, sx);
}
inline bool MapY(const AreaBounds& b, double vy, std::int16_t& sy) {
  const double height = b.height;
  return TryToInt16((-vy) * height + height / 2.0, sy);
}
// With true proportions a degree up is as many pixels as a degree across:
// the angle over Fov is scaled by the width about the area's middle.
inline bool MapYTrue(const AreaBounds& b, double vy, std::int16_t& sy) {
  const double width = b.width;
  const double height = b.height;
  return TryToInt16((-vy) * width + height / 2.0, sy);
}

// True when (x, y) lies outside the area; the bounds are inclusive.
inline bool OffArea(const AreaBounds& b, double x, double y) {
  return x > b.width || x < b.left || y > b.height || y < b.top;
}

// One blended channel: t·(end − start) + start, rounded ties-to-even to 16
// bits. False (the channel as it was) when the conversion fails.
inline bool Blend(float t, std::uint8_t start, std::uint8_t end, std::int16_t& channel) {
  const double difference = static_cast<double>(end) - static_cast<double>(start);
  return TryToInt16(static_cast<double>(t) * difference + static_cast<double>(start), channel);
}

// One coordinate of a segment end, (to − from)·t + from stored as a 32-bit
// float. False (the target as it was) when it does not fit.
inline bool SegmentEnd(float t, float from, float to, float& target) {
  const double a = from;
  return TryToFloat((static_cast<double>(to) - a) * static_cast<double>(t) + a, target);
}

// The next edge parameter: t + 0.1 stored as a 32-bit float, cut back to 1,
// so that the passes see exactly ten values ending in 1.
constexpr float NextT(float t) {
  const float next = static_cast<float>(static_cast<double>(t) + 0.1);
  return next > 1.0F ? 1.0F : next;
}

// The ten values of an edge's parameter t when it is drawn as ten segments:
// 0.1 as a 32-bit float, then each the previous plus 0.1, cut back to 1.
inline constexpr int kMaxSegments = 10;
constexpr std::array<float, kMaxSegments> EdgeParameters() {
  std::array<float, kMaxSegments> t{};
  t[0] = 0.1F;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = NextT(t[i - 1]);
  return t;
}
inline constexpr std::array<float, kMaxSegments> kEdgeT = EdgeParameters();
static_assert(kEdgeT[9] == 1.0F && kEdgeT[8] < 1.0F, "an edge is ten segments, the last ending at t = 1");

// The marks of a screen record: which of its coordinates converted.
inline constexpr std::uint8_t kFitsX = 1;
inline constexpr std::uint8_t kFitsY = 2;
inline constexpr std::uint8_t kFitsBoth = kFitsX | kFitsY;

// Where a projection puts a dot or a segment end on the screen: x and y as
// they converted, each marked in `fits` only where its conversion succeeded.
// A coordinate that did not convert stands for the previous one, which only
// the emission knows.
struct ScreenRecord {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t fits = 0;
};

// The screen record of a projection, from the bounds and Fov as they are read
// for this point: the angles divided by Fov, then mapped by the aspect.
inline ScreenRecord ToScreen(const AreaBounds& bounds, float fov, const ViewAngles& vh,
                             Aspect aspect = Aspect::Fill) {
  const double hx = vh.H / static_cast<double>(fov);
  const double vy = vh.V / static_cast<double>(fov);
  ScreenRecord record;
  if (MapX(bounds, hx, record.x)) record.fits |= kFitsX;
  if (aspect == Aspect::True ? MapYTrue(bounds, vy, record.y) : MapY(bounds, vy, record.y)) {
    record.fits |= kFitsY;
  }
  return record;
}

// How many segments the edge from point j to point k is drawn as. Fixed: ten.
// Adaptive: `start` is point j's screen record (its dot's) and `end` point
// k's, as they convert; L is the Euclidean distance between the two in
// pixels, and the edge gets n = min(10, max(1, ceil(L / 8))) segments, so
// that none is longer than 8 pixels between the exact projections of its
// ends. An edge with either end that does not convert in x or in y has no
// length to judge by and keeps ten.
//
// The records are whole pixels, so L² = dx² + dy² is a whole number, and
// ceil(L / 8) is the smallest n with L² <= 64·n²: the count is found from L²
// alone, exactly, without a root.
inline constexpr std::int64_t kSegmentPixels = 8;  // the longest segment of an adaptive edge
inline int SegmentCount(Segments segments, const ScreenRecord& start, const ScreenRecord& end) {
  if (segments == Segments::Fixed || start.fits != kFitsBoth || end.fits != kFitsBoth) return kMaxSegments;
  const std::int64_t dx = std::int64_t{end.x} - std::int64_t{start.x};
  const std::int64_t dy = std::int64_t{end.y} - std::int64_t{start.y};
  const std::int64_t square = dx * dx + dy * dy;
  int n = 1;
  for (std::int64_t k = 1; k < kMaxSegments; ++k)
    n += square > kSegmentPixels * kSegmentPixels * k * k ? 1 : 0;
  return n;
}

// The parameters t = k / n of the segment ends of an edge of n < 10
// segments, k = 1 to n: each the 32-bit float quotient of the two whole
// numbers (both exact as floats), rounded to nearest, so the last is exactly
// 1. Row n − 1 holds edges of n segments.
constexpr std::array<std::array<float, kMaxSegments>, kMaxSegments - 1> ShortEdgeParameters() {
  std::array<std::array<float, kMaxSegments>, kMaxSegments - 1> t{};
  for (int n = 1; n < kMaxSegments; ++n) {
    for (int k = 1; k <= n; ++k) {
      t[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)] =
          static_cast<float>(k) / static_cast<float>(n);
    }
  }
  return t;
}
inline constexpr std::array<std::array<float, kMaxSegments>, kMaxSegments - 1> kShortEdgeT =
    ShortEdgeParameters();

// The edge parameter at the end of segment `pass` (from 0) of an edge drawn
// as n segments: ten take kEdgeT, the fixed edge's own values; fewer take
// kShortEdgeT's k / n.
inline float SegmentT(std::size_t pass, int n) {
  if (n == kMaxSegments) return kEdgeT[pass];
  return kShortEdgeT[static_cast<std::size_t>(n - 1)][pass];
}

// The frame's drawing order, once for both schedules: the visible objects
// from slot 100 down to 0; in each, its points in order, a point's step 0
// being its dot and step s its edge number s − 1 (edges in the order of
// their targets), less the edges the edge mode does not draw; and an edge's
// n segments, segment `pass` ending at SegmentT(pass, n).
//
// Each visitor may return void, or bool where false stops the walk (and the
// walk then returns false).
template <typename Visit, typename... Args>
bool VisitGoesOn(Visit& visit, Args&&... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Args...>>) {
    visit(std::forward<Args>(args)...);
    return true;
  } else {
    return visit(std::forward<Args>(args)...);
  }
}

// visit(object, slot) for every visible object, from slot 100 down to 0.
template <typename Table, typename Visit>
bool ForEachVisibleObject(Table& objects, Visit&& visit) {
  for (int slot = kSlotCount - 1; slot >= 0; --slot) {
    auto& object = objects[static_cast<std::size_t>(slot)];
    if (object.Visible && !VisitGoesOn(visit, object, slot)) return false;
  }
  return true;
}

// How many steps point p has: its dot and one for each of its edges.
inline std::size_t StepCount(const ScenePoint& p) { return 1 + p.Links.targets().size(); }

// The steps [from, to) of point j of the object in slot `slot`: dot() for
// step 0, then edge(k) for each edge the edge mode draws, k its target.
template <typename Dot, typename Edge>
bool ForEachStep(const FrameLines& lines, int slot, std::size_t j, const ScenePoint& pj, std::size_t from,
                 std::size_t to, Dot&& dot, Edge&& edge) {
  if (from == 0 && !VisitGoesOn(dot)) return false;
  const std::size_t first_step = from == 0 ? 1 : from;
  if (first_step >= to) return true;
  const std::span<const std::int16_t> targets = pj.Links.targets();
  const bool chooses = lines.chooses();
  const std::size_t first_link = chooses ? lines.choice->FirstLink(slot, j) : 0;
  for (std::size_t step = first_step; step < to; ++step) {
    const std::size_t link = step - 1;
    if (chooses && !lines.choice->EdgeDrawn(slot, first_link + link)) continue;
    if (!VisitGoesOn(edge, static_cast<std::size_t>(targets[link]))) return false;
  }
  return true;
}

// visit(pass, t) for the n segments of an edge, t the parameter of the
// segment's end.
template <typename Visit>
bool ForEachSegment(int n, Visit&& visit) {
  for (int pass = 0; pass < n; ++pass) {
    if (!VisitGoesOn(visit, pass, SegmentT(static_cast<std::size_t>(pass), n))) return false;
  }
  return true;
}

// A segment end's position, the only part of a point the projection reads
// besides its object.
struct EndPosition {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
};

// Whether a segment end has the very bits of point p's position: the
// projection then gives it p's own angles.
inline bool SamePosition(const EndPosition& e, const ScenePoint& p) {
  return std::bit_cast<std::uint32_t>(e.x) == std::bit_cast<std::uint32_t>(p.x) &&
         std::bit_cast<std::uint32_t>(e.y) == std::bit_cast<std::uint32_t>(p.y) &&
         std::bit_cast<std::uint32_t>(e.z) == std::bit_cast<std::uint32_t>(p.z);
}

// The frame's working values that carry over from one point and segment to
// the next. All start at 0 every frame: a conversion that fails leaves the
// previous value in place.
struct FrameCarry {
  std::int16_t sx = 0;  // the last dot's position
  std::int16_t sy = 0;
  std::int16_t sx2 = 0;  // the last segment end's position
  std::int16_t sy2 = 0;
  EndPosition e;  // the last segment end
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
  double px = 0.0;  // where the next segment of the edge starts
  double py = 0.0;
  double drawn = 0.0;  // the edge's length on the screen before that segment, in pixels
};

// The colour parts an edge blends from. Blue is a range error for a colour
// outside 0 to kMaxColour, raised before the edge's first segment is drawn.
struct EdgeParts {
  std::uint8_t red_j;
  std::uint8_t green_j;
  std::uint8_t blue_j;
  std::uint8_t red_k;
  std::uint8_t green_k;
  std::uint8_t blue_k;
};
inline EdgeParts PartsOf(const ScenePoint& pj, const ScenePoint& pk) {
  return EdgeParts{RedOf(pj.Color), GreenOf(pj.Color), BlueOf(pj.Color),
                   RedOf(pk.Color), GreenOf(pk.Color), BlueOf(pk.Color)};
}

// The segment end at t of the edge from pj to pk: its position into c.e and
// its colour channels into c's. Every statement runs on its own, so a value
// that does not convert keeps what it held; true when all of them converted.
inline bool SegmentInput(float t, const ScenePoint& pj, const ScenePoint& pk, const EdgeParts& parts,
                         FrameCarry& c) {
  const bool x = SegmentEnd(t, pj.x, pk.x, c.e.x);
  const bool y = SegmentEnd(t, pj.y, pk.y, c.e.y);
  const bool z = SegmentEnd(t, pj.z, pk.z, c.e.z);
  const bool red = Blend(t, parts.red_j, parts.red_k, c.red);
  const bool green = Blend(t, parts.green_j, parts.green_k, c.green);
  const bool blue = Blend(t, parts.blue_j, parts.blue_k, c.blue);
  return x && y && z && red && green && blue;
}

// The colour a segment is drawn in: the channels as they stand.
inline Colour SegmentColour(const FrameCarry& c) { return RGB(c.red, c.green, c.blue); }

// A dot: its record becomes the dot's position where it converted; the width
// is set for every point, and a point on the area gets its dot and, while
// `labels` is set, its label.
template <typename Out>
void EmitDot(Out& out, FrameCarry& c, const ScreenRecord& record, const ScenePoint& point, bool labels) {
  EmitDot(out, c, record, point, labels, [] { return false; });
}

// The dot's record becomes the dot's position where it converted, with no
// dot drawn: a point whose dot the edge mode leaves out still starts its
// edges.
inline void PlaceDot(FrameCarry& c, const ScreenRecord& record) {
  if ((record.fits & kFitsX) != 0) c.sx = record.x;
  if ((record.fits & kFitsY) != 0) c.sy = record.y;
}

// A dot that faces may hide: `hidden()` is asked only for a dot on the area,
// and a hidden one is left out with its label, as a dot off the area is.
template <typename Out, typename Hidden>
void EmitDot(Out& out, FrameCarry& c, const ScreenRecord& record, const ScenePoint& point, bool labels,
             Hidden&& hidden) {
  PlaceDot(c, record);
  out.SetDrawWidth(3);
  if (!OffArea(out.Bounds(), c.sx, c.sy) && !hidden()) {
    out.PlotPoint(c.sx, c.sy, point.Color);
    if (labels) out.PrintLine(point.Label);
  }
}

// An edge's first segment starts at its start point's dot.
inline void BeginEdge(FrameCarry& c) {
  c.px = c.sx;
  c.py = c.sy;
  c.drawn = 0.0;
}

// A part of a segment shorter than this many pixels joins its neighbours: a
// change of visibility then moves by less than that, and the seams between
// faces that hide a line together leave no specks of it.
inline constexpr double kShortestPart = 0.005;

// Calls part(from, to, hidden) for the parts of a segment `length` pixels
// long that the hidden spans cut it into, in order from s = 0 to s = 1,
// alternately visible and hidden, each at least kShortestPart long: a
// shorter part joins the part before it (at the start, the part after it),
// and a segment shorter than that is one part, hidden when most of it is.
template <typename Part>
void ForEachPart(std::span<const HiddenSpan> spans, double length, Part&& part) {
  bool pending = false;
  double from = 0.0;
  double to = 0.0;
  bool hidden = false;
  double hidden_measure = 0.0;
  const auto take = [&](double a, double b, bool h) {
    if (!(b > a)) return;
    if (h) hidden_measure += b - a;
    if ((b - a) * length < kShortestPart) {
      if (pending) to = b;
      return;
    }
    if (pending && hidden == h) {
      to = b;
      return;
    }
    if (pending) {
      part(from, to, hidden);
      from = to;
    } else {
      from = 0.0;
    }
    to = b;
    hidden = h;
    pending = true;
  };
  double at = 0.0;
  for (const HiddenSpan& span : spans) {
    take(at, span.from, false);
    take(span.from, span.to, true);
    at = span.to;
  }
  take(at, 1.0, false);
  if (pending) {
    part(from, 1.0, hidden);
  } else {
    part(0.0, 1.0, hidden_measure > 0.5);
  }
}

// One segment: its end's record becomes the segment end's position where it
// converted; the width is set for every segment, and the line is drawn unless
// both the edge's start point and the segment's end are off the area.
template <typename Out>
void EmitSegment(Out& out, FrameCarry& c, const ScreenRecord& record, Colour colour) {
  if ((record.fits & kFitsX) != 0) c.sx2 = record.x;
  if ((record.fits & kFitsY) != 0) c.sy2 = record.y;
  out.SetDrawWidth(1);
  // The first test uses the edge's start point for every segment.
  if (!(OffArea(out.Bounds(), c.sx, c.sy) && OffArea(out.Bounds(), c.sx2, c.sy2))) {
    out.DrawLine(static_cast<float>(c.px), static_cast<float>(c.py), c.sx2, c.sy2, colour);
  }
  c.px = c.sx2;
  c.py = c.sy2;
}

// A segment of an edge that faces may hide: as EmitSegment, but the line is
// cut where `spans_of()` (asked only when the line is drawn) says it goes
// hidden and visible again. A segment with no hidden part is the very call
// EmitSegment makes; the visible parts are lines between the segment's
// points at their fractions of it, and the hidden ones are dashed in
// HiddenMode::Dash, their dashes running on from the edge's length before
// them, and left out otherwise.
template <typename Out, typename Spans>
void EmitSegment(Out& out, FrameCarry& c, const ScreenRecord& record, Colour colour, HiddenMode mode,
                 Spans&& spans_of) {
  if ((record.fits & kFitsX) != 0) c.sx2 = record.x;
  if ((record.fits & kFitsY) != 0) c.sy2 = record.y;
  out.SetDrawWidth(1);
  const double dx = static_cast<double>(c.sx2) - c.px;
  const double dy = static_cast<double>(c.sy2) - c.py;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(OffArea(out.Bounds(), c.sx, c.sy) && OffArea(out.Bounds(), c.sx2, c.sy2))) {
    const std::span<const HiddenSpan> spans = spans_of();
    if (spans.empty()) {
      out.DrawLine(static_cast<float>(c.px), static_cast<float>(c.py), c.sx2, c.sy2, colour);
    } else {
      ForEachPart(spans, length, [&](double from, double to, bool hidden) {
        if (hidden && mode != HiddenMode::Dash) return;
        if (!hidden && from == 0.0 && to == 1.0) {
          out.DrawLine(static_cast<float>(c.px), static_cast<float>(c.py), c.sx2, c.sy2, colour);
          return;
        }
        const auto x1 = static_cast<float>(c.px + from * dx);
        const auto y1 = static_cast<float>(c.py + from * dy);
        const auto x2 = static_cast<float>(c.px + to * dx);
        const auto y2 = static_cast<float>(c.py + to * dy);
        if (hidden) {
          out.DrawDashedLine(x1, y1, x2, y2, colour, static_cast<float>(c.drawn + from * length));
        } else {
          out.DrawLine(x1, y1, x2, y2, colour);
        }
      });
    }
  }
  c.drawn += length;
  c.px = c.sx2;
  c.py = c.sy2;
}

// Notes that the range-error box would be shown, and shows nothing: for a
// projection made to judge an edge's length or ahead of its place in the
// frame, whose box is the frame's own projection's to show.
class BoxWatch final : public MessageSink {
 public:
  void ShowMessage(std::string_view, int, std::string_view) override { shown = true; }
  bool shown = false;
};

// Draws `object`'s points in order, with their dots and edges, as the frame
// does, from step `first_step` of point `first` on: a point's step 0 is its
// dot, step s its edge number s − 1 (edges in the order of their targets).
// The values in `c` carry over from whatever was drawn before. The sequential
// frame draws every object this way from its start; the parallel frame
// finishes a frame this way from a block on.
//
// `lines` leaves out the edges and dots the frame's edge mode does not draw
// and cuts what faces hide; the object is in slot `slot`. The projections
// take `path`.
void DrawObjectFrom(const SceneObject& object, int slot, std::size_t first, std::size_t first_step,
                    CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels,
                    const FrameLines& lines, ProjectionPath path, FrameCarry& c);

}  // namespace wireview::frame_steps
