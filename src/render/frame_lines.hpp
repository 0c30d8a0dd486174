#pragma once

// What a frame leaves out or dashes: the edges and dots its edge mode does
// not draw, and the parts that faces hide. A scene without faces, or the
// style of every edge with nothing hidden, leaves the frame exactly as it is
// without them.

#include <optional>

#include "camera/camera.hpp"
#include "hidden/occluders.hpp"
#include "outline/edge_choice.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

struct FrameLines {
  // How the angles meet the area's shape (the default: across its width and
  // its height).
  Aspect aspect = Aspect::Fill;
  // Ten segments to every edge, or as many as its length on the screen needs.
  Segments segments = Segments::Fixed;
  HiddenMode hidden = HiddenMode::Show;
  const OcclusionFrame* occlusion = nullptr;  // null: nothing is hidden
  const EdgeChoice* choice = nullptr;         // null: every edge and dot is drawn
  OcclusionQuery* query = nullptr;            // the working memory of a frame run in order

  bool hides() const { return occlusion != nullptr && hidden != HiddenMode::Show; }
  bool chooses() const { return choice != nullptr && !choice->all(); }
};

// The line drawing's data of one scene, built when a style first needs it
// (the faces' hierarchy for hidden lines, the faces of every edge for the
// edge modes), and each frame's view of it.
class SceneLines {
 public:
  // A new scene: what was built for the old one is dropped.
  void Reset();
  // The lines of a frame of `objects` seen from `camera`'s position in
  // `style`. Valid until the next call or Reset; the scene's points and faces
  // must stay as they are meanwhile.
  FrameLines Prepare(const SceneTable& objects, const CameraState& camera, const DrawingStyle& style);

 private:
  std::optional<Occluders> occluders_;
  std::optional<EdgeFaces> edge_faces_;
  double crease_ = 0.0;  // the angle edge_faces_ was built with
  std::optional<OcclusionFrame> frame_;
  EdgeChoice choice_;
  OcclusionQuery query_;
};

}  // namespace wireview
