#pragma once

#include <optional>
#include <string_view>

#include "math/vector.hpp"

namespace wireview {

// The views a drawing of a model is made from, along the model's own axes
// (after the import's turn to the viewer's: the file's +y is up, its +z, the
// front, faces the start camera). Front looks as the start camera does; the
// others are named by the side the camera stands at; iso stands at the
// front-right-top corner.
enum class StandardView { Front, Back, Left, Right, Top, Bottom, Iso };

// The words of the views ("front", "back", "left", "right", "top", "bottom",
// "iso") and back; nothing for another word.
std::string_view ViewWord(StandardView view);
std::optional<StandardView> ViewOfWord(std::string_view word);
// The words of every view, as --help lists them: "front|back|...|iso".
std::string_view ViewWords();

// The look direction of a view, a unit vector in world coordinates. The
// camera's basis is built from the look direction and the world's up, which
// leaves no side direction at the vertical, so the top and bottom views look
// down and up at kOrbitMaxElevation degrees, the steepest the orbit goes,
// tilted towards the back and the front of the model respectively: the top
// view has the model's back at the top of the picture, the bottom view its
// front, as the top view turned over about the picture's horizontal.
Vector ViewDirection(StandardView view);

}  // namespace wireview
