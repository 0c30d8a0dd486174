// wireview: a 3-D wireframe viewer. The window by default; --headless runs the
// same viewer from a script and writes a trace of every drawing call;
// --write-scene writes the scene in the native format; --thumbnail draws a
// model file's preview for the desktop's file manager; --output writes the
// picture of the start view.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/headless/headless.hpp"
#include "app/headless/start_picture.hpp"
#include "app/headless/thumbnail.hpp"
#include "app/qt/window_main.hpp"
#include "cli/command_line.hpp"
#include "import/import_child.hpp"
#include "import/open_scene.hpp"
#include "io/diagnostics.hpp"
#include "io/exit_status.hpp"
#include "io/output_file.hpp"
#include "io/temporary_files.hpp"
#include "scene/builtin.hpp"
#include "scene/io/scene_file.hpp"

namespace {

using wireview::ExitCode;
using wireview::ExitStatus;

int UsageError(const std::string& message) {
  wireview::Say(message, " (try --help)");
  return ExitCode(ExitStatus::Usage);
}

int Failure(const std::string& message) {
  wireview::Say(message);
  return ExitCode(ExitStatus::Failure);
}

// A file manager's preview: the model opened as any mode opens it (a model
// in the import child, under its limits), then drawn. Nothing is written at
// OUT unless the whole picture is.
int Thumbnail(const wireview::CommandLine& command) {
  const wireview::ThumbnailOptions& options = command.thumbnail;
  const wireview::PictureOptions& picture = command.picture;
  // SIGTERM, SIGINT and SIGHUP (a file manager giving up on a slow preview)
  // remove the picture's temporary file before they end the program, and a
  // file size limit is a failed write.
  const wireview::SignalCleanup cleanup;
  wireview::IgnoreOutputSignals();
  const std::optional<std::string> path = wireview::ThumbnailInputPath(options.input);
  if (!path) return Failure(options.input + ": not the name or file:// URI of a local file");
  if (wireview::IsSameFile(wireview::IdentifyPath(picture.output), wireview::IdentifyPath(*path),
                           wireview::CharacterDevices::Count)) {
    return UsageError("--thumbnail would replace the model file " + *path);
  }
  // A picture that cannot be written is found before the model is read. A
  // FIFO (whose open would wait for a reader that never comes) or a device
  // is no thumbnail's file.
  if (const int error = wireview::CheckPicture(picture, wireview::OutputsAdmitted::FilesAndStandardOutput);
      error != 0) {
    return Failure(wireview::CannotWritePicture(picture, wireview::ErrorText(error)));
  }
  // Under a file manager's caps: a model that cannot be done within them
  // fails in seconds, not minutes.
  wireview::ChildSettings child;
  child.limits = wireview::ThumbnailLimits();
  wireview::SceneReadResult opened = wireview::OpenScene(*path, command.import, {}, nullptr, child);
  if (!opened.ok()) return Failure(opened.error);
  return wireview::RunThumbnail(options, picture, std::move(opened.scene));
}

// The one-line picture: the start view of the scene (a model read in the
// import child under its limits, or the built-in scene) in one frame. As for
// a thumbnail, nothing is written at the output unless the whole picture is,
// and a name it cannot have is found before the model is read.
int Output(const wireview::CommandLine& command) {
  const wireview::PictureOptions& picture = command.picture;
  const wireview::SignalCleanup cleanup;
  // A reader of standard output that goes away is a failed picture, not a
  // death by SIGPIPE, and a file size limit a write error like a full disk.
  wireview::IgnoreOutputSignals();
  if (picture.output != "-" && !command.scene_path.empty() &&
      wireview::IsSameFile(wireview::IdentifyPath(picture.output), wireview::IdentifyPath(command.scene_path),
                           wireview::CharacterDevices::Count)) {
    return UsageError("--output would replace the model file " + command.scene_path);
  }
  if (const int error = wireview::CheckPicture(picture); error != 0) {
    return Failure(wireview::CannotWritePicture(picture, wireview::ErrorText(error)));
  }
  std::unique_ptr<wireview::Scene> scene;
  if (!command.scene_path.empty()) {
    wireview::SceneReadResult opened = wireview::OpenScene(command.scene_path, command.import);
    // What a model went without is said whether or not it opened: it is
    // often why it did not.
    for (const std::string& warning : opened.warnings) wireview::Say(warning);
    if (!opened.ok()) return Failure(opened.error);
    scene = std::move(opened.scene);
  }
  const std::string name =
      command.scene_path.empty() ? std::string("the built-in scene") : command.scene_path;
  return wireview::WritePicture(picture, name, std::move(scene));
}

}  // namespace

int main(int argc, char** argv) {
  // The import child: the same binary, started by the viewer to read a model
  // file out of harm's way. Not an option for users.
  if (argc >= 2 && argv[1] == wireview::kImportChildMode) return wireview::RunImportChild(argc, argv);

  wireview::CommandLine command = wireview::ParseCommandLine(argc, argv);
  switch (command.action) {
    case wireview::CommandLine::Action::Help:
      std::fputs(wireview::HelpText().c_str(), stdout);
      return ExitCode(ExitStatus::Success);
    case wireview::CommandLine::Action::Version:
      std::printf("wireview %s\n", WIREVIEW_VERSION);
      return ExitCode(ExitStatus::Success);
    case wireview::CommandLine::Action::Error: return UsageError(command.error);
    case wireview::CommandLine::Action::Run: break;
  }

  // Writing a scene over the file it is read from would lose the model. A
  // device, which is never a scene, is refused here too, before it is opened.
  if (command.mode == wireview::Mode::WriteScene && !command.scene_path.empty() &&
      command.write_scene != "-") {
    if (wireview::IsSameFile(wireview::IdentifyPath(command.write_scene),
                             wireview::IdentifyPath(command.scene_path), wireview::CharacterDevices::Count)) {
      return UsageError("--write-scene would replace the scene file " + command.scene_path);
    }
  }

  if (command.mode == wireview::Mode::Output) return Output(command);
  // As in the headless run: a reader that stops early (| head) is an
  // ordinary end, not a death by SIGPIPE, and a file size limit is a write
  // error like a full disk.
  if (command.mode == wireview::Mode::WriteScene) wireview::IgnoreOutputSignals();

  // The window opens its file itself, in the background once it is shown,
  // and says in a box of its own when the file cannot be opened.
  std::unique_ptr<wireview::Scene> scene;
  if (!command.scene_path.empty() && command.mode != wireview::Mode::Window) {
    wireview::SceneReadResult opened = wireview::OpenScene(command.scene_path, command.import);
    // What a model went without is said whether or not it opened: it is
    // often why it did not.
    for (const std::string& warning : opened.warnings) wireview::Say(warning);
    if (!opened.ok()) return Failure(opened.error);
    scene = std::move(opened.scene);
  }

  switch (command.mode) {
    case wireview::Mode::WriteScene: {
      if (!scene) scene = wireview::BuiltinScene();
      if (command.aspect) scene->style.aspect = *command.aspect;
      if (command.segments) scene->style.segments = *command.segments;
      // SIGTERM, SIGINT and SIGHUP remove the scene's temporary file before
      // they end the program, so the name keeps what it held.
      const wireview::SignalCleanup cleanup;
      if (const auto error = wireview::WriteSceneFile(*scene, command.write_scene)) return Failure(*error);
      return ExitCode(ExitStatus::Success);
    }
    case wireview::Mode::Headless: return wireview::RunHeadless(command.headless, std::move(scene));
    case wireview::Mode::Thumbnail: return Thumbnail(command);
    case wireview::Mode::Output: return Output(command);
    case wireview::Mode::Window:
      command.window.scene_path = command.scene_path;
      command.window.import = command.import;
      return wireview::RunWindow(argc, argv, command.window);
  }
  return ExitCode(ExitStatus::Success);
}
