#pragma once

#include <optional>
#include <string>
#include <utility>

#include "import/convert.hpp"

#include "camera/standard_view.hpp"
#include "scene/drawing_style.hpp"

namespace wireview {

struct WindowOptions {
  // Once a second, and at exit, a line of tick statistics on standard error.
  bool stats = false;
  // The scene file the window opens once it is shown ("" for none: the
  // built-in scene), and how files opened in the window are imported.
  std::string scene_path;
  ImportOptions import;
  // The frame's threads; 1 is the sequential renderer.
  int threads = 1;
  // The drawing area's width and height, when not the default.
  std::optional<std::pair<int, int>> size;
  // The drawing style the window starts with; its context menu and H change it.
  DrawingStyle style;
  // The view every scene starts in; none: the start-up camera.
  std::optional<StandardView> view;
};

class Form1;

// Sets `form` up as `options` ask and shows it. The scene file of the options
// then loads in the background, as Open… loads one: the built-in scene goes on
// behind the load's progress panel until the model is ready, and a file that
// cannot be opened says so in a box titled "Open", the window staying open.
// A picture saved past a file size limit fails with a box, as any failed
// save does (IgnoreOutputSignals, process-wide).
void StartWindow(Form1& form, const WindowOptions& options);

// Opens the viewer window (StartWindow) and runs until it is closed; returns
// the exit status, 0 for a window closed normally.
int RunWindow(int& argc, char** argv, const WindowOptions& options);

}  // namespace wireview
