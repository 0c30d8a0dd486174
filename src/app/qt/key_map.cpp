#include "app/qt/key_map.hpp"

#include <Qt>

#include "camera/key_codes.hpp"

namespace wireview {

int ViewerKeyCode(int qtKey) {
  // Letters, digits and function keys come in runs in both numberings.
  // Lower-case letters never come as key() from Qt, but a synthesised event
  // may carry one.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return key::A + (qtKey - Qt::Key_A);
  if (qtKey >= 'a' && qtKey <= 'z') return key::A + (qtKey - 'a');
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return key::Digit0 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return key::F1 + (qtKey - Qt::Key_F1);

  switch (qtKey) {
    case Qt::Key_Backspace: return key::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return key::Tab;  // Shift+Tab is still the Tab key
    case Qt::Key_Return:
    case Qt::Key_Enter: return key::Enter;  // the main Enter and the keypad's
    case Qt::Key_Shift: return key::Shift;
    case Qt::Key_Control: return key::Control;
    case Qt::Key_Alt: return key::Alt;
    case Qt::Key_Pause: return key::Pause;
    case Qt::Key_CapsLock: return key::CapsLock;
    case Qt::Key_Escape: return key::Escape;
    case Qt::Key_Space: return key::Space;
    case Qt::Key_PageUp: return key::PageUp;
    case Qt::Key_PageDown: return key::PageDown;
    case Qt::Key_End: return key::End;
    case Qt::Key_Home: return key::Home;
    case Qt::Key_Left: return key::Left;
    case Qt::Key_Up: return key::Up;
    case Qt::Key_Right: return key::Right;
    case Qt::Key_Down: return key::Down;
    case Qt::Key_Insert: return key::Insert;
    case Qt::Key_Delete: return key::Delete;
    // The comma and period keys, whatever Shift makes them type on a US layout.
    case Qt::Key_Comma:
    case Qt::Key_Less: return key::Comma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return key::Period;
    default: return 0;
  }
}

}  // namespace wireview
