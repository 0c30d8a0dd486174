/*
 * Drives a real window with synthetic keys, mouse and wheel events, and checks what reaches the
 * viewer's key flags and camera, the status labels and the retained picture. The fixture stops the
 * timer, so in most tests time passes only through OnTimer() or a click on Command1, and tick
 * counts are exact. Input is recorded at once but moves the camera only at a tick; the field of
 * view is the exception and changes immediately. Modal boxes are either replaced by injected
 * functions or inspected from a zero-delay timer that runs in the box's own event loop. Pictures
 * are compared with a second viewer on a plain raster canvas.
 */
#include "app/qt/form1.hpp"

#include "form1_fixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/raster/raster_canvas.hpp"
#include "app/tick_stats.hpp"
#include "camera/motion.hpp"
#include "math/numtext.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

// The controls of a viewer that has none: the labels show nothing, the check
// box is ticked and a box is cancelled at once.
class NoControls final : public Surface {
 public:
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return true; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}
};

// The viewer drawn on a bare raster canvas: the reference picture the window's
// own must equal.
struct RasterSurface {
  // Each test declares the surface before the Viewer built on it, so the viewer is destroyed first
  // and never outlives its canvas or controls.
  RasterSurface(int width, int height) : canvas(width, height) {}
  RasterCanvas canvas;
  NoControls controls;
};

// --- start-up ---------------------------------------------------------------

TEST(Form1StartTest, Timer1RunsEvery10MsFromTheStart) {
  // Built here rather than taken from the fixture, whose SetUp stops the timer this test is about.
  Form1 form;
  EXPECT_EQ(form.timer().objectName(), "Timer1");
  EXPECT_TRUE(form.timer().isActive());
  EXPECT_EQ(form.timer().interval(), 10);
  EXPECT_EQ(form.timer().timerType(), Qt::PreciseTimer);
  EXPECT_FALSE(form.timer().isSingleShot());
  // The timer drives the tick.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.ticks() >= 3; }, 5000));
  EXPECT_EQ(form.label(StatusLabel::LabelX)->text(), "0");
}

TEST_F(Form1Test, StartsWithTheLayoutOfTheWindow) {
  EXPECT_EQ(form_.windowTitle(), "Form1");
  EXPECT_EQ(form_.objectName(), "Form1");
  EXPECT_EQ(form_.size(), QSize(556, 452));

  struct Control {
    QWidget* widget;
    const char* name;
    QRect geometry;
  };
  // Picture1's top is read back from the widget itself, so the table fixes only its left edge and
  // size; the corner test near the end decides whether it sits low enough.
  const Control controls[] = {
      // Under the camera vectors printed in the corner: see
      // TheControlsNeverCoverTheCornerText.
      {form_.picture1(), "Picture1", QRect(0, form_.picture1()->y(), 97, 29)},
      {form_.command1(), "Command1", QRect(252, 0, 65, 21)},
      {form_.check_labels(), "CheckLabels", QRect(320, 4, 57, 17)},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    EXPECT_EQ(control.widget->objectName(), control.name);
    EXPECT_EQ(control.widget->parentWidget(), &form_);
    EXPECT_EQ(control.widget->geometry(), control.geometry);
  }
  EXPECT_EQ(form_.command1()->text(), "Command1");
  EXPECT_EQ(form_.check_labels()->text(), "Labels");
  EXPECT_TRUE(form_.check_labels()->isChecked());
  // The surface is how the viewer learns the state of the box, so it has to agree with the widget.
  EXPECT_TRUE(form_.surface().LabelsChecked());
}

TEST_F(Form1Test, LabelsSitInPicture1AndShowLabel1UntilTheFirstTick) {
  struct LabelCase {
    StatusLabel which;
    QPoint place;
    const char* text;
  };
  // Places are relative to Picture1: columns at 0, 32 and 64, rows at 0 and 12. Five labels keep
  // their placeholder until a tick writes them, while the field of view is written during start-up
  // and so already reads 90.
  const LabelCase cases[] = {
      {StatusLabel::LabelX, {0, 0}, "Label1"},    {StatusLabel::LabelY, {32, 0}, "Label1"},
      {StatusLabel::LabelZ, {64, 0}, "Label1"},   {StatusLabel::LabelRo, {0, 12}, "Label1"},
      {StatusLabel::LabelEl, {32, 12}, "Label1"}, {StatusLabel::LabelFOV, {64, 12}, "90"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(StatusLabelName(c.which));
    QLabel* label = form_.label(c.which);
    EXPECT_EQ(label->objectName(), StatusLabelName(c.which));
    EXPECT_EQ(label->parentWidget(), form_.picture1());
    EXPECT_EQ(label->pos(), c.place);
    EXPECT_EQ(Text(c.which), c.text);
  }
  // LabelFOV has had its first text and sized itself to it.
  EXPECT_EQ(form_.label(StatusLabel::LabelFOV)->size(), form_.label(StatusLabel::LabelFOV)->sizeHint());
}

TEST_F(Form1Test, NoFrameIsDrawnBeforeTheFirstTick) {
  Show();
  EXPECT_EQ(form_.ticks(), 0);
  // Format_RGB32 fixes the alpha at 0xff, so a pixel differs from the background only if its
  // colour does.
  const QImage picture = form_.picture().convertToFormat(QImage::Format_RGB32);
  const QRgb background = RasterCanvas::Background().rgb();
  int other = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) other += picture.pixel(x, y) != background ? 1 : 0;
  }
  EXPECT_EQ(other, 0);
  // After start-up the scene is built and nothing has moved.
  EXPECT_FALSE(camera().BasisValid);
  EXPECT_FALSE(form_.viewer().FlyViper());
  EXPECT_EQ(camera().Fov, 90.0F);
}

TEST_F(Form1Test, FocusOrderIsPicture1Command1CheckLabels) {
  EXPECT_EQ(form_.focusWidget(), form_.picture1());
  // The tab chain from Picture1, skipping widgets that take no tab focus.
  std::vector<QString> order;
  QWidget* widget = form_.picture1();
  // The focus chain is a ring through all the child widgets, so the walk ends when it is back at
  // Picture1. The limit of ten stops it if the chain never returns there but keeps meeting widgets
  // that take the tab focus.
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0) order.push_back(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != form_.picture1() && order.size() < 10);
  EXPECT_EQ(order, (std::vector<QString>{"Picture1", "Command1", "CheckLabels"}));

  Show();
  // QApplication::focusWidget() is null unless the window is active, while form_.focusWidget()
  // above answers for a window not yet shown. The Tab presses therefore need the activation first.
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  form_.picture1()->setFocus();
  Press(Qt::Key_Tab);
  Release(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_.command1());
  Press(Qt::Key_Tab);
  Release(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_.check_labels());
}

// --- keys -------------------------------------------------------------------

class Form1FocusTest : public Form1Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Form1FocusTest, KeysReachTheViewerWhicheverControlHasTheFocus) {
  Show();
  form_.findChild<QWidget*>(GetParam())->setFocus();
  // Stops the case if the named control did not take the focus, since the keys would then go
  // through another widget and prove nothing about this one.
  ASSERT_EQ(form_.focusWidget()->objectName(), GetParam());
  Press(Qt::Key_W);
  EXPECT_TRUE(keys().HeldW);
  // An arrow is tried besides a letter because a Qt button uses the arrow keys itself, to move the
  // focus; the viewer has to get the key all the same.
  Press(Qt::Key_Left);
  EXPECT_TRUE(keys().HeldLeft);
  Release(Qt::Key_W);
  Release(Qt::Key_Left);
  EXPECT_FALSE(keys().HeldW);
  EXPECT_FALSE(keys().HeldLeft);
}

INSTANTIATE_TEST_SUITE_P(Controls, Form1FocusTest, ::testing::Values("Picture1", "Command1", "CheckLabels"));

TEST_F(Form1Test, SpaceOnCommand1ReachesTheViewerAndStillPressesTheButton) {
  Show();
  form_.command1()->setFocus();
  // A Qt button goes down when Space is pressed and clicks when it is released. With the timer
  // stopped, the count of 0 between the two and 1 after them comes from that click alone.
  Press(Qt::Key_Space, Qt::NoModifier);
  EXPECT_TRUE(keys().HeldSpace);
  EXPECT_TRUE(form_.command1()->isDown());  // the button got the key too
  EXPECT_EQ(form_.ticks(), 0);
  Release(Qt::Key_Space);
  EXPECT_FALSE(keys().HeldSpace);
  EXPECT_EQ(form_.ticks(), 1);  // the button's click: one extra tick
}

TEST_F(Form1Test, SpaceOnCheckLabelsStillTogglesIt) {
  Show();
  form_.check_labels()->setFocus();
  Press(Qt::Key_Space);
  EXPECT_TRUE(keys().HeldSpace);
  Release(Qt::Key_Space);
  // The box starts ticked, so one toggle leaves it clear, and the surface the viewer asks must
  // report the same.
  EXPECT_FALSE(form_.check_labels()->isChecked());
  EXPECT_FALSE(form_.surface().LabelsChecked());
}

// Pairs a Qt key with a pointer to the flag it sets, so one test body can read any of the flags as
// keys().*c.flag.
struct HeldKeyCase {
  int qt_key;
  bool KeyFlags::*flag;
};

class Form1AutoRepeatTest : public Form1Test, public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(Form1AutoRepeatTest, ARepeatedReleaseDoesNotLetGoOfTheKey) {
  Show();
  const HeldKeyCase c = GetParam();
  Press(c.qt_key);
  ASSERT_TRUE(keys().*c.flag);
  // A held key can repeat as pairs of release and press, both marked as repeats. The flag is
  // checked between the two: if the repeated release cleared it, a tick falling there would see
  // the key up and the movement would stutter.
  for (int i = 0; i < 3; ++i) {
    Release(c.qt_key, Qt::NoModifier, true);
    EXPECT_TRUE(keys().*c.flag) << "repeat " << i;
    Press(c.qt_key, Qt::NoModifier, true);
    EXPECT_TRUE(keys().*c.flag) << "repeat " << i;
  }
  Release(c.qt_key);
  EXPECT_FALSE(keys().*c.flag);
}

INSTANTIATE_TEST_SUITE_P(Keys, Form1AutoRepeatTest,
                         ::testing::Values(HeldKeyCase{Qt::Key_W, &KeyFlags::HeldW},
                                           HeldKeyCase{Qt::Key_S, &KeyFlags::HeldS},
                                           HeldKeyCase{Qt::Key_Down, &KeyFlags::HeldDown},
                                           HeldKeyCase{Qt::Key_Shift, &KeyFlags::HeldShift},
                                           HeldKeyCase{Qt::Key_Period, &KeyFlags::HeldPeriod}));

TEST_F(Form1Test, EveryRepeatedEnterTogglesTheViperFlight) {
  Show();
  for (const int enter : {int{Qt::Key_Return}, int{Qt::Key_Enter}}) {
    SCOPED_TRACE(enter);
    // Every press flips the flight, repeats included, and no release does. Three presses thus give
    // !start, start, !start. The flight starts off, so Return leaves it on and Enter begins from
    // on, which covers both directions.
    const bool start = form_.viewer().FlyViper();
    Press(enter);
    EXPECT_EQ(form_.viewer().FlyViper(), !start);
    Release(enter, Qt::NoModifier, true);
    Press(enter, Qt::NoModifier, true);
    EXPECT_EQ(form_.viewer().FlyViper(), start);
    Release(enter, Qt::NoModifier, true);
    Press(enter, Qt::NoModifier, true);
    EXPECT_EQ(form_.viewer().FlyViper(), !start);
    Release(enter);
    EXPECT_EQ(form_.viewer().FlyViper(), !start);
  }
}

TEST_F(Form1Test, ModifiersDoNotChangeTheKey) {
  Show();
  Press(Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(keys().HeldShift);
  // Shift+comma and Shift+period type "<" and ">" on a US layout.
  Press(Qt::Key_Less, Qt::ShiftModifier);
  Press(Qt::Key_Greater, Qt::ShiftModifier);
  Press(Qt::Key_A, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(keys().HeldComma);
  EXPECT_TRUE(keys().HeldPeriod);
  EXPECT_TRUE(keys().HeldA);
  // The releases carry the shifted characters too, so "<" and ">" have to lead back to the comma
  // and period flags on the way up as well as down. A is released without the Alt it was pressed
  // with, which must not matter either.
  Release(Qt::Key_Less, Qt::ShiftModifier);
  Release(Qt::Key_Greater, Qt::ShiftModifier);
  Release(Qt::Key_A, Qt::ShiftModifier);
  Release(Qt::Key_Shift);
  EXPECT_FALSE(keys().HeldComma);
  EXPECT_FALSE(keys().HeldPeriod);
  EXPECT_FALSE(keys().HeldA);
  EXPECT_FALSE(keys().HeldShift);
}

TEST_F(Form1Test, AKeyIsReleasedAsTheKeyItWasPressedAs) {
  Show();
  // Comma pressed, then Shift: on a layout where Shift+comma is ";", the
  // release reports Key_Semicolon. The scan code names the same key.
  constexpr quint32 kCommaScanCode = 59;
  SendKeyWithScanCode(form_.windowHandle(), QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, kCommaScanCode,
                      ",");
  EXPECT_TRUE(keys().HeldComma);
  // The key code alone says semicolon, which set no flag. Only scan code 59, the same in both
  // events, ties this release to the comma's press; without that link HeldComma would stay set and
  // the camera would keep rolling.
  SendKeyWithScanCode(form_.windowHandle(), QEvent::KeyRelease, Qt::Key_Semicolon, Qt::ShiftModifier,
                      kCommaScanCode, ";");
  EXPECT_FALSE(keys().HeldComma);
}

TEST_F(Form1Test, AHeldKeyMovesTheCameraOnEachTick) {
  Show();
  Press(Qt::Key_W);
  // Each tick with W held adds about 0.1 to z, so ten of them reach 1.
  for (int i = 0; i < 10; ++i) form_.OnTimer();
  EXPECT_EQ(form_.ticks(), 10);
  EXPECT_EQ(Text(StatusLabel::LabelZ), "1");
  Release(Qt::Key_W);
  Press(Qt::Key_S);
  form_.OnTimer();
  Release(Qt::Key_S);
  // A tick with nothing held shows that the release took effect: z has to stay where S left it.
  form_.OnTimer();
  // The labels round down to hundredths. The difference is 0.9000000134, just above 0.9, so it
  // shows as 0.9; a value just below would show as 0.89.
  EXPECT_EQ(Text(StatusLabel::LabelZ), "0.9");  // 1.0000000149 - 0.1000000015
}

// --- commands with Ctrl -----------------------------------------------------

TEST_F(Form1Test, AKeyWithCtrlHeldIsNoCameraKey) {
  Show();
  for (const int key : {int{Qt::Key_W}, int{Qt::Key_Left}, int{Qt::Key_Return}, int{Qt::Key_Comma}}) {
    SCOPED_TRACE(key);
    // The keys cover a letter, an arrow, the flight toggle and a punctuation key. Return has no
    // held flag here, so it is checked through FlyViper, which a single accepted press would flip.
    Press(key, Qt::ControlModifier);
    Press(key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(keys().HeldW);
    EXPECT_FALSE(keys().HeldLeft);
    EXPECT_FALSE(keys().HeldComma);
    EXPECT_FALSE(form_.viewer().FlyViper());
    Release(key, Qt::ControlModifier);
  }
  // A key held before Ctrl is still let go with Ctrl down.
  Press(Qt::Key_W);
  // Ctrl blocks new presses only. W went down before it, so its repeat with Ctrl must leave the
  // flag set, and its release with Ctrl must clear it; a release ignored because of the modifier
  // would leave the camera moving with no key down.
  Press(Qt::Key_Control, Qt::ControlModifier);
  Press(Qt::Key_W, Qt::ControlModifier, true);  // its repeats carry Ctrl now
  EXPECT_TRUE(keys().HeldW);
  Release(Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(keys().HeldW);
  Release(Qt::Key_Control);
  // Without Ctrl the keys are camera keys as before.
  Press(Qt::Key_W);
  EXPECT_TRUE(keys().HeldW);
}

// --- the mouse ----------------------------------------------------------------

TEST_F(Form1Test, ADragOnThePictureReachesTheViewerInLogicalPixels) {
  Show();
  // The drag is made of the differences between neighbouring points: (10, -20), (10, 10) and (5,
  // 0). The last point is sent only as the position of the button's release, so the release has to
  // count as movement too.
  DragOnThePicture(form_.windowHandle(), {{300, 300}, {310, 280}, {320, 290}, {325, 290}}, Qt::MiddleButton);
  // Nothing turns until the tick.
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  form_.OnTimer();

  // A second viewer is given the same steps directly, so the expected look vector comes from the
  // camera code itself and not from numbers written here. The comparison is exact, and a drag
  // measured in device pixels would fail it on a scaled screen.
  RasterSurface reference_surface(556, 452);
  Viewer reference(reference_surface.canvas, reference_surface.controls);
  reference.Load();
  reference.Drag(10, -20);
  reference.Drag(10, 10);
  reference.Drag(5, 0);
  reference.Tick();
  EXPECT_EQ(camera().l, reference.world().camera.l);
  // Rules out the case where neither viewer turned, in which the equality above would hold as
  // well.
  EXPECT_NE(camera().l, (Vector{0, 0, 1}));
}

TEST_F(Form1Test, NeitherALabelNorTheRightButtonNorAClickTurnsTheCamera) {
  Show();
  // On a status label the press belongs to the label (a click), and the
  // right button opens the menu instead.
  const QPoint on_label = form_.label(StatusLabel::LabelY)->mapTo(&form_, QPoint(2, 2));
  // A press on a label can count as a click that asks for a value. The injected function answers
  // at once, so no modal dialog can block the test.
  form_.SetInputBox([](std::string_view, std::string_view) { return std::string(); });
  DragOnThePicture(form_.windowHandle(), {on_label, on_label + QPoint(40, 40), on_label + QPoint(80, 80)});
  DragOnThePicture(form_.windowHandle(), {{300, 300}, {340, 340}, {380, 380}}, Qt::RightButton);
  DragOnThePicture(form_.windowHandle(), {{300, 300}, {300, 300}});  // a click: no movement
  form_.commands().context_menu()->hide();
  // A drag takes effect only at a tick, so without this one the look vector would be unchanged
  // whatever the drags had done.
  form_.OnTimer();
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
}

TEST_F(Form1Test, TheWheelZoomsAtOnceAndAddsUpTouchpadSteps) {
  Show();
  struct Step {
    int angle;
    const char* fov;
  };
  // 120 is one notch; smaller steps wait until they make one.
  const Step steps[] = {{120, "81"}, {40, "81"},   {40, "81"},         {40, "72.9"}, {-60, "72.9"},
                        {-60, "81"}, {-120, "90"}, {-240, "111.1111"}, {360, "81"},  {0, "81"}};
  // A notch forward multiplies the field of view by 0.9 and a notch back divides by it: 90 becomes
  // 81, and three steps of 40 add up to one more notch, 72.9. Two steps of -60 return to 81 and
  // -120 to 90. Then -240 is two notches, 90 / 0.81 = 111.1111, and 360 is three, back to 81.
  for (const Step& step : steps) {
    Wheel(form_, step.angle);
    EXPECT_EQ(Text(StatusLabel::LabelFOV), step.fov) << step.angle;
    EXPECT_EQ(NumberToText(camera().Fov), step.fov) << step.angle;
  }
  EXPECT_EQ(form_.label(StatusLabel::LabelFOV)->size(), form_.label(StatusLabel::LabelFOV)->sizeHint());
  // Nothing above ticked, so the labels and the camera were changed by the wheel events
  // themselves.
  EXPECT_EQ(form_.ticks(), 0);
}

TEST_F(Form1Test, AKeyLetGoWhileTheContextMenuIsOpenIsLetGo) {
  Show();
  Press(Qt::Key_D);
  // popup() returns at once, where exec() would wait for the menu to close and the rest of the
  // test could not run.
  form_.commands().context_menu()->popup(form_.mapToGlobal(QPoint(300, 300)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.commands().context_menu()));
  QWindow* menu = form_.commands().context_menu()->windowHandle();
  ASSERT_NE(menu, nullptr);
  // Keys pressed in the menu are the menu's.
  SendKey(menu, QEvent::KeyPress, Qt::Key_W);
  EXPECT_FALSE(keys().HeldW);
  // The window that saw D go down does not receive this release, because the menu has the
  // keyboard. It still has to reach the viewer, or D would stay held after the menu closes.
  SendKey(menu, QEvent::KeyRelease, Qt::Key_D);
  EXPECT_FALSE(keys().HeldD);
  form_.commands().context_menu()->hide();
}

// --- the status labels --------------------------------------------------------

TEST_F(Form1Test, StatusLabelsShowAHandAndSayWhatTheySet) {
  const std::pair<StatusLabel, const char*> cases[] = {
      {StatusLabel::LabelX, "camera x: click to type a new value"},
      {StatusLabel::LabelY, "camera y: click to type a new value"},
      {StatusLabel::LabelZ, "camera z: click to type a new value"},
      {StatusLabel::LabelRo, "yaw: click to type a new value"},
      {StatusLabel::LabelEl, "pitch: click to type a new value"},
      {StatusLabel::LabelFOV, "field of view: click to type a new value"},
  };
  // One tick replaces the placeholders, so the size check below is made against labels whose text
  // has changed.
  form_.OnTimer();
  for (auto [which, tip] : cases) {
    SCOPED_TRACE(StatusLabelName(which));
    QLabel* label = form_.label(which);
    EXPECT_EQ(label->toolTip(), tip);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    // Still sized to its text: "0" is a few pixels wide.
    EXPECT_EQ(label->size(), label->sizeHint());
  }
  // The hand belongs to the labels alone; set on the window, it would show over the whole picture.
  EXPECT_EQ(form_.cursor().shape(), Qt::ArrowCursor);
}

// --- label dialogs ----------------------------------------------------------

struct DialogCase {
  StatusLabel label;
  std::string reply;
  std::string expected_title;  // from start-up, after one tick with W held
  // Selects the angle to read back. When it is null, the value is a part of CamPos and component
  // says which, because the position is a nested Vector that a pointer to a double member of
  // CameraState cannot reach.
  double CameraState::*scalar;
  int component;  // 0, 1, 2 for CamPos.x, y, z when scalar is null
  double expected;
};

class Form1DialogTest : public Form1Test, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(Form1DialogTest, AReplySetsTheValueAndTheTitleShowsTheOldOne) {
  const DialogCase c = GetParam();
  Show();
  Press(Qt::Key_W);
  // The click runs exactly one tick while W is held. That puts z at 0.1 and replaces the
  // placeholders, so the four labels tested here all read "0", the title each case expects.
  QTest::mouseClick(form_.command1(), Qt::LeftButton);
  Release(Qt::Key_W);
  ASSERT_EQ(Text(StatusLabel::LabelZ), "0.1");

  std::vector<std::pair<std::string, std::string>> boxes;
  form_.SetInputBox([&](std::string_view prompt, std::string_view title) {
    boxes.emplace_back(std::string(prompt), std::string(title));
    return c.reply;
  });
  ClickLabel(c.label);
  // Stops before boxes[0] is read if the click opened no box, and fails too if it opened more than
  // one.
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].first, PromptFor(c.label));
  EXPECT_EQ(boxes[0].second, c.expected_title);

  const CameraState& cam = camera();
  // The conditionals are tried in order: the angle if there is one, then x, then y, and z for any
  // other component.
  const double value = c.scalar != nullptr ? cam.*c.scalar
                       : c.component == 0  ? cam.CamPos.x
                       : c.component == 1  ? cam.CamPos.y
                                           : cam.CamPos.z;
  EXPECT_EQ(value, c.expected);
  // The label shows the new value only at the next tick.
  EXPECT_EQ(Text(c.label), "0") << "before the tick";
  form_.OnTimer();
  // The label shows the value rounded down to hundredths: 7.25 becomes floor(725) / 100 = 7.25 and
  // keeps both decimals.
  EXPECT_EQ(Text(c.label), NumberToText(std::floor(c.expected * 100) / 100));
}

// Text after a number is ignored, so "12abc" gives 12, and an empty reply gives 0. The z and field
// of view labels have tests of their own: the first has a title other than "0", and the second
// changes without waiting for a tick.
INSTANTIATE_TEST_SUITE_P(
    Labels, Form1DialogTest,
    ::testing::Values(DialogCase{StatusLabel::LabelX, "2.5", "0", nullptr, 0, 2.5},
                      DialogCase{StatusLabel::LabelY, "12abc", "0", nullptr, 1, 12},
                      DialogCase{StatusLabel::LabelRo, "-30", "0", &CameraState::Yaw, 0, -30},
                      DialogCase{StatusLabel::LabelEl, "7.25", "0", &CameraState::Pitch, 0, 7.25},
                      DialogCase{StatusLabel::LabelX, "", "0", nullptr, 0, 0}));

TEST_F(Form1Test, TheLabelZBoxShowsTheFull64BitValue) {
  Show();
  Press(Qt::Key_W);
  form_.OnTimer();
  Release(Qt::Key_W);
  std::string title;
  form_.SetInputBox([&](std::string_view, std::string_view t) {
    title = std::string(t);
    return std::string("-4");
  });
  ClickLabel(StatusLabel::LabelZ);
  // The step is the float nearest 0.1, which as a double is 0.100000001490116 to fifteen digits.
  // The title shows all of it while the label shows it cut to hundredths.
  EXPECT_EQ(title, "0.100000001490116");
  EXPECT_EQ(Text(StatusLabel::LabelZ), "0.1");
  // The reply sets the camera at once, although the label checked just above still has the old
  // text until the next tick.
  EXPECT_EQ(camera().CamPos.z, -4.0);
  form_.OnTimer();
  EXPECT_EQ(Text(StatusLabel::LabelZ), "-4");
}

TEST_F(Form1Test, LabelFovShowsItsNewValueAtOnce) {
  Show();
  struct FovCase {
    const char* reply;
    const char* shown;
    float fov;
  };
  // A reply that comes to zero gives 90, not the value before it: the second row follows 45.5.
  // Empty text and "abc" count as zero. "1e-50" is not zero as a double but lies below the
  // smallest float, about 1.4e-45, so it ends as zero too. A negative value is kept as typed.
  const FovCase cases[] = {{"45.5", "45.5", 45.5F}, {"0", "90", 90.0F},     {"", "90", 90.0F},
                           {"abc", "90", 90.0F},    {"1e-50", "90", 90.0F}, {"-20", "-20", -20.0F}};
  for (const FovCase& c : cases) {
    SCOPED_TRACE(c.reply);
    form_.SetInputBox([&](std::string_view prompt, std::string_view) {
      // The 90 in the prompt is fixed text: it stays the same when the field of view is 45.5.
      EXPECT_EQ(prompt, "Please enter the Field of Vision (90)");
      return std::string(c.reply);
    });
    ClickLabel(StatusLabel::LabelFOV);
    EXPECT_EQ(Text(StatusLabel::LabelFOV), c.shown);
    EXPECT_EQ(camera().Fov, c.fov);
    EXPECT_EQ(form_.label(StatusLabel::LabelFOV)->size(), form_.label(StatusLabel::LabelFOV)->sizeHint());
  }
}

TEST_F(Form1Test, TheInputBoxIsAModalQInputDialogThatPausesTicksAndKeys) {
  Show();
  form_.timer().start();
  Press(Qt::Key_D);  // held when the box opens
  bool inspected = false;
  // Starts at -1 so that the 0 expected at the end can only come from the measurement inside the
  // box.
  long ticks_in_box = -1;
  // ClickLabel does not return until the dialog closes, so the dialog has to be examined from
  // within its own event loop. A zero-delay timer started beforehand fires there.
  QTimer::singleShot(0, &form_, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT in a lambda leaves only the lambda, so the test would go on after it; the
    // inspected flag, checked after the click, shows that the body was reached.
    ASSERT_NE(dialog, nullptr);
    inspected = true;
    EXPECT_EQ(dialog->windowTitle(), "0");
    EXPECT_EQ(dialog->labelText(), "Please enter the X");
    EXPECT_EQ(dialog->textValue(), "");
    EXPECT_TRUE(dialog->isModal());

    // Let Timer1 expire a few times while the box is open.
    const long ticks = form_.ticks();
    int expiries = 0;
    // A second connection to the same signal counts the expiries independently of the window.
    // Three expiries with no new tick show that the timer kept running and the window refused the
    // ticks.
    const auto counting = QObject::connect(&form_.timer(), &QTimer::timeout, [&] { ++expiries; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return expiries >= 3; }, 5000));
    QObject::disconnect(counting);
    ticks_in_box = form_.ticks() - ticks;

    // Typing into the box goes to the box, not to the camera.
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    SendKey(dialog->windowHandle(), QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
    SendKey(dialog->windowHandle(), QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, "w");
    EXPECT_EQ(edit->text(), "w");
    EXPECT_FALSE(keys().HeldW);
    // D let go while the box is open: held back until it closes.
    SendKey(dialog->windowHandle(), QEvent::KeyRelease, Qt::Key_D);
    // The release is delayed and not dropped: D still counts as held while the box is open, and is
    // let go by the time the click returns.
    EXPECT_TRUE(keys().HeldD);

    dialog->setTextValue("3.5");
    dialog->accept();
  });
  ClickLabel(StatusLabel::LabelX);
  EXPECT_TRUE(inspected);
  EXPECT_EQ(ticks_in_box, 0);
  EXPECT_EQ(camera().CamPos.x, 3.5);
  EXPECT_FALSE(keys().HeldD);
  // Ticks go on once the box has closed.
  const long before = form_.ticks();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_.ticks() > before; }, 5000));
}

TEST_F(Form1Test, AKeyHeldWhenTheBoxOpensDoesNotRepeatIntoIt) {
  Show();
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
  ASSERT_TRUE(keys().HeldW);
  // The text is copied at three moments and compared after the box has closed, so a single
  // comparison shows the order in which characters got in.
  std::vector<std::string> texts;
  QTimer::singleShot(0, &form_, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QWindow* box = dialog->windowHandle();
    // Sends to the dialog's window, which has the keyboard while the box is open, with the text a
    // real key would carry; a line edit inserts that text and not the key code.
    const auto type = [&](QEvent::Type what, int key, const char* text, bool repeat) {
      SendKey(box, what, key, Qt::NoModifier, text, repeat);
    };
    // W, held since before the box opened, goes on repeating.
    for (int i = 0; i < 3; ++i) type(QEvent::KeyPress, Qt::Key_W, "w", true);
    texts.push_back(edit->text().toStdString());
    // A key pressed in the box types, and so do its repeats.
    type(QEvent::KeyPress, Qt::Key_X, "x", false);
    type(QEvent::KeyPress, Qt::Key_X, "x", true);
    type(QEvent::KeyRelease, Qt::Key_X, "x", false);
    texts.push_back(edit->text().toStdString());
    // W let go and pressed again is typing too.
    type(QEvent::KeyRelease, Qt::Key_W, "w", false);
    type(QEvent::KeyPress, Qt::Key_W, "w", false);
    type(QEvent::KeyPress, Qt::Key_W, "w", true);
    texts.push_back(edit->text().toStdString());
    dialog->reject();
  });
  ClickLabel(StatusLabel::LabelX);
  // The three repeats of the old W add nothing. X and its repeat give "xx". After its release W is
  // a new key for the box, so its press and repeat add "ww". A filter that swallowed every repeat,
  // or W for good, would give a different list.
  EXPECT_EQ(texts, (std::vector<std::string>{"", "xx", "xxww"}));
  // The camera saw none of it, and W was let go when the box closed.
  EXPECT_FALSE(keys().HeldW);
}

TEST_F(Form1Test, ACancelledQInputDialogGivesTheEmptyText) {
  Show();
  QTimer::singleShot(0, &form_, [] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue("123");
    dialog->reject();
  });
  // Calls the built-in dialog directly, with no injected function in between. The "123" typed
  // before the cancel must be dropped, and so must the 5 passed as the title.
  EXPECT_EQ(form_.DefaultInputBox("Please enter the Y", "5"), "");
}

// --- the range-error box ----------------------------------------------------

TEST_F(Form1Test, TheMessageBoxIsCriticalWithOneOkButton) {
  Show();
  bool inspected = false;
  QTimer::singleShot(0, &form_, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->windowTitle(), "Error!");
    EXPECT_EQ(box->text(), "Condition: -1 <= y <= 1 not correct where y=2 !");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // ShowMessage waits for the box to close, so the click on OK is what lets the test go on.
    box->button(QMessageBox::Ok)->click();
  });
  form_.surface().ShowMessage("Condition: -1 <= y <= 1 not correct where y=2 !", 16, "Error!");
  EXPECT_TRUE(inspected);
}

// A box of a file that cannot be opened holds the file's name: it is shown
// as plain text, its control characters as escapes.
TEST_F(Form1Test, ABoxShowsAFileNameAsTextNeverObeyed) {
  Show();
  bool inspected = false;
  QTimer::singleShot(0, &form_, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The newline becomes \x0A, and U+202E, which would reverse the text after it, becomes its
    // three UTF-8 bytes, \xE2\x80\xAE. The tags stay as they are, since plain text format displays
    // them literally.
    EXPECT_EQ(box->text().toStdString(), "/m/<b>a\\x0Ab\\xE2\\x80\\xAEjbo</b>.obj: not a model");
    // The title goes through the same escaping: the escape character becomes \x1B and the
    // printable "[2J" after it is kept.
    EXPECT_EQ(box->windowTitle(), "Open\\x1B[2J");
    box->button(QMessageBox::Ok)->click();
  });
  form_.surface().ShowMessage("/m/<b>a\nb\u202Ejbo</b>.obj: not a model", 16, "Open\x1b[2J");
  EXPECT_TRUE(inspected);
}

TEST_F(Form1Test, TicksDoNotNestWhileTheRangeErrorBoxWaitsInAFrame) {
  Show();
  form_.OnTimer();  // builds the basis
  ASSERT_TRUE(camera().BasisValid);
  // A look vector of length 2 with the basis left valid: every projection's
  // cosine is out of range, so the next frame shows the box.
  form_.viewer().camera().l = {0, 0, 2};

  int boxes = 0;
  long ticks_started_in_box = -1;
  std::string title;
  form_.SetMessageBox([&](std::string_view, int style, std::string_view t) {
    // One frame can raise several boxes. Only the first runs the checks; the others return at
    // once, so the waiting and clicking happen a single time.
    if (boxes++ > 0) return;
    EXPECT_EQ(style, 16);
    title = std::string(t);
    // The box's own event loop, with Timer1 firing and Command1 clicked.
    const long ticks = form_.ticks();
    int expiries = 0;
    const auto counting = QObject::connect(&form_.timer(), &QTimer::timeout, [&] { ++expiries; });
    // The fixture stopped the timer, so it is started here to give the box's event loop something
    // that tries to tick.
    form_.timer().start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return expiries >= 3; }, 5000));
    QObject::disconnect(counting);
    // Two more ways into a tick are tried besides the timer: the button's click and a direct call.
    // Both have to be refused while the outer frame is still running, or drawing would start again
    // in the middle of itself.
    QTest::mouseClick(form_.command1(), Qt::LeftButton);
    form_.OnTimer();
    ticks_started_in_box = form_.ticks() - ticks;
    // A key pressed meanwhile is not seen either.
    Press(Qt::Key_W);
    EXPECT_FALSE(form_.viewer().world().keys.HeldW);
  });
  form_.OnTimer();
  form_.timer().stop();
  EXPECT_GT(boxes, 0);
  EXPECT_EQ(title, "Error!");
  EXPECT_EQ(ticks_started_in_box, 0);
  // The two are the tick that built the basis and the one that raised the box. The refused
  // attempts are not counted.
  EXPECT_EQ(form_.ticks(), 2);
}

// --- errors at the top of an event ------------------------------------------

TEST_F(Form1Test, AnErrorInAHandlerIsReportedAndTheWindowGoesOn) {
  Show();
  form_.SetInputBox(
      [](std::string_view, std::string_view) -> std::string { throw std::runtime_error("the box broke"); });
  ::testing::internal::CaptureStderr();
  // The exception starts in code called from a Qt event handler and must be caught there, because
  // Qt does not support exceptions thrown through its event delivery. The report names the label
  // whose handler failed.
  ClickLabel(StatusLabel::LabelY);
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "wireview: LabelY: the box broke\n");

  // A box that fails inside a frame: each failure is reported, and the frame
  // goes on to its end.
  int boxes = 0;
  form_.SetMessageBox([&boxes](std::string_view, int, std::string_view) {
    ++boxes;
    throw std::runtime_error("no box");
  });
  // A normal tick first leaves the basis valid, so the look vector of length 2 set next is used as
  // it stands and puts the projections out of range.
  form_.OnTimer();
  form_.viewer().camera().l = {0, 0, 2};
  ::testing::internal::CaptureStderr();
  form_.OnTimer();
  const std::string box_errors = ::testing::internal::GetCapturedStderr();
  // More than one box shows that the first failure did not end the frame. The expected text then
  // needs one line for each box, however many the scene raises.
  ASSERT_GT(boxes, 1);
  std::string expected;
  for (int i = 0; i < boxes; ++i) expected += "wireview: message box: no box\n";
  EXPECT_EQ(box_errors, expected);
  EXPECT_EQ(Text(StatusLabel::LabelX), "0");
  // The next tick runs as usual.
  form_.viewer().camera().l = {0, 0, 1};
  form_.SetMessageBox(nullptr);
  form_.OnTimer();
  // The tick whose boxes all failed counts like the normal ones before and after it.
  EXPECT_EQ(form_.ticks(), 3);
}

// --- the picture --------------------------------------------------------------

bool SameOutside(const QImage& a, const QImage& b, const std::vector<QRect>& skip) {
  // Pictures of different sizes are never the same, and ruling them out first keeps the loop's
  // coordinates valid in both.
  if (a.size() != b.size()) return false;
  // Both are brought to one format, so a difference in pixel layout or alpha is not taken for a
  // difference in the picture. The rectangles to skip are in the images' own pixel coordinates.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      bool skipped = false;
      for (const QRect& r : skip) skipped = skipped || r.contains(col, row);
      if (!skipped && x.pixel(col, row) != y.pixel(col, row)) return false;
    }
  }
  return true;
}

TEST_F(Form1Test, TheWindowShowsTheViewersFrameAndKeepsItOnResize) {
  Show();
  RasterSurface reference(556, 452);
  Viewer viewer(reference.canvas, reference.controls);
  viewer.Load();
  // Both viewers take two ticks in step: the first builds the basis and the second prints it in
  // the corner. They have to stay in step, since a frame depends on the ticks before it.
  for (int i = 0; i < 2; ++i) {
    viewer.Tick();
    form_.OnTimer();
  }
  EXPECT_EQ(form_.picture(), reference.canvas.image());
  // What is on screen is that picture, with the controls over it.
  const std::vector<QRect> controls = {form_.picture1()->geometry(), form_.command1()->geometry(),
                                       form_.check_labels()->geometry()};
  EXPECT_TRUE(SameOutside(form_.grab().toImage(), form_.picture(), controls));

  // copy() takes the pixels themselves, so what the window draws later cannot alter the saved
  // picture.
  const QImage before = form_.picture().copy();
  form_.resize(300, 200);
  QCoreApplication::processEvents();
  ASSERT_EQ(form_.size(), QSize(300, 200));
  EXPECT_EQ(form_.canvas().Bounds().width, 300.0F);
  EXPECT_EQ(form_.canvas().Bounds().height, 200.0F);
  // The retained picture is kept until the next frame.
  EXPECT_EQ(form_.picture(), before.copy(0, 0, 300, 200));
  EXPECT_EQ(form_.ticks(), 2);

  // The reference is resized and ticked the same way, so the new frame is checked pixel by pixel
  // at the new size.
  reference.canvas.Resize(300, 200);
  viewer.Tick();
  form_.OnTimer();
  EXPECT_EQ(form_.picture(), reference.canvas.image());
  // The new frame must also differ from the cut old one, which shows that it was drawn for the new
  // size and not merely kept.
  EXPECT_NE(form_.picture(), before.copy(0, 0, 300, 200));
}

// The five lines of camera vectors in the corner stay in view: with a scene
// that draws nothing else, every pixel off the background is that text, and
// none lies under a control, however long the lines are.
TEST(Form1CornerTest, TheControlsNeverCoverTheCornerText) {
  // An empty scene is passed in place of the built-in one, so the vectors are all that is drawn.
  // The null first argument means that no tick statistics are kept.
  Form1 form(nullptr, std::make_unique<Scene>());
  form.timer().stop();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  struct Turn {
    const char* name;
    std::vector<int> keys;
    int ticks;
  };
  // Turned every way at once the vectors have three parts, some negative:
  // the longest lines.
  const Turn turns[] = {
      {"start", {}, 1},
      {"left, down and roll", {key::kLeft, key::kDown, key::kComma}, 23},
      {"right, up and roll", {key::kRight, key::kUp, key::kPeriod}, 61},
  };
  const qreal ratio = form.devicePixelRatioF();
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.name);
    // Each row starts from the same camera, so its tick count alone decides how far the view is
    // turned and no row depends on the one before.
    form.viewer().ResetCamera();
    for (const int code : turn.keys) form.viewer().KeyDown(code);
    for (int i = 0; i < turn.ticks; ++i) form.OnTimer();
    for (const int code : turn.keys) form.viewer().KeyUp(code);
    // The corner lines print the basis of the frame before, so one more tick with the keys up
    // brings the text level with the last turn.
    form.OnTimer();
    const QImage picture = form.picture().convertToFormat(QImage::Format_RGB32);
    const QRgb background = RasterCanvas::Background().rgb();
    QRect text;  // in logical pixels
    int texts = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) == background) continue;
        ++texts;
        // The picture is in device pixels and widget geometry in logical ones, so the position is
        // divided by the ratio: at 1.5, pixel 150 falls at 100. Uniting with the null rectangle it
        // starts from gives the first pixel's own rectangle.
        text |= QRect(static_cast<int>(x / ratio), static_cast<int>(y / ratio), 1, 1);
      }
    }
    // With no text found the rectangle would be empty and intersect nothing, so the checks on the
    // controls would pass without testing anything.
    ASSERT_GT(texts, 100);
    EXPECT_LT(text.bottom(), form.height() / 4);  // only the corner lines are drawn
    for (const QWidget* control :
         {static_cast<QWidget*>(form.picture1()), static_cast<QWidget*>(form.command1()),
          static_cast<QWidget*>(form.check_labels())}) {
      EXPECT_FALSE(control->geometry().intersects(text))
          << control->objectName().toStdString() << " covers the corner text, which spans (" << text.left()
          << ", " << text.top() << ") to (" << text.right() << ", " << text.bottom() << ")";
    }
  }
}

TEST_F(Form1Test, ThePictureIsInDevicePixels) {
  Show();
  form_.OnTimer();
  const qreal ratio = form_.devicePixelRatioF();
  // The factor can be compared only when the environment sets one; otherwise the screen decides
  // the ratio and the checks below just have to agree with it.
  if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
    EXPECT_EQ(ratio, std::atof(factor));
  }
  EXPECT_EQ(form_.picture().devicePixelRatio(), ratio);
  // Only the stored picture grows with the ratio: at 1.5 it is 834 by 678 pixels, while the bounds
  // the viewer draws in stay 556 by 452.
  EXPECT_EQ(form_.picture().size(), (QSizeF(556, 452) * ratio).toSize());
  EXPECT_EQ(form_.canvas().Bounds().width, 556.0F);
  EXPECT_EQ(form_.canvas().Bounds().height, 452.0F);
}

TEST(Form1StatsTest, EveryTickIsTimed) {
  TickStats stats;
  Form1 form(&stats);
  form.timer().stop();
  form.OnTimer();
  form.OnTimer();
  // The button's click goes through the same timed path as the timer's tick, which makes the
  // third.
  QTest::mouseClick(form.command1(), Qt::LeftButton);
  EXPECT_EQ(stats.total(), 3U);
  // rfind with position 0 can match only at the start, so this checks the line's beginning and
  // leaves out the measured times, which differ from run to run.
  EXPECT_EQ(stats.TakeSecondLine().rfind("stats: ticks=3 median_ms=", 0), 0U);
}

}  // namespace
}  // namespace wireview
