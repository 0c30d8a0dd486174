#include "render/frame.hpp"

#include "render/frame_steps.hpp"
#include "render/project.hpp"

namespace wireview {
namespace {

// The frame's working values. All start at 0 every frame and carry over from
// one point and segment to the next: a failed conversion leaves the previous
// value in place.
struct FrameValues {
  ViewAngles vh;
  double hx = 0.0;
  double vy = 0.0;
  std::int16_t sx = 0;
  std::int16_t sy = 0;
  float t = 0.0F;
  bool last = false;
  ScenePoint e;
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
  double hx2 = 0.0;
  double vy2 = 0.0;
  std::int16_t sx2 = 0;
  std::int16_t sy2 = 0;
  double px = 0.0;
  double py = 0.0;
};

// Screen position from angles already divided by Fov; the bounds are read
// anew for every point.
void MapToScreen(const Canvas& canvas, double hx, double vy, std::int16_t& sx, std::int16_t& sy) {
  const AreaBounds b = canvas.Bounds();
  frame_steps::MapX(b, hx, sx);
  frame_steps::MapY(b, vy, sy);
}

void DrawEdge(const SceneObject& object, const ScenePoint& pj, const ScenePoint& pk, CameraState& camera,
              Canvas& canvas, MessageSink& messages, FrameValues& f) {
  f.t = 0.1F;
  f.last = false;
  f.px = f.sx;
  f.py = f.sy;
  const float fov = camera.Fov;
  do {
    if (f.t == 1.0F) f.last = true;
    frame_steps::SegmentEnd(f.t, pj.x, pk.x, f.e.x);
    frame_steps::SegmentEnd(f.t, pj.y, pk.y, f.e.y);
    frame_steps::SegmentEnd(f.t, pj.z, pk.z, f.e.z);
    frame_steps::Blend(f.t, RedOf(pj.Color), RedOf(pk.Color), f.red);
    frame_steps::Blend(f.t, GreenOf(pj.Color), GreenOf(pk.Color), f.green);
    frame_steps::Blend(f.t, BlueOf(pj.Color), BlueOf(pk.Color), f.blue);
    f.e.Color = RGB(f.red, f.green, f.blue);

    ProjectPoint(camera, object, f.e, messages, f.vh);
    f.hx2 = f.vh.H / static_cast<double>(fov);
    f.vy2 = f.vh.V / static_cast<double>(fov);
    MapToScreen(canvas, f.hx2, f.vy2, f.sx2, f.sy2);

    canvas.SetDrawWidth(1);
    // The first test uses the edge's start point for every segment.
    if (!(IsOffScreen(canvas, f.sx, f.sy) && IsOffScreen(canvas, f.sx2, f.sy2))) {
      canvas.DrawLine(static_cast<float>(f.px), static_cast<float>(f.py), f.sx2, f.sy2, f.e.Color);
    }
    f.px = f.sx2;
    f.py = f.sy2;

    // t stays a 32-bit float, so the passes see exactly ten values ending in 1.
    f.t = frame_steps::NextT(f.t);
  } while (!f.last);
}

}  // namespace

bool IsOffScreen(const Canvas& canvas, double x, double y) {
  return frame_steps::OffArea(canvas.Bounds(), x, y);
}

void RenderFrame(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages,
                 bool labels) {
  canvas.Clear();
  frame_steps::PrintOverlay(canvas, camera);

  FrameValues f;
  for (int i = kSlotCount - 1; i >= 0; --i) {
    const SceneObject& object = objects[static_cast<std::size_t>(i)];
    if (!object.Visible) continue;
    const std::size_t count = object.Points.size();
    for (std::size_t j = 0; j < count; ++j) {
      const ScenePoint& pj = object.Points[j];
      ProjectPoint(camera, object, pj, messages, f.vh);
      f.hx = f.vh.H / static_cast<double>(camera.Fov);
      f.vy = f.vh.V / static_cast<double>(camera.Fov);
      MapToScreen(canvas, f.hx, f.vy, f.sx, f.sy);

      canvas.SetDrawWidth(3);
      if (!IsOffScreen(canvas, f.sx, f.sy)) {
        canvas.PlotPoint(f.sx, f.sy, pj.Color);
        if (labels) canvas.PrintLine(pj.Label);
      }
      pj.Links.ForEachSet([&](std::int16_t k) {
        DrawEdge(object, pj, object.Points[static_cast<std::size_t>(k)], camera, canvas, messages, f);
      });
    }
  }
}

}  // namespace wireview
