/*
 * Builds the window's actions and its context menu and ties each entry to a handler. The
 * constructor stores the handlers, makes the actions for opening, saving and resetting, then fills
 * the submenus, keeping pointers to the radio items in arrays indexed by mode. A choice runs its
 * handler, and the owner reports the resulting style back through ShowStyle, which moves the check
 * marks. The entries' lambdas hold a pointer to the Commands object, so it has to stay alive for
 * as long as its actions can fire.
 */
#include "app/qt/commands.hpp"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <utility>

#include "app/qt/guarded.hpp"
#include "app/qt/key_map.hpp"
#include "app/window_commands.hpp"

namespace wireview {
namespace {

// The shortcut of a command the toolkit takes (app/window_commands.hpp);
// none for another command.
QKeySequence ShortcutOf(WindowCommand command) {
  const std::optional<CommandKeyOf> key = KeyOfCommand(command);
  // The empty sequence makes the constructor create the action without a shortcut, so a key with
  // another taker is not registered with Qt as well.
  if (!key || key->taker != KeyTaker::Shortcut) return {};
  const int qt_key = QtKeyOf(key->key.code);
  if (key->key.modifiers == KeyModifiers::Ctrl)
    return QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key(qt_key)));
  return QKeySequence(QKeyCombination(Qt::Key(qt_key)));
}

// A menu item's text with its command's key after a tab, as menus show a
// shortcut.
QString WithKey(const char* text, WindowCommand command) {
  // The result is used without a test, so the command must have a key in the table.
  const std::optional<CommandKeyOf> key = KeyOfCommand(command);
  // The part after the tab is only text: it registers no shortcut with Qt.
  return QString::fromUtf8(text) + QLatin1Char('\t') + QString::fromStdString(KeyText(key->key));
}

}  // namespace

int QtKeyOf(int code) {
  // Many Qt keys have no code; none is the key of "no code".
  if (code == 0) return 0;
  // The keys Qt numbers as characters and those it numbers from
  // Qt::Key_Escape on; the first that is the code's is the key's own
  // (Return before the keypad's Enter, Comma before Less, A before a).
  for (const auto& [first, last] : {std::pair{int{Qt::Key_Space}, int{Qt::Key_AsciiTilde}},
                                    std::pair{int{Qt::Key_Escape}, int{Qt::Key_Escape} + 0xff}}) {
    // An ascending search by trial through 95 character keys, then 256 from Qt::Key_Escape on, so
    // a code that no key has costs 351 calls of ViewerKeyCode.
    for (int qt_key = first; qt_key <= last; ++qt_key) {
      if (ViewerKeyCode(qt_key) == code) return qt_key;
    }
  }
  return 0;
}

Commands::Commands(QWidget& window, Handlers handlers) : handlers_(std::move(handlers)) {
  const auto command = [&window](const char* text, const QKeySequence& shortcut, std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(text), &window);
    // An action's shortcut works only through a widget that has the action; adding it to the
    // window makes the key work while the context menu is closed.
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
  open_action_ = command("Open…", ShortcutOf(WindowCommand::OpenScene), [this] {
    // The handler is looked up when the action fires, so SetOpenHandler can replace it without
    // touching the connection.
    if (open_handler_) Guarded("open", open_handler_);
  });
  open_action_->setEnabled(false);
  save_action_ =
      command("Save picture…", ShortcutOf(WindowCommand::SavePicture), [this] { handlers_.save_picture(); });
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
    // Checking one item unchecks the others of its group, so ShowStyle never has to clear the old
    // mark.
    group->setExclusive(true);
    return std::pair{menu, group};
  };
  const auto item = [](QMenu* menu, QActionGroup* group, const char* text, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setCheckable(true);
    group->addAction(action);
    // triggered also fires when the item already checked is chosen again, so a handler may be run
    // with the mode in force.
    QObject::connect(action, &QAction::triggered, menu, std::move(run));
    return action;
  };
  const auto [edges, edge_group] = choice("Edges", "EdgesMenu");
  edges_menu_ = edges;
  const std::pair<EdgeMode, const char*> edge_modes[] = {
      {EdgeMode::All, "All"}, {EdgeMode::Feature, "Feature"}, {EdgeMode::Outline, "Outline"}};
  for (const auto& [mode, text] : edge_modes) {
    // The mode's value is the index, so the modes must number 0 to 2 to fit the array. `mode =
    // mode` copies the value into the lambda, which runs after the loop has ended.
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
  // Must follow the three loops above: ShowStyle dereferences the pointers they store.
  ShowStyle(DrawingStyle{}, Aspect::Fill);
  // The views, with their keys, which the window takes as its commands.
  view_menu_ = context_menu_->addMenu(QStringLiteral("View"));
  view_menu_->setObjectName(QStringLiteral("ViewMenu"));
  const std::pair<WindowCommand, const char*> views[] = {
      {WindowCommand::ViewFront, "Front"},  {WindowCommand::ViewBack, "Back"},
      {WindowCommand::ViewRight, "Right"},  {WindowCommand::ViewLeft, "Left"},
      {WindowCommand::ViewTop, "Top"},      {WindowCommand::ViewBottom, "Bottom"},
      {WindowCommand::ViewIso, "Isometric"}};
  for (const auto& [view_command, text] : views) {
    QAction* action = view_menu_->addAction(WithKey(text, view_command));
    // Dereferenced without a test: a command added to this list must be one that ViewOfCommand
    // knows.
    const StandardView view = *ViewOfCommand(view_command);
    QObject::connect(action, &QAction::triggered, view_menu_,
                     [this, view] { Guarded("view", [this, view] { handlers_.view(view); }); });
  }
  context_menu_->addAction(reset_action_);
}

// setChecked does not emit triggered, so no handler runs from here. That keeps the round trip
// finite: choosing Feature runs handlers_.edges, Form1 sets the style and calls this, and the call
// ends with the mark.
void Commands::ShowStyle(const DrawingStyle& style, Aspect aspect) {
  edges_action(style.edges)->setChecked(true);
  hidden_action(style.hidden)->setChecked(true);
  aspect_action(aspect)->setChecked(true);
}

void Commands::SetOpenHandler(std::function<void()> handler) {
  open_handler_ = std::move(handler);
  // Qt ignores trigger() on a disabled action, so Form1::RunCommand can trigger it without asking
  // whether a handler is set.
  open_action_->setEnabled(static_cast<bool>(open_handler_));
}

// popup() returns at once, where exec() would run an event loop of its own until the menu closed.
void Commands::PopUp(const QPoint& global) { context_menu_->popup(global); }

bool Commands::IsMenuWindow(const QWindow* window) const {
  // The menu's window handle can outlast its closing, so visibility is tested too. KeyRouting
  // depends on the answer: with nothing holding the viewer, it accepts a release from the menu's
  // window but ignores one from any other window except the main one.
  return window != nullptr && context_menu_->isVisible() && window == context_menu_->windowHandle();
}

}  // namespace wireview
