#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "camera/standard_view.hpp"

namespace wireview {

// The commands of the window that keys give: they belong to the window, and
// the key routing (app/key_routing.hpp), the window's actions and shortcuts
// (app/qt/commands.hpp) and the help panel all read their keys from the one
// table below. A key added later is a row of that table and nothing else.
enum class WindowCommand {
  None,
  FitToView,     // Home
  Quit,          // Ctrl+Q, Ctrl+W
  NextFile,      // PageDown: the next model file of the folder
  PreviousFile,  // PageUp
  Help,          // F1: the panel of the keys and the mouse, shown or hidden
  Info,          // I: the line about the scene on show, shown or hidden
  HiddenLines,   // H: the next hidden-line mode, show, remove, dash and round again
  // The standard views, on the digits as model viewers have them: the
  // numbers of the keypad's cross, Ctrl for the opposite side.
  ViewFront,    // 1
  ViewBack,     // Ctrl+1
  ViewRight,    // 3
  ViewLeft,     // Ctrl+3
  ViewTop,      // 7
  ViewBottom,   // Ctrl+7
  ViewIso,      // 5
  OpenScene,    // Ctrl+O: a file dialog
  SavePicture,  // Ctrl+S: a file dialog
  CancelLoad,   // Escape: the scene that is loading is abandoned, and the help panel hidden
};

// The view a command shows; none for a command that is no view.
std::optional<StandardView> ViewOfCommand(WindowCommand command);

// Whether a command's key is pressed with Ctrl.
enum class KeyModifiers {
  None,       // without Ctrl
  Ctrl,       // with Ctrl
  CtrlOrNot,  // either way
};

// Who takes the keys of a row.
enum class KeyTaker {
  // The key routing, for the window, on the press and not on its repeats;
  // neither the viewer nor the focused control sees the key.
  Routing,
  // The shortcut of the window's action, which the toolkit runs before any
  // key event and not on a held key's repeats; a press it does not take (the
  // action disabled) goes on as any other key.
  Shortcut,
  // The key routing, on every press in the viewer's window, and the key goes
  // on as it would without the command.
  Alongside,
};

// A key of a command: the viewer's code for it (camera/key_codes.hpp) and
// its modifiers. A command may have more than one key.
struct CommandKey {
  WindowCommand command = WindowCommand::None;
  int code = 0;
  KeyModifiers modifiers = KeyModifiers::None;

  // Whether a press of `code`, with Ctrl held or not, is this key. An unused
  // key (no command) is no press's.
  bool Matches(int pressed_code, bool ctrl) const;
};

// One row of the table: a line of the help panel and of the docs' key tables.
struct CommandRow {
  // The keys the line names, in its order; unused ones (no command) at the
  // end.
  std::array<CommandKey, 3> keys{};
  KeyTaker taker = KeyTaker::Routing;
  // What the keys do, in the help panel's words; the docs' rows begin with
  // them.
  std::string_view words;
  // The help panel shows this row and the next as one line, their keys and
  // their words each joined by " / ".
  bool joined_with_next = false;

  // The keys in use.
  std::span<const CommandKey> used_keys() const;
};

// The window's commands, in the help panel's order.
std::span<const CommandRow> WindowCommandRows();

// A row of keys that are the viewer's own, not the window's: the camera
// moves while they are held (camera/motion.hpp). They are listed here only
// for the help panel and the docs.
struct HeldKeyRow {
  std::array<int, 2> codes{};  // an unused one 0
  std::string_view words;

  std::span<const int> used_codes() const;
};
std::span<const HeldKeyRow> HeldKeyRows();

// What the mouse does, in the help panel's words.
struct MouseRow {
  std::string_view what;
  std::string_view words;
};
std::span<const MouseRow> MouseRows();

// The name the help panel and the docs give a key ("Home", "PageDown", "F1",
// "O", "1", "comma"); empty for a code no key has.
std::string KeyName(int code);
// A command's key as the help panel writes it: "Ctrl+" before the name of a
// key pressed with Ctrl ("Ctrl+O").
std::string KeyText(const CommandKey& key);
// The keys of a row joined by " / " ("PageDown / PageUp").
std::string KeysText(const CommandRow& row);
std::string KeysText(const HeldKeyRow& row);

// The command a key pressed in the viewer's window gives for the window, with
// Ctrl held or not; None for every other key. Only the routing's rows count:
// a shortcut's key is the toolkit's, and a key that goes on to the viewer is
// CommandAlongsideKey's.
WindowCommand CommandOfKey(int code, bool ctrl);
// The command run alongside a key that goes on as any other; None for
// another key.
WindowCommand CommandAlongsideKey(int code, bool ctrl);
// The first key of a command's row, and who takes it; none for a command
// without a key.
struct CommandKeyOf {
  CommandKey key;
  KeyTaker taker = KeyTaker::Routing;
};
std::optional<CommandKeyOf> KeyOfCommand(WindowCommand command);

// The help panel's content: its sections, each a title and its lines of a
// key or a mouse action and what it does.
struct HelpLine {
  std::string what;
  std::string words;
};
struct HelpSection {
  std::string_view title;
  std::vector<HelpLine> lines;
};
std::vector<HelpSection> HelpPanelSections();

}  // namespace wireview
