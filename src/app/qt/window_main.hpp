#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "import/convert.hpp"

#include "camera/standard_view.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

struct WindowOptions {
  // Once a second, and at exit, a line of tick statistics on standard error.
  bool stats = false;
  // The scene file the window starts with ("" for the built-in scene), and
  // how files opened in the window are imported.
  std::string scene_path;
  ImportOptions import;
  // The frame's threads; 1 is the sequential renderer.
  int threads = 1;
  // The drawing area's width and height, when not the default.
  std::optional<std::pair<int, int>> size;
  // How long the scene file took to load, in milliseconds, when there is one.
  std::optional<double> load_ms;
  // The drawing style the window starts with; its context menu and H change it.
  DrawingStyle style;
  // The view every scene starts in; none: the start-up camera.
  std::optional<StandardView> view;
};

// Opens the viewer window and runs until it is closed; returns the exit status.
// With `scene`, the window starts with it instead of the built-in scene.
int RunWindow(int& argc, char** argv, const WindowOptions& options, std::unique_ptr<Scene> scene = nullptr);

}  // namespace wireview
