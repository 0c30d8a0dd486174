#pragma once

#include "camera/camera.hpp"
#include "render/canvas.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "scene/scene.hpp"

namespace wireview {

// True when (x, y) lies outside the drawing area; the bounds are inclusive and
// read on every call.
bool IsOffScreen(const Canvas& canvas, double x, double y);

// Draws one whole frame on `canvas`: the camera-vector overlay, then every
// visible object from slot 100 down to 0 with its dots, the labels of the dots
// while `labels` is set, and ten-segment edges. The range-error box of a
// projection is shown through `messages`. A statement that fails with the
// viewer's run-time error is abandoned and the frame is completed; only a
// failure of the canvas or of the box itself passes on. `lines` leaves out
// the edges and dots that the edge mode does not draw and cuts out or dashes
// what faces hide; by default the frame draws everything. The projections
// take `path`, which gives the same bits whichever it is.
void RenderFrame(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels,
                 const FrameLines& lines = {}, ProjectionPath path = DefaultProjectionPath());

}  // namespace wireview
