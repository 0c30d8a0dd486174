#pragma once

namespace wireview {

// Which edges a frame draws.
enum class EdgeMode {
  All,      // every edge
  Feature,  // creases, borders and the file's lines: the edges fixed by the surface
  Outline,  // the feature edges and, chosen every frame, the silhouettes
};

// What a frame does with what the faces of visible objects hide.
enum class HiddenMode {
  Show,    // draws it as if nothing hid it
  Remove,  // leaves out hidden parts of edges and hidden dots with their labels
  Dash,    // draws hidden parts of edges dashed; leaves out hidden dots and labels
};

// How a scene is drawn beyond the camera: the edges and the hidden lines.
// The defaults are the drawing of a scene without faces, which the other
// modes leave exactly as it is.
struct DrawingStyle {
  EdgeMode edges = EdgeMode::All;
  HiddenMode hidden = HiddenMode::Show;
  // An edge between two faces is a crease when their normals differ by more
  // than this many degrees.
  double crease_degrees = 30.0;
};

}  // namespace wireview
