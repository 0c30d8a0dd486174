#pragma once

#include <array>
#include <functional>

#include "camera/standard_view.hpp"
#include "scene/drawing_style.hpp"

class QAction;
class QMenu;
class QPoint;
class QWidget;
class QWindow;

namespace wireview {

// The Qt key (Qt::Key) of a viewer key code, the one ViewerKeyCode maps back
// to the code (Return for Enter, A for a letter); 0 for a code no Qt key has.
int QtKeyOf(int code);

// The window's commands: Open… (Ctrl+O), Save picture… (Ctrl+S), the
// drawing style's two choices (Edges: All, Feature, Outline; Hidden lines:
// Show, Remove, Dash; each a submenu of radio items), the standard views and
// Reset camera, as actions of the window and as the entries of its context
// menu. The keys are the window's table's (app/window_commands.hpp): those
// it gives the toolkit, Ctrl+O and Ctrl+S, are the window's own shortcuts: Qt
// hands them to the actions before any key event, and a held key's repeats do
// not run them again. The view items show their keys, which the key routing
// takes.
class Commands {
 public:
  // What the commands run; each but the picture's save runs guarded, as a
  // window event of its own name (the save guards itself).
  struct Handlers {
    std::function<void()> save_picture;
    std::function<void(EdgeMode)> edges;
    std::function<void(HiddenMode)> hidden;
    std::function<void(Aspect)> aspect;
    std::function<void(StandardView)> view;
    std::function<void()> reset_camera;
  };

  // Adds the actions to `window` and builds the context menu in it.
  Commands(QWidget& window, Handlers handlers);
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // What Open… and Ctrl+O run; both are disabled while there is none.
  void SetOpenHandler(std::function<void()> handler);
  // Shows the context menu at `global`, a point on the screen.
  void PopUp(const QPoint& global);
  // Whether `window` is the context menu's, while it is open.
  bool IsMenuWindow(const QWindow* window) const;
  // Checks the items of `style`'s edge mode and hidden-line mode, and of the
  // aspect the frames are drawn with.
  void ShowStyle(const DrawingStyle& style, Aspect aspect);

  QMenu* context_menu() const { return context_menu_; }
  QAction* open_action() const { return open_action_; }
  QAction* save_picture_action() const { return save_action_; }
  QMenu* edges_menu() const { return edges_menu_; }
  QMenu* hidden_menu() const { return hidden_menu_; }
  QAction* edges_action(EdgeMode mode) const { return edges_actions_[static_cast<std::size_t>(mode)]; }
  QAction* hidden_action(HiddenMode mode) const { return hidden_actions_[static_cast<std::size_t>(mode)]; }
  QAction* reset_camera_action() const { return reset_action_; }
  QAction* aspect_action(Aspect aspect) const { return aspect_actions_[static_cast<std::size_t>(aspect)]; }
  QMenu* view_menu() const { return view_menu_; }

 private:
  Handlers handlers_;
  std::function<void()> open_handler_;
  QMenu* context_menu_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* save_action_ = nullptr;
  QMenu* edges_menu_ = nullptr;
  QMenu* hidden_menu_ = nullptr;
  // By EdgeMode and by HiddenMode.
  std::array<QAction*, 3> edges_actions_{};
  std::array<QAction*, 3> hidden_actions_{};
  std::array<QAction*, 2> aspect_actions_{};  // by Aspect
  QMenu* view_menu_ = nullptr;
  QAction* reset_action_ = nullptr;
};

}  // namespace wireview
