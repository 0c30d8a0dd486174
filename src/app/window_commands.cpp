/*
 * Keeps the window's keys in one constant table and answers from it both which command a key press
 * gives and what the help panel says. At compile time the rows become two arrays indexed by key
 * code and Ctrl, one for keys the routing takes and one for keys that also go on as usual, so a
 * press is a single lookup. The text functions walk the same rows at run time, so a key changed in
 * its row changes in both places. The spans handed out by the row functions point into these
 * static tables and stay valid for the whole run.
 */
#include "app/window_commands.hpp"

#include <algorithm>

#include "camera/key_codes.hpp"

namespace wireview {
namespace {

// Takes a capital letter only: 'O' gives 65 + 14 = 79.
constexpr int Letter(char letter) { return key::kA + (letter - 'A'); }
constexpr int Digit(int digit) { return key::kDigit0 + digit; }

// Such a key matches only while Ctrl is up, which lets ViewFront and ViewBack share code 49, the
// digit 1.
constexpr CommandKey Plain(WindowCommand command, int code) { return {command, code, KeyModifiers::None}; }
constexpr CommandKey WithCtrl(WindowCommand command, int code) { return {command, code, KeyModifiers::Ctrl}; }

using enum WindowCommand;

// Row order is the help panel's order, and key order matters too: KeyOfCommand returns the first
// match, so Quit is reported as Ctrl+Q, not Ctrl+W. Among rows of one taker, a code with the same
// Ctrl state must not appear twice, since the later entry would replace the earlier one in
// CommandsOf.
constexpr CommandRow kCommandRows[] = {
    {{Plain(FitToView, key::kHome)}, KeyTaker::Routing, "fit the scene into view"},
    {{Plain(NextFile, key::kPageDown), Plain(PreviousFile, key::kPageUp)},
     KeyTaker::Routing,
     "next / previous model of the folder"},
    {{Plain(Info, key::kI)}, KeyTaker::Routing, "the scene's info line"},
    {{Plain(HiddenLines, key::kH)}, KeyTaker::Routing, "hidden lines: shown, removed, dashed"},
    {{Plain(ViewFront, Digit(1)), Plain(ViewRight, Digit(3)), Plain(ViewTop, Digit(7))},
     KeyTaker::Routing,
     "front / right / top view"},
    {{WithCtrl(ViewBack, Digit(1)), WithCtrl(ViewLeft, Digit(3)), WithCtrl(ViewBottom, Digit(7))},
     KeyTaker::Routing,
     "back / left / bottom view"},
    {{Plain(ViewIso, Digit(5))}, KeyTaker::Routing, "isometric view"},
    {{Plain(Help, key::kF1)}, KeyTaker::Routing, "this help (F1 or Escape hides it)"},
    {{WithCtrl(OpenScene, Letter('O'))}, KeyTaker::Shortcut, "open a scene", true},
    {{WithCtrl(SavePicture, key::kS)}, KeyTaker::Shortcut, "save the picture"},
    {{WithCtrl(Quit, key::kQ), WithCtrl(Quit, key::kW)}, KeyTaker::Routing, "quit"},
    // Escape is also the viewer's key, and cancels with Ctrl held too.
    {{CommandKey{CancelLoad, key::kEscape, KeyModifiers::CtrlOrNot}},
     KeyTaker::Alongside,
     "abandon a scene that is loading"},
};

// The codes stand in the order of the words: W is forward, S is back. Enter has no partner, so its
// second place is 0.
constexpr HeldKeyRow kHeldKeyRows[] = {
    {{key::kW, key::kS}, "forward / back"},
    {{key::kA, key::kD}, "slide left / right"},
    {{key::kShift, key::kSpace}, "rise / sink"},
    {{key::kLeft, key::kRight}, "turn left / right"},
    {{key::kDown, key::kUp}, "look up / down"},
    {{key::kComma, key::kPeriod}, "roll"},
    {{key::kEnter, 0}, "the viper's flight on / off"},
};

constexpr MouseRow kMouseRows[] = {
    {"left drag", "orbit about the scene's centre"},
    {"middle drag, Shift+left drag", "look around"},
    {"wheel", "zoom"},
    {"right button", "the commands' menu"},
    {"a status label", "type its value"},
};

// Every key code is below this (camera/key_codes.hpp).
constexpr int kCodeCount = 256;

// The command each key of `taker`'s rows gives, by code and by Ctrl held
// ([code][ctrl]), made from the rows once: a key event looks it up instead of
// going through the rows.
using CommandsByKey = std::array<std::array<WindowCommand, 2>, kCodeCount>;
// The array starts with None in each place, because None is the enum's zero value; only keys with
// a row need writing.
constexpr CommandsByKey CommandsOf(KeyTaker taker) {
  CommandsByKey commands{};
  for (const CommandRow& row : kCommandRows) {
    if (row.taker != taker) continue;
    for (const CommandKey& key : row.keys) {
      if (key.command == WindowCommand::None) break;
      const auto code = static_cast<std::size_t>(key.code);
      // The two tests overlap on purpose: a CtrlOrNot key passes both, so Escape (27) fills
      // [27][0] and [27][1], while Ctrl+1 fills only [49][1].
      if (key.modifiers != KeyModifiers::Ctrl) commands[code][0] = key.command;
      if (key.modifiers != KeyModifiers::None) commands[code][1] = key.command;
    }
  }
  return commands;
}
// Unused places are checked too and pass with their default code 0.
constexpr bool CodesInRange() {
  for (const CommandRow& row : kCommandRows) {
    for (const CommandKey& key : row.keys) {
      if (key.code < 0 || key.code >= kCodeCount) return false;
    }
  }
  return true;
}
// A row whose code does not fit the lookup arrays stops the build here.
static_assert(CodesInRange());
constexpr CommandsByKey kRoutingCommands = CommandsOf(KeyTaker::Routing);
constexpr CommandsByKey kAlongsideCommands = CommandsOf(KeyTaker::Alongside);

WindowCommand Find(const CommandsByKey& commands, int code, bool ctrl) {
  // This code comes from the caller, so the compile-time check does not cover it; a negative one
  // would turn into a huge index in the cast below.
  if (code < 0 || code >= kCodeCount) return WindowCommand::None;
  return commands[static_cast<std::size_t>(code)][ctrl ? 1 : 0];
}

template <typename Item, typename Name>
std::string Joined(std::span<const Item> items, Name name) {
  std::string text;
  for (const Item& item : items) {
    if (!text.empty()) text += " / ";
    text += name(item);
  }
  return text;
}

}  // namespace

std::optional<StandardView> ViewOfCommand(WindowCommand command) {
  switch (command) {
    case ViewFront: return StandardView::Front;
    case ViewBack: return StandardView::Back;
    case ViewRight: return StandardView::Right;
    case ViewLeft: return StandardView::Left;
    case ViewTop: return StandardView::Top;
    case ViewBottom: return StandardView::Bottom;
    case ViewIso: return StandardView::Iso;
    default: return std::nullopt;
  }
}

bool CommandKey::Matches(int pressed_code, bool ctrl) const {
  // An unused key has code 0, which is also what a key without a code delivers, so comparing codes
  // alone would match it.
  if (command == WindowCommand::None || pressed_code != code) return false;
  switch (modifiers) {
    case KeyModifiers::None: return !ctrl;
    case KeyModifiers::Ctrl: return ctrl;
    case KeyModifiers::CtrlOrNot: return true;
  }
  return false;
}

// The span points into this row's own array, so the row must outlive it. A full row has no None,
// and the search then ends at the array's end.
std::span<const CommandKey> CommandRow::used_keys() const {
  const auto end =
      std::find_if(keys.begin(), keys.end(), [](const CommandKey& key) { return key.command == None; });
  return {keys.begin(), end};
}

std::span<const int> HeldKeyRow::used_codes() const {
  // The first 0 ends the list: {kEnter, 0} gives one code.
  return {codes.begin(), std::find(codes.begin(), codes.end(), 0)};
}

std::span<const CommandRow> WindowCommandRows() { return kCommandRows; }
std::span<const HeldKeyRow> HeldKeyRows() { return kHeldKeyRows; }
std::span<const MouseRow> MouseRows() { return kMouseRows; }

std::string KeyName(int code) {
  if (code >= key::kA && code <= key::kZ) return std::string(1, static_cast<char>('A' + (code - key::kA)));
  if (code >= Digit(0) && code <= Digit(9)) return std::string(1, static_cast<char>('0' + (code - Digit(0))));
  // Twelve codes, 112 to 123; 115 gives "F4".
  if (code >= key::kF1 && code < key::kF1 + 12) {
    std::string name = "F";
    name += std::to_string(code - key::kF1 + 1);
    return name;
  }
  switch (code) {
    case key::kBackspace: return "Backspace";
    case key::kTab: return "Tab";
    case key::kEnter: return "Enter";
    case key::kShift: return "Shift";
    case key::kControl: return "Ctrl";
    case key::kAlt: return "Alt";
    case key::kPause: return "Pause";
    case key::kCapsLock: return "CapsLock";
    case key::kEscape: return "Escape";
    case key::kSpace: return "Space";
    case key::kPageUp: return "PageUp";
    case key::kPageDown: return "PageDown";
    case key::kEnd: return "End";
    case key::kHome: return "Home";
    case key::kLeft: return "Left";
    case key::kUp: return "Up";
    case key::kRight: return "Right";
    case key::kDown: return "Down";
    case key::kInsert: return "Insert";
    case key::kDelete: return "Delete";
    case key::kComma: return "comma";
    case key::kPeriod: return "period";
    default: return {};
  }
}

std::string KeyText(const CommandKey& key) {
  // A CtrlOrNot key gets no prefix, so CancelLoad reads "Escape".
  return (key.modifiers == KeyModifiers::Ctrl ? "Ctrl+" : "") + KeyName(key.code);
}

std::string KeysText(const CommandRow& row) { return Joined(row.used_keys(), KeyText); }

std::string KeysText(const HeldKeyRow& row) { return Joined(row.used_codes(), KeyName); }

// Ctrl+O gives None here because its row is a Shortcut, and Escape does because its row is
// Alongside.
WindowCommand CommandOfKey(int code, bool ctrl) { return Find(kRoutingCommands, code, ctrl); }

WindowCommand CommandAlongsideKey(int code, bool ctrl) { return Find(kAlongsideCommands, code, ctrl); }

std::optional<CommandKeyOf> KeyOfCommand(WindowCommand command) {
  for (const CommandRow& row : kCommandRows) {
    // Going through the used keys only means that asking for None finds nothing instead of an
    // empty place.
    for (const CommandKey& key : row.used_keys()) {
      if (key.command == command) return CommandKeyOf{key, row.taker};
    }
  }
  return std::nullopt;
}

std::vector<HelpSection> HelpPanelSections() {
  std::vector<HelpSection> sections(3);
  sections[0].title = "Keys (while held)";
  for (const HeldKeyRow& row : kHeldKeyRows)
    sections[0].lines.push_back({KeysText(row), std::string(row.words)});
  sections[1].title = "Commands";
  bool joining = false;
  for (const CommandRow& row : kCommandRows) {
    // The flag comes from the row before and starts false, so back() is reached only once a line
    // exists. The Ctrl+O row sets it, and the next row extends that line to "Ctrl+O / Ctrl+S" with
    // "open a scene / save the picture".
    if (joining) {
      HelpLine& line = sections[1].lines.back();
      line.what += " / " + KeysText(row);
      line.words += " / ";
      line.words += row.words;
    } else {
      sections[1].lines.push_back({KeysText(row), std::string(row.words)});
    }
    joining = row.joined_with_next;
  }
  sections[2].title = "Mouse";
  for (const MouseRow& row : kMouseRows)
    sections[2].lines.push_back({std::string(row.what), std::string(row.words)});
  return sections;
}

}  // namespace wireview
