/*
 * Builds each window action once and shares it between its shortcut, if it has one, and the
 * context menu, so disabling it affects both. Triggers run the stored handlers through Guarded,
 * except saving, which is called directly. Open stays disabled until SetOpenHandler supplies a
 * handler.
 */
#include "app/qt/commands.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "app/qt/guarded.hpp"

namespace wireview {

Commands::Commands(QWidget& window, Handlers handlers) : handlers_(std::move(handlers)) {
  const auto command = [&window](const char* text, const QKeySequence& shortcut, std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(text), &window);
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WindowShortcut);
      action->setShortcutVisibleInContextMenu(true);
      // A shortcut fires in this window only once its action is added to a widget there.
      window.addAction(action);
    }
    action->setAutoRepeat(false);
    // The callbacks passed in capture this, so the Commands object must outlive every trigger.
    QObject::connect(action, &QAction::triggered, &window, std::move(run));
    return action;
  };
  open_action_ = command("Open…", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    if (open_handler_) Guarded("open", open_handler_);
  });
  open_action_->setEnabled(false);
  save_action_ =
      command("Save picture…", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { handlers_.save_picture(); });
  reset_action_ =
      command("Reset camera", QKeySequence(), [this] { Guarded("reset camera", handlers_.reset_camera); });

  context_menu_ = new QMenu(&window);
  context_menu_->setObjectName(QStringLiteral("ContextMenu"));
  context_menu_->addAction(open_action_);
  context_menu_->addAction(save_action_);
  feature_edges_action_ = command("Feature edges only", QKeySequence(),
                                  [this] { Guarded("feature edges", handlers_.feature_edges); });
  // Qt flips a checkable action before emitting triggered, so the handler already sees the new
  // state.
  feature_edges_action_->setCheckable(true);
  feature_edges_action_->setEnabled(false);
  context_menu_->addSeparator();
  context_menu_->addAction(feature_edges_action_);
  context_menu_->addAction(reset_action_);
}

void Commands::SetOpenHandler(std::function<void()> handler) {
  open_handler_ = std::move(handler);
  open_action_->setEnabled(static_cast<bool>(open_handler_));
}

// popup() returns at once; the chosen action runs later, from the event loop.
void Commands::PopUp(const QPoint& global) { context_menu_->popup(global); }

bool Commands::IsMenuWindow(const QWindow* window) const {
  // A hidden menu can keep its native window, so visibility is tested as well as the handle.
  return window != nullptr && context_menu_->isVisible() && window == context_menu_->windowHandle();
}

}  // namespace wireview
