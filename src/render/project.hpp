#pragma once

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

}  // namespace wireview
