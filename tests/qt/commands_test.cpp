// The window's commands: the context menu, Ctrl+O, the drawing style's
// choices and Reset camera.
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

// The texts of a menu's entries, separators left out.
std::vector<QString> Entries(const QMenu* menu) {
  // QMenu::actions() gives the actions in the order they are shown, so comparing this vector
  // checks the order of the entries as well as their texts.
  std::vector<QString> entries;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) entries.push_back(action->text());
  }
  return entries;
}

TEST_F(Form1CommandTest, TheContextMenuOffersOpenSaveTheDrawingStyleAndReset) {
  QMenu* menu = form_.commands().context_menu();
  EXPECT_EQ(Entries(menu), (std::vector<QString>{"Open…", "Save picture…", "Edges", "Hidden lines",
                                                 "Proportions", "View", "Reset camera"}));
  // Qt shows what follows a tab in an action's text in the menu's shortcut column. The key is thus
  // part of text() and is compared together with the name, as in "Back\tCtrl+1".
  EXPECT_EQ(Entries(form_.commands().view_menu()),
            (std::vector<QString>{"Front\t1", "Back\tCtrl+1", "Right\t3", "Left\tCtrl+3", "Top\t7",
                                  "Bottom\tCtrl+7", "Isometric\t5"}));
  EXPECT_EQ(Entries(form_.commands().edges_menu()), (std::vector<QString>{"All", "Feature", "Outline"}));
  EXPECT_EQ(Entries(form_.commands().hidden_menu()), (std::vector<QString>{"Show", "Remove", "Dash"}));
  EXPECT_EQ(form_.commands().open_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(form_.commands().save_picture_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  // Open… waits for a handler.
  EXPECT_FALSE(form_.commands().open_action()->isEnabled());

  // The event carries both the position in the window and the one on the screen. sendEvent returns
  // with the menu still visible, so it must open without a blocking event loop; hiding it
  // afterwards keeps the popup from holding the input once the test is done.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 300), form_.mapToGlobal(QPoint(300, 300)));
  QCoreApplication::sendEvent(&form_, &event);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

TEST_F(Form1CommandTest, CtrlOAndOpenRunTheOpenHandler) {
  int opened = 0;
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);  // no handler yet
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(keys().HeldW);
  // Setting a handler is what enables the action, and setting nullptr disables it again. The
  // shortcut fires on the press alone, so the pair of events below brings the count to 1, and
  // trigger(), which needs no key, brings it to 2.
  form_.commands().SetOpenHandler([&opened] { ++opened; });
  EXPECT_TRUE(form_.commands().open_action()->isEnabled());
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
  SendKey(form_.windowHandle(), QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(opened, 1);
  form_.commands().open_action()->trigger();
  EXPECT_EQ(opened, 2);
  form_.commands().SetOpenHandler(nullptr);
  EXPECT_FALSE(form_.commands().open_action()->isEnabled());
}

TEST_F(Form1CommandTest, TheStyleItemsAreRadioItemsThatSetTheStyleAtOnce) {
  Commands& commands = form_.commands();
  // The start: every edge, nothing hidden, one item of each checked.
  const auto checked = [](const QMenu* menu) {
    // Returns every checked text rather than the first, so two items checked at once, or none,
    // fail the comparison with a single name. Each call also checks that all the items can be
    // chosen.
    std::vector<QString> on;
    for (QAction* action : menu->actions()) {
      EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
      EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
      if (action->isChecked()) on.push_back(action->text());
    }
    return on;
  };
  EXPECT_EQ(checked(commands.edges_menu()), (std::vector<QString>{"All"}));
  EXPECT_EQ(checked(commands.hidden_menu()), (std::vector<QString>{"Show"}));

  // Each row holds the whole state expected after its item is triggered, both menus included, so
  // an item that disturbs the other menu's choice is caught. The rows run in order on one window:
  // "Show" in the first row is the start's value, and "Outline" in the second is left from the
  // first.
  struct Step {
    QAction* item;
    EdgeMode edges;
    HiddenMode hidden;
    const char* edges_item;
    const char* hidden_item;
  };
  const Step steps[] = {
      {commands.edges_action(EdgeMode::Outline), EdgeMode::Outline, HiddenMode::Show, "Outline", "Show"},
      {commands.hidden_action(HiddenMode::Remove), EdgeMode::Outline, HiddenMode::Remove, "Outline",
       "Remove"},
      {commands.edges_action(EdgeMode::Feature), EdgeMode::Feature, HiddenMode::Remove, "Feature", "Remove"},
      {commands.hidden_action(HiddenMode::Dash), EdgeMode::Feature, HiddenMode::Dash, "Feature", "Dash"},
      // Choosing the item already checked keeps it so.
      {commands.hidden_action(HiddenMode::Dash), EdgeMode::Feature, HiddenMode::Dash, "Feature", "Dash"},
      {commands.edges_action(EdgeMode::All), EdgeMode::All, HiddenMode::Dash, "All", "Dash"},
  };
  form_.OnTimer();
  for (const Step& step : steps) {
    // The count is taken anew for each row. A window at rest draws nothing, so the one extra frame
    // has to come from the trigger; that holds for the second Dash too, which leaves the style as
    // it was and is still expected to draw.
    const long frames = form_.frames();
    step.item->trigger();
    const DrawingStyle& style = form_.viewer().drawing_style();
    EXPECT_EQ(style.edges, step.edges) << step.edges_item << " " << step.hidden_item;
    EXPECT_EQ(style.hidden, step.hidden) << step.edges_item << " " << step.hidden_item;
    EXPECT_EQ(style.crease_degrees, 30.0);
    EXPECT_EQ(checked(commands.edges_menu()), (std::vector<QString>{step.edges_item}));
    EXPECT_EQ(checked(commands.hidden_menu()), (std::vector<QString>{step.hidden_item}));
    // The next tick draws a frame in the new style, even at rest.
    form_.OnTimer();
    EXPECT_EQ(form_.frames(), frames + 1) << step.edges_item << " " << step.hidden_item;
  }

  // A style set from outside (the command line's) is checked in the menu.
  form_.SetDrawingStyle({.edges = EdgeMode::Outline, .hidden = HiddenMode::Remove, .crease_degrees = 15.0});
  EXPECT_EQ(checked(commands.edges_menu()), (std::vector<QString>{"Outline"}));
  EXPECT_EQ(checked(commands.hidden_menu()), (std::vector<QString>{"Remove"}));
  // The style now has a crease of 15 degrees instead of the starting 30, so an item that rebuilt
  // the style from its defaults, rather than changing its one field, would show here.
  commands.hidden_action(HiddenMode::Show)->trigger();
  EXPECT_EQ(form_.viewer().drawing_style().crease_degrees, 15.0);  // only the mode chosen changes
  EXPECT_EQ(form_.viewer().drawing_style().edges, EdgeMode::Outline);
}

// The proportions are the scene's own until one is chosen; the choice holds
// for the scenes that come after, and is drawn at the next tick.
TEST_F(Form1CommandTest, TheProportionsItemsChooseTheAspect) {
  Commands& commands = form_.commands();
  EXPECT_TRUE(commands.aspect_action(Aspect::Fill)->isChecked());  // the built-in scene's
  form_.OnTimer();
  const long frames = form_.frames();
  commands.aspect_action(Aspect::True)->trigger();
  // The choice has to agree in three places: the aspect the viewer reports, the one kept in its
  // drawing style, and the menu's check mark.
  EXPECT_EQ(form_.viewer().aspect(), Aspect::True);
  EXPECT_EQ(form_.viewer().drawing_style().aspect, Aspect::True);
  EXPECT_TRUE(commands.aspect_action(Aspect::True)->isChecked());
  form_.OnTimer();
  EXPECT_EQ(form_.frames(), frames + 1);
  // Loading builds the scene again, whose own proportions are Fill, so True after it can only be
  // the choice carried over.
  form_.viewer().Load();
  EXPECT_EQ(form_.viewer().aspect(), Aspect::True);
  commands.aspect_action(Aspect::Fill)->trigger();
  EXPECT_EQ(form_.viewer().aspect(), Aspect::Fill);
  EXPECT_FALSE(commands.aspect_action(Aspect::True)->isChecked());
}

TEST_F(Form1CommandTest, ResetCameraStartsTheCameraAfresh) {
  // Everything the reset must restore is changed first: W moves the position, Right turns the look
  // vector, and one wheel notch takes the field of view from 90 to 90 * 0.9 = 81.
  Press(Qt::Key_W);
  Press(Qt::Key_Right);
  form_.OnTimer();
  Release(Qt::Key_W);
  Release(Qt::Key_Right);
  QWheelEvent wheel(QPointF(300, 300), form_.mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&form_, &wheel);
  ASSERT_EQ(Text(StatusLabel::LabelFOV), "81");
  // No tick follows the trigger, so the label's "90" has to be written by the reset itself and not
  // by the next frame.
  form_.commands().reset_camera_action()->trigger();
  EXPECT_EQ(Text(StatusLabel::LabelFOV), "90");
  EXPECT_EQ(camera().CamPos, (Vector{0, 0, 0}));
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_EQ(camera().Fov, 90.0F);
}

}  // namespace
}  // namespace wireview
