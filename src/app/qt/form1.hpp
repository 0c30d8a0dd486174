#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/key_routing.hpp"
#include "app/qt/scene_opener.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"
#include "app/viewer.hpp"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QWindow;

namespace wireview {

class TickStats;

// The viewer window. Its own area is the drawing surface: every frame is drawn
// into a retained QImage, and painting only copies that picture to the screen,
// so the controls drawn over it and any expose repaint from the last frame.
//
// Dialogs and input while a modal box is open: Timer1's ticks pause while any
// modal box is up (an input box or the range-error box), so a camera value
// being typed in is not moved under the user's feet, and a box shown from
// inside a frame never lets a second tick start from its event loop. Key
// presses made while a box is open belong to the box and never reach the
// viewer, so typing "w" into it does not fly the camera; key releases are held
// back and handed to the viewer when the box has closed, so a key that was held
// when the box opened does not stay in effect after it is let go. The repeats
// of a key that was already held when the box opened reach neither the viewer
// nor the box (holding W and clicking a label must not fill the box with
// "www"); keys pressed after the box opened type as usual.
//
// The mouse: a drag with the left button on the picture turns the camera (the
// viewer turns it at the next tick), the wheel zooms, and the right button
// opens the context menu with Open…, Save picture…, the feature-edges toggle
// and Reset camera. A key pressed with Ctrl held is a command (Ctrl+O opens,
// Ctrl+S saves the picture) and never one of the camera's keys; its release
// still lets go of a key held before Ctrl. A file dropped on the window is
// opened.
class Form1 final : public QWidget, public Surface {
 public:
  // The modal boxes, replaceable so that tests can answer them.
  using InputBoxHook = std::function<std::string(std::string_view prompt, std::string_view title)>;
  using MessageBoxHook = std::function<void(std::string_view text, int style, std::string_view title)>;
  // The save dialog: the chosen file name in the local 8-bit encoding, or ""
  // when cancelled.
  using SaveFileHook = std::function<std::string()>;

  // Builds the controls and runs the viewer's start-up; Timer1 runs from here
  // on, so the first tick comes as soon as an event loop runs. With `stats`,
  // every tick's time is added to it. With `scene`, start-up shows it instead
  // of the built-in scene.
  explicit Form1(TickStats* stats = nullptr, std::unique_ptr<Scene> scene = nullptr);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The Timer event of Timer1: one tick, unless a tick is running or a modal
  // box is open. Public so that a test can fire it without waiting.
  void OnTimer();

  Viewer& viewer() { return viewer_; }
  // The viewer's surface: the window's labels, check box and boxes.
  Surface& surface() { return *this; }
  // The canvas the viewer draws on: the retained picture.
  const Canvas& canvas() const { return canvas_; }
  QTimer& timer() { return timer_; }
  QFrame* picture1() const { return picture1_; }
  QLabel* label(StatusLabel which) const { return labels_[static_cast<std::size_t>(which)]; }
  QPushButton* command1() const { return command1_; }
  QCheckBox* checkLabels() const { return check_labels_; }
  // The retained picture, in device pixels with its device pixel ratio.
  const QImage& picture() { return canvas_.image(); }
  // Ticks started so far, by Timer1 and by Command1.
  long ticks() const { return ticks_; }

  void SetInputBox(InputBoxHook hook) { input_box_ = std::move(hook); }
  void SetMessageBox(MessageBoxHook hook) { message_box_ = std::move(hook); }
  void SetSaveFileDialog(SaveFileHook hook) { save_file_dialog_ = std::move(hook); }
  // What Open… and Ctrl+O run; both are disabled while there is none.
  void SetOpenHandler(std::function<void()> handler);

  // Opening scene files. `loader` makes the work that loads one file, with or
  // without feature edges (it runs on the opener's thread); `path` is the
  // file the window started with ("" for the built-in scene). Enables Open…
  // and Ctrl+O (a file dialog), dropping a file on the window, and the
  // feature-edges toggle for an imported model.
  using SceneLoader = std::function<BackgroundLoad::Work(const std::string& path, bool feature_edges)>;
  void EnableOpening(SceneLoader loader, std::string path, bool feature_edges);
  // The open dialog: the chosen file in the local 8-bit encoding, or "".
  using OpenFileHook = std::function<std::string()>;
  void SetOpenFileDialog(OpenFileHook hook) { open_file_dialog_ = std::move(hook); }
  std::string DefaultOpenFileDialog();
  // Loads `path` in the background; the current scene goes on ticking until
  // the new one has read whole, and stays when it cannot be read.
  void OpenFile(const std::string& path);
  SceneOpener* sceneOpener() const { return opener_; }
  QAction* featureEdgesAction() const { return feature_edges_action_; }

  // The boxes the window shows when no hook replaces them.
  std::string DefaultInputBox(std::string_view prompt, std::string_view title);
  void DefaultMessageBox(std::string_view text, int style, std::string_view title);
  std::string DefaultSaveFileDialog();

  // The commands of the context menu and of Ctrl+O and Ctrl+S.
  QMenu* contextMenu() const { return context_menu_; }
  QAction* openAction() const { return open_action_; }
  QAction* savePictureAction() const { return save_action_; }
  QAction* resetCameraAction() const { return reset_action_; }
  // Save picture…: asks for a file name and writes PictureToSave() there as
  // a PNG; a failure is shown in a message box.
  void SavePicture();
  // The picture as the headless mode's PNG would hold it for the same state:
  // the retained picture at one device pixel per pixel. On a screen with
  // another device pixel ratio the last frame is drawn once more at ratio 1.
  QImage PictureToSave();

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class OpenBox;

  void BuildControls();
  void BuildCommands();
  void StartLoad(const std::string& path, bool feature_edges, bool keep_camera);
  void SceneLoaded(const std::string& path, std::unique_ptr<Scene> scene);
  void ShowScenePath();
  bool IsContextMenuWindow(const QWindow* window) const;
  void RunTick(const char* event);
  // Hands the viewer the key releases held back meanwhile.
  void LetGo(const std::vector<int>& releases);
  void SyncCanvasSize();
  bool ModalBoxOpen() const;
  // The viewer's surface.
  void SetLabelText(StatusLabel which, std::string_view text) override;
  bool LabelsChecked() const override;
  std::string InputBox(std::string_view prompt, std::string_view title) override;
  void ShowMessage(std::string_view text, int style, std::string_view title) override;
  // Runs one event handler of the viewer; a run-time error that reaches it is
  // reported on standard error and the window goes on.
  template <typename Handler>
  void Guarded(std::string_view event, Handler&& handler);

  RasterCanvas canvas_;
  Viewer viewer_;
  TickStats* stats_;
  QTimer timer_;

  QFrame* picture1_ = nullptr;
  std::array<QLabel*, kStatusLabelCount> labels_{};
  QPushButton* command1_ = nullptr;
  QCheckBox* check_labels_ = nullptr;

  QMenu* context_menu_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* save_action_ = nullptr;
  QAction* reset_action_ = nullptr;

  InputBoxHook input_box_;
  MessageBoxHook message_box_;
  SaveFileHook save_file_dialog_;
  std::function<void()> open_handler_;
  OpenFileHook open_file_dialog_;

  // The scene file on show ("" for the built-in scene) and how it was read;
  // the load in progress, and what it will be once it has read.
  SceneLoader loader_;
  SceneOpener* opener_ = nullptr;
  QAction* feature_edges_action_ = nullptr;
  std::string scene_path_;
  bool feature_edges_ = false;
  bool loading_feature_edges_ = false;
  bool loading_keeps_camera_ = false;

  // A left-button drag on the picture: where the pointer was last seen.
  bool dragging_ = false;
  QPointF drag_last_;
  // Wheel angle not yet a whole notch (touchpads send small steps).
  int wheel_angle_ = 0;

  bool in_tick_ = false;
  long ticks_ = 0;
  // Which key events reach the viewer, the box or nothing.
  KeyRouting keys_;
};

}  // namespace wireview
