#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/window_commands.hpp"

namespace wireview {

// A key event as the window hands it on, in plain values.
struct KeyStroke {
  // The viewer's code for the key (camera/key_codes.hpp), 0 for a key it has
  // no code for.
  int code = 0;
  // The platform's number for the physical key, the same whatever the
  // modifiers make of it; 0 where the platform gives none.
  std::uint32_t scan_code = 0;
  // The toolkit's number for the key, which tells keys apart where there is
  // no scan code.
  int toolkit_key = 0;
  bool repeat = false;  // an auto-repeat of a held key
  bool ctrl = false;    // Ctrl is held
};

// The window a key event was sent to: the viewer's own, its context menu
// while that is open, or any other (a box, a dialog).
enum class KeyWindow { Main, ContextMenu, Other };

// What becomes of one key event.
struct KeyRoute {
  int viewer_down = 0;  // the code the viewer gets a key-down of now, 0 for none
  int viewer_up = 0;    // the code the viewer lets go of now, 0 for none
  // Escape in the viewer's window: the scene that is loading is abandoned
  // (and the help panel hidden).
  bool cancel_load = false;
  // The window's command the key gives; none for its auto-repeats.
  WindowCommand command = WindowCommand::None;
  // Nothing else sees the event: neither the open box nor the focused control.
  bool swallowed = false;
};

// Which key events reach the viewer, and when.
//
// A key pressed in the viewer's window reaches the viewer as a key-down, its
// auto-repeats too (Enter toggles the flight on every one), unless a box is
// open or the viewer is held otherwise (a tick runs): then the press is
// typing into the box, if there is one, and never the viewer's. A key
// pressed with Ctrl held is a command for the window and never a camera key.
// The keys of the window's commands (CommandOfKey) give their command on the
// press, not on its repeats, and neither the viewer nor the focused control
// sees them, pressed or released. Which keys those are, and Escape's, which
// abandons a load and still reaches the viewer, is app/window_commands.hpp's
// table.
//
// A key's release reaches the viewer as the key it was pressed as, even when
// a modifier pressed meanwhile changes the key the toolkit reports (comma
// pressed, Shift pressed, "<" released). A release counts from the viewer's
// window and from its context menu; while a box is open or the viewer is held
// it may come from any window, and it is held back and handed on, in the
// order the releases came, once no box is open and nothing holds the viewer,
// so that a key held when the box opened does not stay in effect after it is
// let go. An auto-repeated release (X11 sends a held key's repeats as release
// and press pairs) lets go of nothing.
//
// The auto-repeats of a key that was already held when the first box opened
// reach nothing at all, neither the viewer nor the box (holding W and
// clicking a label must not fill the box with "www"); keys pressed after the
// box opened type into it as usual, repeats and all.
class KeyRouting {
 public:
  // `held_elsewhere` says whether something the routing is not told of holds
  // the viewer now: a tick running, a modal window the toolkit shows by
  // itself. None means nothing ever does.
  explicit KeyRouting(std::function<bool()> held_elsewhere = {});

  KeyRoute Press(const KeyStroke& stroke, KeyWindow window);
  KeyRoute Release(const KeyStroke& stroke, KeyWindow window);

  // A modal box of the window opens; boxes may nest.
  void BoxOpened();
  // The box closes; the releases the viewer gets now, in order (none while
  // another box is still open or the viewer is held).
  std::vector<int> BoxClosed();
  // The releases the viewer gets now that what held it has let go of it.
  std::vector<int> ReleasesDue();

  // The boxes open now.
  int BoxesOpen() const { return open_boxes_; }

 private:
  // The keyboard's key: its scan code where there is one, else the
  // toolkit's key.
  static std::uint64_t Identity(const KeyStroke& stroke);
  bool ViewerHeld() const;

  std::function<bool()> held_elsewhere_;
  int open_boxes_ = 0;
  // Releases that came while a box was open or the viewer was held.
  std::vector<int> held_back_;
  // The code each held key was pressed with, by its scan code.
  std::unordered_map<std::uint32_t, int> pressed_codes_;
  // The keys held down now, and those that were held when the first open box
  // opened, by Identity.
  std::unordered_set<std::uint64_t> keys_down_;
  std::unordered_set<std::uint64_t> held_at_open_;
};

}  // namespace wireview
