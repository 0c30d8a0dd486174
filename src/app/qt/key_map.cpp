#include "app/qt/key_map.hpp"

#include <Qt>

#include "camera/key_codes.hpp"

namespace wireview {

int ViewerKeyCode(int qt_key) {
  // Letters, digits and function keys come in runs in both numberings.
  // Lower-case letters never come as key() from Qt, but a synthesised event
  // may carry one.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return key::kA + (qt_key - Qt::Key_A);
  if (qt_key >= 'a' && qt_key <= 'z') return key::kA + (qt_key - 'a');
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return key::kDigit0 + (qt_key - Qt::Key_0);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return key::kF1 + (qt_key - Qt::Key_F1);

  switch (qt_key) {
    case Qt::Key_Backspace: return key::kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return key::kTab;  // Shift+Tab is still the Tab key
    case Qt::Key_Return:
    case Qt::Key_Enter: return key::kEnter;  // the main Enter and the keypad's
    case Qt::Key_Shift: return key::kShift;
    case Qt::Key_Control: return key::kControl;
    case Qt::Key_Alt: return key::kAlt;
    case Qt::Key_Pause: return key::kPause;
    case Qt::Key_CapsLock: return key::kCapsLock;
    case Qt::Key_Escape: return key::kEscape;
    case Qt::Key_Space: return key::kSpace;
    case Qt::Key_PageUp: return key::kPageUp;
    case Qt::Key_PageDown: return key::kPageDown;
    case Qt::Key_End: return key::kEnd;
    case Qt::Key_Home: return key::kHome;
    case Qt::Key_Left: return key::kLeft;
    case Qt::Key_Up: return key::kUp;
    case Qt::Key_Right: return key::kRight;
    case Qt::Key_Down: return key::kDown;
    case Qt::Key_Insert: return key::kInsert;
    case Qt::Key_Delete: return key::kDelete;
    // The comma and period keys, whatever Shift makes them type on a US layout.
    case Qt::Key_Comma:
    case Qt::Key_Less: return key::kComma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return key::kPeriod;
    default: return 0;
  }
}

}  // namespace wireview
