#pragma once

#include <QImage>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/background_load.hpp"
#include "app/folder_browser.hpp"
#include "app/qt/scene_opener.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/svg/svg_canvas.hpp"
#include "app/viewer.hpp"
#include "render/message_sink.hpp"

class QDragEnterEvent;
class QDropEvent;
class QWidget;

namespace wireview {

// The window's files: opening a scene (the open dialog, a file dropped on the
// window, the busy panel of the scene opener) and saving the picture as a PNG
// or SVG. The window title names the scene file on show.
class OpenSave {
 public:
  // A file dialog: the chosen file name in the local 8-bit encoding, or ""
  // when cancelled.
  using FileDialog = std::function<std::string()>;
  // Runs a dialog as one of the window's modal boxes, in which ticks pause
  // and keys wait, and returns its answer.
  using RunModal = std::function<std::string(const FileDialog& dialog)>;
  // Whether the file is a model the import library reads, not a native
  // scene file.
  using IsModelFile = std::function<bool(const std::string& path)>;
  // Makes the work that loads one file (it runs on the opener's thread).
  using SceneLoader = std::function<BackgroundLoad::Work(const std::string& path)>;

  // The files of `window`, whose `viewer` draws on `canvas`; failures are
  // shown through `messages`.
  OpenSave(QWidget& window, Viewer& viewer, RasterCanvas& canvas, MessageSink& messages, RunModal run_modal,
           IsModelFile is_model);
  OpenSave(const OpenSave&) = delete;
  OpenSave& operator=(const OpenSave&) = delete;

  // Opening scene files, from the built-in scene on. Enables dropping a file
  // on the window.
  void EnableOpening(SceneLoader loader);
  // Open…: asks for a file with the open dialog and opens it.
  void Open();
  // Loads `path` in the background; the current scene goes on ticking until
  // the new one has read whole, and stays when it cannot be read, which a box
  // titled `action` (what was done: "Open", "Drop", "Next file") says.
  void OpenFile(const std::string& path, std::string action = "Open");
  // PageDown (1) and PageUp (-1): the next or previous model file of the
  // folder of the file last asked for (app/folder_browser.hpp, wrapping
  // around at the ends), loaded as Open… loads a file. Nothing for the
  // built-in scene or a folder without model files. The folder is listed in
  // the background, once; presses in quick succession each step on from the
  // one before, and only the file the last of them comes to is loaded, once
  // kSettleMs have passed without another (a file passed over is never
  // read, so one that cannot be read says nothing).
  void OpenNeighbour(int step);
  static constexpr int kSettleMs = 30;
  // The folder the open and save dialogs start in: that of the scene file on
  // show, else that of the file last asked for, else "" (the dialog's own
  // choice, the working folder).
  std::string DialogFolder() const;
  // Escape: abandons a scene that is loading.
  void CancelLoad();
  // The scene file on show ("" for the built-in scene), whether it is a
  // native scene file, and how long it took to load, in milliseconds.
  const std::string& scene_path() const { return scene_path_; }
  bool scene_is_native() const { return !scene_path_.empty() && !is_model_(scene_path_); }
  std::optional<double> load_ms() const { return load_ms_; }
  // Runs after every scene put on show, once its title is set.
  void SetSceneShown(std::function<void()> hook) { scene_shown_ = std::move(hook); }
  SceneOpener* scene_opener() const { return opener_; }
  const FolderBrowser& folder_browser() const { return browser_; }

  // A file dragged over the window and dropped on it, once opening is
  // enabled.
  void DragEnter(QDragEnterEvent& event);
  void Drop(QDropEvent& event);

  // Save picture…: asks for a file name and writes PictureToSave() there as
  // a PNG, or, for a name that ends in ".svg" (in any case), the same
  // picture as SVG, as --svg writes it; a failure is shown in a message box.
  void SavePicture();
  // The picture as the headless mode's PNG would hold it for the same state:
  // the retained picture at one device pixel per pixel. On a screen with
  // another device pixel ratio the last frame is drawn once more at ratio 1.
  QImage PictureToSave();
  // The sizes of the same picture as a vector picture.
  SvgLayout SvgLayoutToSave() const;
  // Writes the last frame as a vector picture of `layout` to `path`; the
  // reason it failed, or nothing.
  std::optional<std::string> WriteSvgPicture(const std::string& path, const SvgLayout& layout);

  // The dialogs, replaceable so that tests can answer them, and those shown
  // when no hook replaces them.
  void SetOpenFileDialog(FileDialog hook) { open_file_dialog_ = std::move(hook); }
  void SetSaveFileDialog(FileDialog hook) { save_file_dialog_ = std::move(hook); }
  std::string DefaultOpenFileDialog();
  std::string DefaultSaveFileDialog();

 private:
  void StartLoad(const std::string& path, std::string action);
  void SceneLoaded(const std::string& path, std::unique_ptr<Scene> scene);
  void ShowScenePath();
  void ShowTitle();
  // The file PageDown and PageUp have come to, once they have settled.
  void OpenStepTarget();
  void PollFolder();

  QWidget& window_;
  Viewer& viewer_;
  RasterCanvas& canvas_;
  MessageSink& messages_;
  RunModal run_modal_;
  IsModelFile is_model_;
  FileDialog open_file_dialog_;
  FileDialog save_file_dialog_;

  // The scene file on show ("" for the built-in scene), and the load in
  // progress.
  SceneLoader loader_;
  SceneOpener* opener_ = nullptr;
  std::string scene_path_;
  // How many scenes have been put on show: a save that finds this changed
  // after its dialog knows that the frame it was asked for is gone.
  long scenes_shown_ = 0;
  // The file last asked for, which PageDown steps on from even when it could
  // not be read; when the load began, and how long the one on show took.
  std::string asked_path_;
  // What the load in progress was asked for by, which titles its failure.
  std::string load_action_;
  std::chrono::steady_clock::time_point load_started_;
  std::optional<double> load_ms_;
  std::function<void()> scene_shown_;

  // The model files of the folder of the file last asked for; the wait for
  // presses to settle, what the last of them asked for ("Next file"), the
  // poll of the browser's thread while it has an answer to give. The title's
  // place stays as it was while the folder of the scene on show is not the
  // one listed (a file of another folder that could not be read).
  FolderBrowser browser_;
  QTimer settle_;
  std::string step_action_;
  QTimer folder_poll_;
  std::string titled_path_;
  QString title_place_;
};

// Whether a picture's file name asks for SVG: it ends in ".svg", in any case.
bool IsSvgName(const std::string& path);

}  // namespace wireview
