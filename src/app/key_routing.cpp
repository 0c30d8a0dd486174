#include "app/key_routing.hpp"

#include <utility>

namespace wireview {

KeyRouting::KeyRouting(std::function<bool()> held_elsewhere) : held_elsewhere_(std::move(held_elsewhere)) {}

std::uint64_t KeyRouting::Identity(const KeyStroke& stroke) {
  if (stroke.scan_code != 0) return stroke.scan_code;
  return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(stroke.toolkit_key);
}

bool KeyRouting::ViewerHeld() const { return open_boxes_ > 0 || (held_elsewhere_ && held_elsewhere_()); }

KeyRoute KeyRouting::Press(const KeyStroke& stroke, KeyWindow window) {
  KeyRoute route;
  const std::uint64_t identity = Identity(stroke);
  // The repeats of a key held since before the box opened are not typing.
  if (stroke.repeat && open_boxes_ > 0 && held_at_open_.count(identity) != 0) {
    route.swallowed = true;
    return route;
  }
  if (!stroke.repeat) keys_down_.insert(identity);
  // A press while a box is open is typing into the box.
  if (window != KeyWindow::Main || ViewerHeld()) return route;
  // Escape abandons a scene that is loading; the key goes on as before.
  route.cancel_load = CommandAlongsideKey(stroke.code, stroke.ctrl) == WindowCommand::CancelLoad;
  if (const WindowCommand command = CommandOfKey(stroke.code, stroke.ctrl); command != WindowCommand::None) {
    // A held command key repeats nothing; the repeats of a key held before
    // Ctrl went down (W, then Ctrl) are no command either, and no camera key.
    if (!stroke.repeat) {
      route.command = command;
      route.swallowed = true;
      return route;
    }
    if (!stroke.ctrl) {
      route.swallowed = true;
      return route;
    }
  }
  if (stroke.ctrl || stroke.code == 0) return route;
  if (stroke.scan_code != 0) pressed_codes_[stroke.scan_code] = stroke.code;
  route.viewer_down = stroke.code;
  return route;
}

KeyRoute KeyRouting::Release(const KeyStroke& stroke, KeyWindow window) {
  KeyRoute route;
  if (stroke.repeat) return route;
  const std::uint64_t identity = Identity(stroke);
  keys_down_.erase(identity);
  held_at_open_.erase(identity);
  const bool held = ViewerHeld();
  // While a box is open the release comes to the box's window, and while the
  // context menu is open to the menu's.
  if (window == KeyWindow::Other && !held) return route;
  int code = stroke.code;
  if (const auto pressed = pressed_codes_.find(stroke.scan_code);
      stroke.scan_code != 0 && pressed != pressed_codes_.end()) {
    code = pressed->second;
    pressed_codes_.erase(pressed);
  }
  // A command's key was never the viewer's, so it has nothing to let go of.
  if (code == 0 || CommandOfKey(code, false) != WindowCommand::None) return route;
  if (held) {
    held_back_.push_back(code);
    return route;
  }
  route.viewer_up = code;
  return route;
}

void KeyRouting::BoxOpened() {
  if (open_boxes_++ == 0) held_at_open_ = keys_down_;
}

std::vector<int> KeyRouting::BoxClosed() {
  if (--open_boxes_ == 0) held_at_open_.clear();
  return ReleasesDue();
}

std::vector<int> KeyRouting::ReleasesDue() {
  std::vector<int> due;
  if (!ViewerHeld()) due.swap(held_back_);
  return due;
}

}  // namespace wireview
