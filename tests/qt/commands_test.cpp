// The window's commands: the context menu, Ctrl+O and Reset camera.
#include "app/qt/commands.hpp"

#include <gtest/gtest.h>

#include "form1_fixture.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWheelEvent>
#include <vector>

namespace wireview {
namespace {

TEST_F(Form1CommandTest, TheContextMenuOffersOpenSaveFeatureEdgesAndReset) {
  QMenu* menu = form.commands().context_menu();
  std::vector<QString> entries;
  for (QAction* action : menu->actions()) {
    // Separators carry no entry text, so they are skipped and the list below fixes the wording and
    // order of the real entries only.
    if (!action->isSeparator()) entries.push_back(action->text());
  }
  EXPECT_EQ(entries, (std::vector<QString>{"Open…", "Save picture…", "Feature edges only", "Reset camera"}));
  EXPECT_EQ(form.commands().open_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(form.commands().save_picture_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  // Open… waits for a handler.
  EXPECT_FALSE(form.commands().open_action()->isEnabled());

  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 300), form.mapToGlobal(QPoint(300, 300)));
  QCoreApplication::sendEvent(&form, &event);
  // The menu has to be open as soon as sendEvent returns; a handler that blocked until the menu
  // closed would never let the test get here.
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

TEST_F(Form1CommandTest, CtrlOAndOpenRunTheOpenHandler) {
  int opened = 0;
  SendKey(form.windowHandle(), QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);  // no handler yet
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(keys().HeldW);
  // Setting a handler is also what enables the action, and passing nullptr below disables it
  // again.
  form.commands().SetOpenHandler([&opened] { ++opened; });
  EXPECT_TRUE(form.commands().open_action()->isEnabled());
  SendKey(form.windowHandle(), QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
  SendKey(form.windowHandle(), QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier);
  // The press and release together run the handler once; triggering the action directly then takes
  // the same route.
  EXPECT_EQ(opened, 1);
  form.commands().open_action()->trigger();
  EXPECT_EQ(opened, 2);
  form.commands().SetOpenHandler(nullptr);
  EXPECT_FALSE(form.commands().open_action()->isEnabled());
}

TEST_F(Form1CommandTest, ResetCameraStartsTheCameraAfresh) {
  Press(Qt::Key_W);
  Press(Qt::Key_Right);
  // One tick with both keys held gives the reset something to undo.
  form.OnTimer();
  Release(Qt::Key_W);
  Release(Qt::Key_Right);
  QWheelEvent wheel(QPointF(300, 300), form.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&form, &wheel);
  // One wheel notch takes the field of view from 90 to 81. Without this check the 90 expected
  // below could simply be the start value.
  ASSERT_EQ(Text(StatusLabel::LabelFOV), "81");
  form.commands().reset_camera_action()->trigger();
  // No tick runs between the reset and this check, so the command itself must refresh the label.
  EXPECT_EQ(Text(StatusLabel::LabelFOV), "90");
  EXPECT_EQ(camera().CamPos, (Vector{0, 0, 0}));
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_EQ(camera().Fov, 90.0F);
}

}  // namespace
}  // namespace wireview
