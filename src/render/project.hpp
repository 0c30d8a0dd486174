#pragma once

#include <span>

#include "camera/camera.hpp"
#include "render/message_sink.hpp"
#include "scene/scene.hpp"

namespace wireview {

// Signed angles in degrees from the look direction: V towards n (up), H
// towards n2 (right).
struct ViewAngles {
  double V = 0.0;
  double H = 0.0;
};

// The angular projection of one point of `object`. Only the object's Pos and
// the point's x, y, z are read; the camera basis may be rebuilt. A step that
// fails with the viewer's run-time error is abandoned and the result is always
// filled; only a failure of the message box itself passes on.
void ProjectPoint(CameraState& camera, const SceneObject& object, const ScenePoint& point,
                  MessageSink& messages, ViewAngles& result);

// The projections of a run of points of `object`, for a frame that projects a
// block at a time: results[i] is exactly what ProjectPoint(camera, object,
// points[i], messages, results[i]) gives when the points are projected one
// after another, bit for bit, with the range-error box shown for the same
// points in the same order and the basis built by the same point. On a
// machine with AVX2 four points are projected at once (see
// render/project_paths.hpp, which also says how to force the one-by-one path).
// `results` has at least as many entries as `points`. If the message box
// itself fails, the results before the failing point are filled and the
// failure passes on.
void ProjectPoints(CameraState& camera, const SceneObject& object, std::span<const ScenePoint> points,
                   MessageSink& messages, std::span<ViewAngles> results);

}  // namespace wireview
