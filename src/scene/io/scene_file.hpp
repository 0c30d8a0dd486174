#pragma once

#include <optional>
#include <string>

#include "scene/scene.hpp"

namespace wireview {

// Writes `scene` in the native scene format to `path` ("-" is standard
// output). A new or regular file is replaced atomically (a temporary file
// beside it, renamed over it), a symlink's target is what is replaced, and a
// device or a FIFO is written directly, so no half-written scene is ever
// left under the name. Standard output ("-" or a name of it, /dev/stdout) is
// written from where it stands, and a reader of it that goes away early
// (| head) ends the writing without a failure: it has what it wanted. Writes
// to a closed pipe must fail with EPIPE rather than raise SIGPIPE (the caller
// ignores it). Returns the one-line reason when it cannot ("cannot write
// NAME: REASON"); nothing when it wrote, or when standard output's reader
// went away.
std::optional<std::string> WriteSceneFile(const Scene& scene, const std::string& path);

}  // namespace wireview
