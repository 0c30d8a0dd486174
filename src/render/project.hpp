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

// The ways a projection is computed (render/project_paths.hpp); every way
// gives the very same bits.
enum class ProjectionPath {
  Scalar,  // the plain path in scalar registers; ProjectPoints one point at a time
  Avx2,    // ProjectPoint in two lanes, ProjectPoints four points at once
};

// Whether this processor runs AVX2 instructions.
bool Avx2Usable();

// The path a projection takes: AVX2 where the processor has it, unless
// `setting` is "scalar", which forces the scalar path (a user's or a test
// run's choice, from the environment variable WIREVIEW_PROJECTION, read
// where a viewer is made; null where it is unset). Any other setting leaves
// the choice to the processor.
ProjectionPath ChooseProjectionPath(const char* setting, bool avx2_usable);

// The processor's path: AVX2 where it is usable.
ProjectionPath DefaultProjectionPath();

// The angular projection of one point of `object`. Only the object's Pos and
// the point's x, y, z are read; the camera basis may be rebuilt. A step that
// fails with the viewer's run-time error is abandoned and the result is always
// filled; only a failure of the message box itself passes on.
void ProjectPoint(CameraState& camera, const SceneObject& object, const ScenePoint& point,
                  MessageSink& messages, ViewAngles& result);

// ProjectPoint by the given path; Avx2 needs Avx2Usable().
void ProjectPointBy(ProjectionPath path, CameraState& camera, const SceneObject& object,
                    const ScenePoint& point, MessageSink& messages, ViewAngles& result);

// The projections of a run of points of `object`, for a frame that projects a
// block at a time: results[i] is exactly what ProjectPoint(camera, object,
// points[i], messages, results[i]) gives when the points are projected one
// after another, bit for bit, with the range-error box shown for the same
// points in the same order and the basis built by the same point. On a
// machine with AVX2 four points are projected at once (see
// render/project_paths.hpp); ProjectionPath::Scalar projects them one by one.
// `results` has at least as many entries as `points`. If the message box
// itself fails, the results before the failing point are filled and the
// failure passes on.
void ProjectPoints(CameraState& camera, const SceneObject& object, std::span<const ScenePoint> points,
                   MessageSink& messages, std::span<ViewAngles> results);

// ProjectPoints by the given path; Avx2 needs Avx2Usable().
void ProjectPointsBy(ProjectionPath path, CameraState& camera, const SceneObject& object,
                     std::span<const ScenePoint> points, MessageSink& messages,
                     std::span<ViewAngles> results);

}  // namespace wireview
