/*
 * Checks how ViewerKeyCode turns Qt key numbers into the codes the viewer works with. Two tables
 * feed one equality test: the first holds keys that have a viewer code, the second holds keys that
 * must stay out of the viewer's way. A separate scan goes the other way and walks whole key
 * ranges, looking for a key outside its allowed list that yields a viewer code. The first table
 * and the scan's arrays are separate lists, so a new viewer key has to be entered in both.
 */
#include "app/qt/key_map.hpp"

#include <gtest/gtest.h>

#include <Qt>
#include <algorithm>
#include <iterator>

#include "camera/motion.hpp"

namespace wireview {
namespace {

struct KeyCase {
  int qt_key;
  int code;
};

class ViewerKeyCodeTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeyCodeTest, MapsTheKey) { EXPECT_EQ(ViewerKeyCode(GetParam().qt_key), GetParam().code); }

// Several inputs share one code. Qt::Key_A is 0x41 while 'a' is 0x61, so the lowercase rows test
// inputs of their own.
INSTANTIATE_TEST_SUITE_P(
    ViewerKeys, ViewerKeyCodeTest,
    ::testing::Values(KeyCase{Qt::Key_Return, key::kEnter}, KeyCase{Qt::Key_Enter, key::kEnter},
                      KeyCase{Qt::Key_Shift, key::kShift}, KeyCase{Qt::Key_Space, key::kSpace},
                      KeyCase{Qt::Key_Left, key::kLeft}, KeyCase{Qt::Key_Up, key::kUp},
                      KeyCase{Qt::Key_Right, key::kRight}, KeyCase{Qt::Key_Down, key::kDown},
                      KeyCase{Qt::Key_A, key::kA}, KeyCase{Qt::Key_D, key::kD}, KeyCase{Qt::Key_S, key::kS},
                      KeyCase{Qt::Key_W, key::kW}, KeyCase{'a', key::kA}, KeyCase{'d', key::kD},
                      KeyCase{'s', key::kS}, KeyCase{'w', key::kW}, KeyCase{Qt::Key_Comma, key::kComma},
                      KeyCase{Qt::Key_Less, key::kComma}, KeyCase{Qt::Key_Period, key::kPeriod},
                      KeyCase{Qt::Key_Greater, key::kPeriod}));

// Keys the viewer has no use for keep their virtual-key numbers, which its
// handlers ignore; keys without one give no code at all.
INSTANTIATE_TEST_SUITE_P(OtherKeys, ViewerKeyCodeTest,
                         ::testing::Values(KeyCase{Qt::Key_Z, 90}, KeyCase{'z', 90}, KeyCase{Qt::Key_0, 48},
                                           KeyCase{Qt::Key_9, 57}, KeyCase{Qt::Key_Escape, 27},
                                           KeyCase{Qt::Key_Tab, 9}, KeyCase{Qt::Key_Backtab, 9},
                                           KeyCase{Qt::Key_Control, 17}, KeyCase{Qt::Key_Alt, 18},
                                           KeyCase{Qt::Key_F1, 112}, KeyCase{Qt::Key_F12, 123},
                                           KeyCase{Qt::Key_Delete, 46}, KeyCase{Qt::Key_Semicolon, 0},
                                           KeyCase{Qt::Key_Exclam, 0}, KeyCase{Qt::Key_Meta, 0},
                                           KeyCase{Qt::Key_unknown, 0}, KeyCase{Qt::Key_Eacute, 0}));

TEST(ViewerKeyCodeTest, NoOtherKeyTakesAViewerCode) {
  // Only the keys above may fly the camera: scan the whole Latin-1 range and
  // the special keys for anything else that maps to one of the thirteen codes.
  const int viewer_codes[] = {key::kEnter, key::kShift, key::kSpace, key::kLeft, key::kUp,
                              key::kRight, key::kDown,  key::kA,     key::kD,    key::kS,
                              key::kW,     key::kComma, key::kPeriod};
  // Has to hold the same inputs as the ViewerKeys table, both letter cases included. A mapped key
  // left out here makes the scan fail.
  const int allowed[] = {Qt::Key_Return,
                         Qt::Key_Enter,
                         Qt::Key_Shift,
                         Qt::Key_Space,
                         Qt::Key_Left,
                         Qt::Key_Up,
                         Qt::Key_Right,
                         Qt::Key_Down,
                         Qt::Key_A,
                         Qt::Key_D,
                         Qt::Key_S,
                         Qt::Key_W,
                         'a',
                         'd',
                         's',
                         'w',
                         Qt::Key_Comma,
                         Qt::Key_Less,
                         Qt::Key_Period,
                         Qt::Key_Greater};
  auto scan = [&](int from, int to) {
    for (int qt_key = from; qt_key <= to; ++qt_key) {
      const int code = ViewerKeyCode(qt_key);
      if (std::find(std::begin(allowed), std::end(allowed), qt_key) != std::end(allowed)) continue;
      // Reaching the end means the code is not a viewer code, so both 0 and an unused number such
      // as 90 for Z pass.
      EXPECT_EQ(std::find(std::begin(viewer_codes), std::end(viewer_codes), code), std::end(viewer_codes))
          << "Qt key 0x" << std::hex << qt_key << " maps to " << std::dec << code;
    }
  };
  // Both ends are included. Plain characters need this check because their numbers can coincide
  // with key codes: the apostrophe is 0x27, or 39, the number the headless script sends for the
  // right arrow.
  scan(0x20, 0xff);
  // Qt numbers its special keys from Key_Escape upwards, far above Latin-1, so they need a second
  // range.
  scan(Qt::Key_Escape, Qt::Key_Launch0);
}

}  // namespace
}  // namespace wireview
