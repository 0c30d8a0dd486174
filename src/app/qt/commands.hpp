#pragma once

#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;
class QWindow;

namespace wireview {

// The window's commands: Open… (Ctrl+O), Save picture… (Ctrl+S), the
// feature-edges toggle and Reset camera, as actions of the window and as
// the entries of its context menu. Ctrl+O and Ctrl+S are the window's own
// shortcuts: Qt hands them to the actions before any key event, and a held
// key's repeats do not run them again.
class Commands {
 public:
  // What the commands run; each but the picture's save runs guarded, as a
  // window event of its own name (the save guards itself).
  struct Handlers {
    std::function<void()> save_picture;
    std::function<void()> feature_edges;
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

  QMenu* context_menu() const { return context_menu_; }
  QAction* open_action() const { return open_action_; }
  QAction* save_picture_action() const { return save_action_; }
  QAction* feature_edges_action() const { return feature_edges_action_; }
  QAction* reset_camera_action() const { return reset_action_; }

 private:
  Handlers handlers_;
  std::function<void()> open_handler_;
  QMenu* context_menu_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* save_action_ = nullptr;
  QAction* feature_edges_action_ = nullptr;
  QAction* reset_action_ = nullptr;
};

}  // namespace wireview
