#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"
#include "app/viewer.hpp"

class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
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
class Form1 final : public QWidget {
 public:
  // The modal boxes, replaceable so that tests can answer them.
  using InputBoxHook = std::function<std::string(std::string_view prompt, std::string_view title)>;
  using MessageBoxHook = std::function<void(std::string_view text, int style, std::string_view title)>;

  // Builds the controls and runs the viewer's start-up; Timer1 runs from here
  // on, so the first tick comes as soon as an event loop runs. With `stats`,
  // every tick's time is added to it.
  explicit Form1(TickStats* stats = nullptr);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The Timer event of Timer1: one tick, unless a tick is running or a modal
  // box is open. Public so that a test can fire it without waiting.
  void OnTimer();

  Viewer& viewer() { return viewer_; }
  Surface& surface();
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

  // The boxes the window shows when no hook replaces them.
  std::string DefaultInputBox(std::string_view prompt, std::string_view title);
  void DefaultMessageBox(std::string_view text, int style, std::string_view title);

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class WindowSurface;
  friend class WindowSurface;
  class OpenBox;

  void BuildControls();
  void RunTick(const char* event);
  void KeyPressed(const QWindow* window, const QKeyEvent& event);
  void KeyReleased(const QWindow* window, const QKeyEvent& event);
  void ReleaseHeldBack();
  void SyncCanvasSize();
  bool ModalBoxOpen() const;
  void SetLabelText(StatusLabel which, std::string_view text);
  std::string InputBox(std::string_view prompt, std::string_view title);
  void ShowMessage(std::string_view text, int style, std::string_view title);
  // Runs one event handler of the viewer; a run-time error that reaches it is
  // reported on standard error and the window goes on.
  template <typename Handler>
  void Guarded(std::string_view event, Handler&& handler);

  RasterCanvas canvas_;
  std::unique_ptr<WindowSurface> surface_;
  Viewer viewer_;
  TickStats* stats_;
  QTimer timer_;

  QFrame* picture1_ = nullptr;
  std::array<QLabel*, kStatusLabelCount> labels_{};
  QPushButton* command1_ = nullptr;
  QCheckBox* check_labels_ = nullptr;

  InputBoxHook input_box_;
  MessageBoxHook message_box_;

  bool in_tick_ = false;
  int open_boxes_ = 0;
  long ticks_ = 0;
  // Key releases that came while a box was open or a tick ran.
  std::vector<int> held_back_releases_;
  // The code each held key was pressed with, by the key's scan code, so that
  // its release clears the same flag even when a modifier pressed meanwhile
  // changes the key Qt reports (comma pressed, Shift pressed, "<" released).
  std::unordered_map<quint32, int> pressed_codes_;
  // The keys held down now, and those that were held when the first open box
  // opened, by KeyIdentity.
  std::unordered_set<quint64> keys_down_;
  std::unordered_set<quint64> held_at_open_;
};

}  // namespace wireview
