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
#include "app/qt/commands.hpp"
#include "app/qt/open_save.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"
#include "app/viewer.hpp"

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QPushButton;

namespace wireview {

class TickStats;

// The viewer window: its controls, and the wiring of the viewer to them, to
// the keys, the mouse, the commands and the files. Its own area is the
// drawing surface: every frame is drawn into a retained QImage, and painting
// only copies that picture to the screen, so the controls drawn over it and
// any expose repaint from the last frame.
//
// A window at rest draws nothing: a tick whose frame would be the one the
// picture already shows leaves the picture and the screen alone
// (Viewer::Redraw::WhenChanged), and only runs the tick's other steps.
//
// Dialogs and input while a modal box is open: Timer1's ticks pause while any
// modal box is up (an input box, the range-error box, a file dialog), so a
// camera value being typed in is not moved under the user's feet, and a box
// shown from inside a frame never lets a second tick start from its event
// loop. Which key events reach the viewer meanwhile, and when, is the key
// routing's (app/key_routing.hpp).
//
// The mouse: a drag with the left button on the picture orbits the camera
// about the scene's centre (the viewer turns it at the next tick), one with
// the middle button, or the left with Shift, turns the camera where it stands,
// the wheel zooms, and the right button opens the context menu of the
// commands (app/qt/commands.hpp). Opening
// scene files and saving the picture are app/qt/open_save.hpp's.
class Form1 final : public QWidget, public Surface {
 public:
  // The modal boxes, replaceable so that tests can answer them.
  using InputBoxHook = std::function<std::string(std::string_view prompt, std::string_view title)>;
  using MessageBoxHook = std::function<void(std::string_view text, int style, std::string_view title)>;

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
  QCheckBox* check_labels() const { return check_labels_; }
  // The retained picture, in device pixels with its device pixel ratio.
  const QImage& picture() { return canvas_.image(); }
  // Ticks started so far, by Timer1 and by Command1, and the frames they drew.
  long ticks() const { return ticks_; }
  long frames() const { return frames_; }

  // The commands of the context menu and of Ctrl+O and Ctrl+S.
  Commands& commands() { return *commands_; }
  const Commands& commands() const { return *commands_; }
  // Opening scene files and saving the picture.
  OpenSave& open_save() { return *open_save_; }
  const OpenSave& open_save() const { return *open_save_; }
  // Opening scene files: `loader` makes the work that loads one file. Enables
  // Open… and Ctrl+O (a file dialog) and dropping a file on the window.
  void EnableOpening(OpenSave::SceneLoader loader);

  // The drawing style from the next frame on, as the context menu's Edges
  // and Hidden lines and the key H choose it: the menu checks its modes, and
  // the info line, when shown, names them. A scene opened later keeps it.
  void SetDrawingStyle(const DrawingStyle& style);

  // The window's commands that keys give (app/window_commands.hpp): fit to
  // view, quit, the next and previous file of the folder, the help panel, the
  // info line, the next hidden-line mode and the standard views; Open… and
  // Save picture… as their actions run them, and abandoning the scene that
  // is loading, as Escape does.
  void RunCommand(WindowCommand command);
  // The overlays the window draws over the picture, which are no part of the
  // frame: the panel of the keys and the mouse (F1), and the line about the
  // scene on show (I). Both are hidden at start.
  QLabel* help_panel() const { return help_panel_; }
  QLabel* info_line() const { return info_line_; }

  void SetInputBox(InputBoxHook hook) { input_box_ = std::move(hook); }
  void SetMessageBox(MessageBoxHook hook) { message_box_ = std::move(hook); }
  // The boxes the window shows when no hook replaces them.
  std::string DefaultInputBox(std::string_view prompt, std::string_view title);
  void DefaultMessageBox(std::string_view text, int style, std::string_view title);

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
  void BuildOverlays();
  // The pointer moved by `moved` in a drag: the look-around's or the orbit's.
  void DragBy(const QPointF& moved);
  void PlaceOverlays();
  void ShowInfo();
  void BuildCommands();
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

  RasterCanvas canvas_;
  Viewer viewer_;
  TickStats* stats_;
  QTimer timer_;

  QFrame* picture1_ = nullptr;
  std::array<QLabel*, kStatusLabelCount> labels_{};
  QPushButton* command1_ = nullptr;
  QCheckBox* check_labels_ = nullptr;
  QLabel* help_panel_ = nullptr;
  QLabel* info_line_ = nullptr;

  InputBoxHook input_box_;
  MessageBoxHook message_box_;

  std::unique_ptr<Commands> commands_;
  std::unique_ptr<OpenSave> open_save_;

  // A drag on the picture: where the pointer was last seen, and whether it
  // orbits (the left button) or looks around (the middle, or the left with
  // Shift); which it does is settled when it starts.
  bool dragging_ = false;
  bool orbiting_ = false;
  Qt::MouseButton drag_button_ = Qt::NoButton;
  QPointF drag_last_;
  // Wheel angle not yet a whole notch (touchpads send small steps).
  int wheel_angle_ = 0;

  bool in_tick_ = false;
  long ticks_ = 0;
  long frames_ = 0;
  // The picture was resized since the last frame: it is no longer that
  // frame's, even where the drawing area's bounds are (a new device pixel
  // ratio, or a size changed and changed back). A new drawing style, too,
  // makes the next frame another one.
  bool picture_resized_ = false;
  // Which key events reach the viewer, the box or nothing.
  KeyRouting keys_;
};

}  // namespace wireview
