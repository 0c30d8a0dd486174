#pragma once

#include <optional>
#include <string>

#include "scene/scene.hpp"

namespace wireview {

// Writes `scene` in the native scene format to `path` ("-" is standard
// output). A new or regular file is replaced atomically (a temporary file
// beside it, renamed over it), a symlink's target is what is replaced, and a
// device or a FIFO is written directly, so no half-written scene is ever
// left under the name. Returns the one-line reason when it cannot ("cannot
// write NAME: REASON"); nothing when it wrote.
std::optional<std::string> WriteSceneFile(const Scene& scene, const std::string& path);

}  // namespace wireview
