#pragma once

#include "app/surface.hpp"
#include "camera/camera.hpp"
#include "scene/scene.hpp"

namespace wireview {

// True when (x, y) lies outside the drawing area; the bounds are inclusive and
// read on every call.
bool IsOffScreen(const Canvas& canvas, double x, double y);

// Draws one whole frame: the camera-vector overlay, then every visible object
// from slot 100 down to 0 with its dots, labels and ten-segment edges. A
// statement that fails with the viewer's run-time error is abandoned and the
// frame is completed; only a failure of the surface itself passes on.
void RenderFrame(SceneTable& objects, CameraState& camera, Surface& surface);

}  // namespace wireview
