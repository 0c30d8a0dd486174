#pragma once

#include <optional>
#include <string_view>

namespace wireview {

// How the field of view meets the drawing area's shape.
enum class Aspect {
  Fill,  // the field of view spans the whole width and the whole height
  True,  // it spans the width, and the height at the same degrees per pixel
};

// How many segments an edge is drawn as: always ten, or as few as keep each
// one short on the screen.
enum class Segments { Fixed, Adaptive };

// How a scene asks to be drawn: part of the scene, so that a model and the
// native file written of it draw the same. The defaults are the drawing of
// the built-in scene and of every native file that says nothing.
struct SceneStyle {
  Aspect aspect = Aspect::Fill;
  friend bool operator==(const SceneStyle&, const SceneStyle&) = default;
};

// The words of an aspect ("fill", "true") and back; nothing for another word.
std::string_view AspectWord(Aspect aspect);
std::optional<Aspect> AspectOfWord(std::string_view word);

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
  // The aspect chosen over the scene's own (SceneStyle); none: the scene's.
  std::optional<Aspect> aspect = std::nullopt;
};

}  // namespace wireview
