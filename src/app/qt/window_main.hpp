#pragma once

#include <memory>

#include "scene/scene.hpp"

namespace wireview {

struct WindowOptions {
  // Once a second, and at exit, a line of tick statistics on standard error.
  bool stats = false;
};

// Opens the viewer window and runs until it is closed; returns the exit status.
// With `scene`, the window starts with it instead of the built-in scene.
int RunWindow(int& argc, char** argv, const WindowOptions& options,
              std::unique_ptr<SceneTable> scene = nullptr);

}  // namespace wireview
