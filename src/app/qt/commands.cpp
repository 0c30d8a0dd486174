#include "app/qt/commands.hpp"

#include <QAction>
#include <QActionGroup>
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
      window.addAction(action);
    }
    action->setAutoRepeat(false);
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
  context_menu_->addSeparator();

  // A submenu of radio items, one a mode; choosing one runs its handler.
  const auto choice = [this](const char* title, const char* name) {
    QMenu* menu = context_menu_->addMenu(QString::fromUtf8(title));
    menu->setObjectName(QString::fromLatin1(name));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    return std::pair{menu, group};
  };
  const auto item = [](QMenu* menu, QActionGroup* group, const char* text, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setCheckable(true);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, std::move(run));
    return action;
  };
  const auto [edges, edge_group] = choice("Edges", "EdgesMenu");
  edges_menu_ = edges;
  const std::pair<EdgeMode, const char*> edge_modes[] = {
      {EdgeMode::All, "All"}, {EdgeMode::Feature, "Feature"}, {EdgeMode::Outline, "Outline"}};
  for (const auto& [mode, text] : edge_modes) {
    edges_actions_[static_cast<std::size_t>(mode)] = item(edges, edge_group, text, [this, mode = mode] {
      Guarded("edges", [this, mode] { handlers_.edges(mode); });
    });
  }
  const auto [hidden, hidden_group] = choice("Hidden lines", "HiddenLinesMenu");
  hidden_menu_ = hidden;
  const std::pair<HiddenMode, const char*> hidden_modes[] = {
      {HiddenMode::Show, "Show"}, {HiddenMode::Remove, "Remove"}, {HiddenMode::Dash, "Dash"}};
  for (const auto& [mode, text] : hidden_modes) {
    hidden_actions_[static_cast<std::size_t>(mode)] = item(hidden, hidden_group, text, [this, mode = mode] {
      Guarded("hidden lines", [this, mode] { handlers_.hidden(mode); });
    });
  }
  const auto [proportions, aspect_group] = choice("Proportions", "ProportionsMenu");
  const std::pair<Aspect, const char*> aspects[] = {{Aspect::True, "True"},
                                                    {Aspect::Fill, "Stretched to the window"}};
  for (const auto& [aspect, text] : aspects) {
    aspect_actions_[static_cast<std::size_t>(aspect)] = item(
        proportions, aspect_group, text,
        [this, aspect = aspect] { Guarded("proportions", [this, aspect] { handlers_.aspect(aspect); }); });
  }
  ShowStyle(DrawingStyle{}, Aspect::Fill);
  // The views, with their keys, which the window takes as its commands.
  view_menu_ = context_menu_->addMenu(QStringLiteral("View"));
  view_menu_->setObjectName(QStringLiteral("ViewMenu"));
  const std::pair<StandardView, const char*> views[] = {
      {StandardView::Front, "Front\t1"},  {StandardView::Back, "Back\tCtrl+1"},
      {StandardView::Right, "Right\t3"},  {StandardView::Left, "Left\tCtrl+3"},
      {StandardView::Top, "Top\t7"},      {StandardView::Bottom, "Bottom\tCtrl+7"},
      {StandardView::Iso, "Isometric\t5"}};
  for (const auto& [view, text] : views) {
    QAction* action = view_menu_->addAction(QString::fromUtf8(text));
    QObject::connect(action, &QAction::triggered, view_menu_,
                     [this, view = view] { Guarded("view", [this, view] { handlers_.view(view); }); });
  }
  context_menu_->addAction(reset_action_);
}

void Commands::ShowStyle(const DrawingStyle& style, Aspect aspect) {
  edges_action(style.edges)->setChecked(true);
  hidden_action(style.hidden)->setChecked(true);
  aspect_action(aspect)->setChecked(true);
}

void Commands::SetOpenHandler(std::function<void()> handler) {
  open_handler_ = std::move(handler);
  open_action_->setEnabled(static_cast<bool>(open_handler_));
}

void Commands::PopUp(const QPoint& global) { context_menu_->popup(global); }

bool Commands::IsMenuWindow(const QWindow* window) const {
  return window != nullptr && context_menu_->isVisible() && window == context_menu_->windowHandle();
}

}  // namespace wireview
