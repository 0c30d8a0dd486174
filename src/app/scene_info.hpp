#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// What the window's info line says about the scene on show.
struct SceneCounts {
  std::size_t points = 0;
  std::size_t edges = 0;
  std::size_t objects = 0;
  // The vertices of the model file the scene was imported from (Scene's
  // model_vertices); 0 for a scene that was not imported.
  std::uint64_t model_vertices = 0;
};

// The visible objects of `objects` with their points and edges: what the
// frame draws.
SceneCounts CountScene(const SceneTable& objects);

// The format of a scene file by its name's extension, in capitals ("OBJ",
// "GLTF"); "wireview scene" for a native file, whatever its name, and ""
// for a name without an extension.
std::string FormatOfScene(std::string_view file_name, bool native);

// How a drawing style is named to the user: "hidden lines shown", "hidden
// lines removed" or "hidden lines dashed", then "all edges", "feature edges"
// or "outline", joined as the info line joins its parts.
std::string StyleText(const DrawingStyle& style);

// One line: "bunny.obj · OBJ · 1,839 vertices · 5,511 edges · 1 object ·
// loaded in 0.12 s · hidden lines removed · outline". An imported model is
// counted by its file's vertices (its points on screen may be more: a model
// split into objects repeats the points they share); any other scene by the
// points it draws ("78 points on screen"). The built-in scene has the name
// "built-in scene" and no format; a load time is left out when there is
// none.
std::string InfoLine(std::string_view name, std::string_view format, const SceneCounts& counts,
                     std::optional<double> load_ms, const DrawingStyle& style);

}  // namespace wireview
