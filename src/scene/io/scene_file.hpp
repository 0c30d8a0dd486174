#pragma once

#include <string>

#include "scene/scene.hpp"

namespace wireview {

// Writes `scene` in the native scene format to `path` ("-" is standard
// output). A new or regular file is replaced atomically (a temporary file
// beside it, renamed over it), a symlink's target is what is replaced, and a
// device or a FIFO is written directly, so no half-written scene is ever
// left under the name. On failure returns false with a one-line reason.
bool WriteSceneFile(const Scene& scene, const std::string& path, std::string& error);

}  // namespace wireview
