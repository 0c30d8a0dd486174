#pragma once

namespace wireview {

// The viewer's key code for a Qt key (QKeyEvent::key()), or 0 for a key that
// has no code the viewer could use.
//
// The codes are those of camera/key_codes.hpp. They name the physical key,
// not the character it types: the modifier state is not part of the code, so
// Shift+comma, which Qt reports as Key_Less, is still the comma key, and a
// letter is the same key in either case.
int ViewerKeyCode(int qt_key);

}  // namespace wireview
