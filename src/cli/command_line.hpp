#pragma once

#include <optional>
#include <string>

#include "app/headless/headless.hpp"
#include "app/headless/start_picture.hpp"
#include "app/headless/thumbnail.hpp"
#include "app/qt/window_main.hpp"
#include "import/import_options.hpp"

namespace wireview {

// The ways the program runs: the window, the scripted viewer, writing a
// scene file and exiting, drawing a model file's thumbnail and exiting, or
// writing the picture of the start view and exiting (--output).
enum class Mode { Window, Headless, WriteScene, Thumbnail, Output };

struct CommandLine {
  // What to do: run, print the help or the version, or refuse (`error`).
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string error;  // the one-line reason, without "wireview: "

  Mode mode = Mode::Window;
  std::string scene_path;   // "" for the built-in scene
  std::string write_scene;  // WriteScene: where to ("-" is standard output)
  ImportOptions import;
  // --hidden, when given; each mode has its own default.
  std::optional<HiddenMode> hidden;
  // --aspect, when given: over the scene's own in every mode, and in the
  // style of the scene that --write-scene writes.
  std::optional<Aspect> aspect;
  // --segments, when given, the same way.
  std::optional<Segments> segments;
  // The options of the modes. Each one's drawing style is the one its viewer
  // starts with: the edges and the crease angle of the import options, and
  // --hidden (by default show, and remove for a picture).
  HeadlessOptions headless;
  WindowOptions window;
  ThumbnailOptions thumbnail;
  // The picture of --output and of --thumbnail: where it goes and its view.
  PictureOptions picture;
};

// Reads the command line. Each option belongs to one or more of the modes;
// one of another mode is refused, as is an unknown option or a malformed
// value.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The --help text.
std::string HelpText();

}  // namespace wireview
