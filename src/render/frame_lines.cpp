/*
 * Builds the scene's face data on first need and keeps it across frames, while occlusion and edge
 * choice are worked out anew for each camera position.
 */
#include "render/frame_lines.hpp"

namespace wireview {

void SceneLines::Reset() {
  frame_.reset();
  occluders_.reset();
  edge_faces_.reset();
}

FrameLines SceneLines::Prepare(const SceneTable& objects, const CameraState& camera,
                               const DrawingStyle& style) {
  FrameLines lines;
  lines.hidden = style.hidden;
  frame_.reset();
  if (style.hidden != HiddenMode::Show) {
    if (!occluders_) occluders_.emplace(objects);
    // With no occluders the pointers stay null, so hides() is false whatever lines.hidden says.
    if (!occluders_->empty()) {
      frame_.emplace(*occluders_, objects, camera.CamPos);
      lines.occlusion = &*frame_;
      lines.query = &query_;
    }
  }
  if (style.edges != EdgeMode::All) {
    // A new crease angle forces a rebuild; a camera move does not.
    if (!edge_faces_ || crease_ != style.crease_degrees) {
      edge_faces_.emplace(objects, style.crease_degrees);
      crease_ = style.crease_degrees;
    }
    if (!edge_faces_->empty()) {
      choice_.Choose(*edge_faces_, objects, camera.CamPos, style.edges);
      lines.choice = &choice_;
    }
  }
  return lines;
}

}  // namespace wireview
