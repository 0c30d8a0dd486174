#include "render/frame.hpp"

#include "render/frame_steps.hpp"
#include "render/project.hpp"

namespace wireview {

namespace frame_steps {
namespace {

// One dot: projected, then mapped with the bounds and Fov read anew for this
// point. Returns the dot's screen record.
ScreenRecord DrawDot(const SceneObject& object, int slot, std::size_t j, const ScenePoint& pj,
                     CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels,
                     const FrameLines& lines, ProjectionPath path, FrameCarry& c) {
  ViewAngles vh;
  ProjectPointBy(path, camera, object, pj, messages, vh);
  const ScreenRecord record = ToScreen(canvas.Bounds(), camera.Fov, vh, lines.aspect);
  if (lines.chooses() && !lines.choice->DotDrawn(slot, j)) {
    PlaceDot(c, record);
  } else if (lines.hides()) {
    EmitDot(canvas, c, record, pj, labels,
            [&] { return lines.query->PointHidden(*lines.occlusion, slot, static_cast<int>(j)); });
  } else {
    EmitDot(canvas, c, record, pj, labels);
  }
  return record;
}

// The screen record point p would get as a dot, without showing the box: a
// projection depends on nothing but the camera, the object's Pos and the
// point's position, so this is the record of p's own dot, wherever in the
// frame that is drawn. `watch` notes whether that projection shows the box.
ScreenRecord RecordOf(const SceneObject& object, const ScenePoint& p, CameraState& camera,
                      const Canvas& canvas, const FrameLines& lines, ProjectionPath path, BoxWatch& watch) {
  ViewAngles vh;
  ProjectPointBy(path, camera, object, p, watch, vh);
  return ToScreen(canvas.Bounds(), camera.Fov, vh, lines.aspect);
}

// The segments of the edge from pj to pk, as many as SegmentCount gives for
// the screen records of its ends (`start` is pj's dot's); `e` is where a
// segment end is put for its projection. With `lines` that hide (the edge's
// hidden parts found by the query's BeginEdge before), what faces hide is
// cut out or dashed: each segment's piece runs from the last segment end
// (the edge's first from pj itself) to its own.
void DrawEdge(const SceneObject& object, const ScenePoint& pj, const ScenePoint& pk,
              const ScreenRecord& start, CameraState& camera, Canvas& canvas, MessageSink& messages,
              const FrameLines& lines, ProjectionPath path, ScenePoint& e, FrameCarry& c) {
  int n = kMaxSegments;
  // pk's record, when its projection shows no box: the last segment end,
  // which has pk's very position whenever t = 1 gives back pk's bits, is not
  // projected again.
  ScreenRecord end;
  bool end_known = false;
  if (lines.segments == Segments::Adaptive) {
    BoxWatch watch;
    end = RecordOf(object, pk, camera, canvas, lines, path, watch);
    end_known = !watch.shown;
    n = SegmentCount(lines.segments, start, end);
  }
  const EdgeParts parts = PartsOf(pj, pk);
  const float fov = camera.Fov;
  const bool hides = lines.hides();
  ViewAngles vh;
  BeginEdge(c);
  LocalPoint from{pj.x, pj.y, pj.z};
  ForEachSegment(n, [&](int pass, float t) {
    SegmentInput(t, pj, pk, parts, c);
    ScreenRecord record;
    if (end_known && pass == n - 1 && SamePosition(c.e, pk)) {
      record = end;
    } else {
      e.x = c.e.x;
      e.y = c.e.y;
      e.z = c.e.z;
      ProjectPointBy(path, camera, object, e, messages, vh);
      record = ToScreen(canvas.Bounds(), fov, vh, lines.aspect);
    }
    if (hides) {
      const LocalPoint to{c.e.x, c.e.y, c.e.z};
      EmitSegment(canvas, c, record, SegmentColour(c), lines.hidden,
                  [&] { return lines.query->HiddenParts(from, to); });
      from = to;
    } else {
      EmitSegment(canvas, c, record, SegmentColour(c));
    }
  });
}

}  // namespace

void DrawObjectFrom(const SceneObject& object, int slot, std::size_t first, std::size_t first_step,
                    CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels,
                    const FrameLines& lines, ProjectionPath path, FrameCarry& c) {
  const std::size_t count = object.Points.size();
  const bool hides = lines.hides();
  ScenePoint e;
  for (std::size_t j = first; j < count; ++j) {
    const ScenePoint& pj = object.Points[j];
    const std::size_t step = j == first ? first_step : 0;
    ScreenRecord start;
    if (step != 0 && lines.segments == Segments::Adaptive) {
      // The dot was drawn before the frame came here: its record again.
      BoxWatch watch;
      start = RecordOf(object, pj, camera, canvas, lines, path, watch);
    }
    const auto dot = [&] {
      start = DrawDot(object, slot, j, pj, camera, canvas, messages, labels, lines, path, c);
    };
    ForEachStep(lines, slot, j, pj, step, StepCount(pj), dot, [&](std::size_t k) {
      if (hides) {
        // An edge hidden from end to end is not drawn at all when hidden
        // lines are removed: its segments are neither projected nor made.
        lines.query->BeginEdge(*lines.occlusion, slot, static_cast<int>(j), static_cast<int>(k));
        if (lines.hidden == HiddenMode::Remove && lines.query->EdgeHiddenWhole()) return;
      }
      DrawEdge(object, pj, object.Points[k], start, camera, canvas, messages, lines, path, e, c);
    });
  }
}

}  // namespace frame_steps

bool IsOffScreen(const Canvas& canvas, double x, double y) {
  return frame_steps::OffArea(canvas.Bounds(), x, y);
}

void RenderFrame(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels,
                 const FrameLines& lines, ProjectionPath path) {
  canvas.Clear();
  frame_steps::PrintOverlay(canvas, camera);

  // The frame's working values start at 0 every frame and carry over from one
  // point and segment to the next.
  frame_steps::FrameCarry carry;
  frame_steps::ForEachVisibleObject(objects, [&](const SceneObject& object, int slot) {
    frame_steps::DrawObjectFrom(object, slot, 0, 0, camera, canvas, messages, labels, lines, path, carry);
  });
}

}  // namespace wireview
