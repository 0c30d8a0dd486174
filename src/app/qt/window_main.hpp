#pragma once

namespace wireview {

struct WindowOptions {
  // Once a second, and at exit, a line of tick statistics on standard error.
  bool stats = false;
  // The frame's threads; 1 is the sequential renderer.
  int threads = 1;
};

// Opens the viewer window and runs until it is closed; returns the exit status.
int RunWindow(int& argc, char** argv, const WindowOptions& options);

}  // namespace wireview
