// The window's own commands: orbiting with the mouse, and the keys that are
// the window's (Home, Ctrl+Q and Ctrl+W, F1, I, H, Escape over the help panel);
// PageDown and PageUp are open_save_test.cpp's.
#include <gtest/gtest.h>

#include <tuple>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/recording_surface.hpp"
#include "app/qt/commands.hpp"
#include "app/qt/form1.hpp"
#include "app/qt/key_map.hpp"
#include "app/window_commands.hpp"
#include "camera/key_codes.hpp"
#include "form1_fixture.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

// A viewer with no window, to tell what the window's viewer should have done.
struct Reference {
  Reference() { viewer.Load(); }
  testing::RecordingSurface surface{556, 452};
  Viewer viewer{surface, surface};
};

// The left button orbits, alone or with Ctrl; the middle button, and the left
// with Shift, look around from where the camera stands.
TEST_F(Form1Test, TheLeftButtonOrbitsAndTheMiddleButtonLooksAround) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    bool orbits;
  };
  const Case cases[] = {
      {"the left button", Qt::LeftButton, Qt::NoModifier, true},
      {"Ctrl and the left button", Qt::LeftButton, Qt::ControlModifier, true},
      {"the middle button", Qt::MiddleButton, Qt::NoModifier, false},
      {"Shift and the left button", Qt::LeftButton, Qt::ShiftModifier, false},
  };
  Show();
  for (const Case& c : cases) {
    form_.viewer().ResetCamera();
    form_.OnTimer();
    DragOnThePicture(form_.windowHandle(), {{300, 300}, {310, 280}, {340, 290}}, c.button, c.modifiers);
    EXPECT_EQ(camera().l, (Vector{0, 0, 1})) << c.name;  // nothing turns until the tick
    form_.OnTimer();

    Reference reference;
    reference.viewer.Tick();
    if (c.orbits) {
      reference.viewer.Orbit(10, -20);
      reference.viewer.Orbit(30, 10);
    } else {
      reference.viewer.Drag(10, -20);
      reference.viewer.Drag(30, 10);
    }
    reference.viewer.Tick();
    EXPECT_EQ(camera().CamPos, reference.viewer.world().camera.CamPos) << c.name;
    EXPECT_EQ(camera().l, reference.viewer.world().camera.l) << c.name;
    EXPECT_NE(camera().l, (Vector{0, 0, 1})) << c.name;
    // An orbit moves the camera round the centre; a look turns it in place.
    EXPECT_EQ(camera().CamPos != (Vector{0, 0, 0}), c.orbits) << c.name;
  }
}

// The help panel laid out as its label lays it out: in every row the second
// column starts a gap of about a character after the first column's text
// ends, and at one place all the way down.
TEST_F(Form1Test, TheHelpPanelsColumnsDoNotRunTogether) {
  QTextDocument document;
  document.setDefaultFont(form_.help_panel()->font());
  document.setHtml(form_.help_panel()->text());
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const double gap = QFontMetricsF(form_.help_panel()->font()).averageCharWidth();
  // Where a cell's text starts and ends across, in the document.
  const auto extent = [&](const QTextTableCell& cell) {
    const QTextBlock block = cell.firstCursorPosition().block();
    const QRectF box = layout->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    return std::pair{box.left() + line.x(), box.left() + line.x() + line.naturalTextWidth()};
  };
  std::vector<QTextTable*> tables;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
  }
  ASSERT_EQ(tables.size(), 1U);
  const QTextTable& table = *tables.front();
  ASSERT_EQ(table.columns(), 2);
  std::optional<double> second_column;
  int rows = 0;
  for (int r = 0; r < table.rows(); ++r) {
    const QTextTableCell what = table.cellAt(r, 0);
    if (what.columnSpan() == 2) continue;  // a section's title
    ++rows;
    const auto [what_left, what_right] = extent(what);
    const auto [does_left, does_right] = extent(table.cellAt(r, 1));
    const QString row = what.firstCursorPosition().block().text();
    EXPECT_GE(does_left - what_right, gap) << row.toStdString();
    if (!second_column) second_column = does_left;
    EXPECT_EQ(does_left, *second_column) << row.toStdString();
    EXPECT_LT(what_left, what_right) << row.toStdString();
  }
  EXPECT_GT(rows, 15);
}

// The panel's text is made from the window's table: it is the text the
// panel had when its lines were written out in the window itself, byte for
// byte (the file is that text as the window showed it).
TEST_F(Form1Test, TheHelpPanelsTextIsTheTablesLines) {
  QFile golden(QStringLiteral(HELP_PANEL_HTML));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(form_.help_panel()->text().toUtf8(), golden.readAll());
}

// Every key of the table is one the window can be given: a Qt key whose code
// is the key's, so that the routing sees it as the table names it; and the
// keys of the toolkit's rows are exactly the shortcuts of the window's
// actions, with their modifiers.
TEST_F(Form1Test, TheTablesKeysAreTheWindowsKeysAndShortcuts) {
  std::set<QKeySequence> table_shortcuts;
  for (const CommandRow& row : WindowCommandRows()) {
    for (const CommandKey& key : row.used_keys()) {
      const int qt_key = QtKeyOf(key.code);
      EXPECT_NE(qt_key, 0) << KeyText(key);
      EXPECT_EQ(ViewerKeyCode(qt_key), key.code) << KeyText(key);
      if (row.taker != KeyTaker::Shortcut) continue;
      ASSERT_NE(key.modifiers, KeyModifiers::CtrlOrNot) << KeyText(key);
      const Qt::KeyboardModifiers modifiers =
          key.modifiers == KeyModifiers::Ctrl ? Qt::ControlModifier : Qt::NoModifier;
      table_shortcuts.insert(QKeySequence(QKeyCombination(modifiers, Qt::Key(qt_key))));
    }
  }
  std::set<QKeySequence> window_shortcuts;
  for (const QAction* action : form_.actions()) {
    if (!action->shortcut().isEmpty()) window_shortcuts.insert(action->shortcut());
  }
  EXPECT_EQ(window_shortcuts, table_shortcuts);
  EXPECT_EQ(table_shortcuts.size(), 2u);
  EXPECT_TRUE(table_shortcuts.count(QKeySequence(Qt::CTRL | Qt::Key_O)));
}

// The commands the toolkit or Escape's press run, run by name: the actions'
// own runs (Open… only once it has a handler), and the panel hidden as Escape
// hides it.
TEST_F(Form1Test, TheToolkitsCommandsRunByNameAsTheirKeysRunThem) {
  Show();
  int opened = 0;
  form_.RunCommand(WindowCommand::OpenScene);  // no handler yet
  EXPECT_EQ(opened, 0);
  form_.commands().SetOpenHandler([&opened] { ++opened; });
  form_.RunCommand(WindowCommand::OpenScene);
  EXPECT_EQ(opened, 1);
  int asked = 0;
  form_.open_save().SetSaveFileDialog([&asked] {
    ++asked;
    return std::string();  // cancelled
  });
  form_.RunCommand(WindowCommand::SavePicture);
  EXPECT_EQ(asked, 1);
  form_.RunCommand(WindowCommand::Help);
  ASSERT_TRUE(form_.help_panel()->isVisible());
  form_.RunCommand(WindowCommand::CancelLoad);
  EXPECT_FALSE(form_.help_panel()->isVisible());
  form_.commands().SetOpenHandler(nullptr);
}

// The Qt key of a code, for the codes that have more than one Qt key or none.
TEST(QtKeyOfTest, IsTheKeysOwnQtKey) {
  const std::pair<int, int> cases[] = {{key::kEnter, Qt::Key_Return},
                                       {key::kTab, Qt::Key_Tab},
                                       {key::kComma, Qt::Key_Comma},
                                       {key::kPeriod, Qt::Key_Period},
                                       {key::kA, Qt::Key_A},
                                       {key::kDigit0 + 7, Qt::Key_7},
                                       {key::kF1 + 11, Qt::Key_F12},
                                       {key::kPageDown, Qt::Key_PageDown},
                                       {key::kEscape, Qt::Key_Escape},
                                       {0, 0},
                                       {key::kComma + 1, 0}};
  for (const auto& [code, qt_key] : cases) EXPECT_EQ(QtKeyOf(code), qt_key) << code;
}

TEST_F(Form1Test, HomeFitsTheSceneIntoView) {
  Show();
  Press(Qt::Key_S);
  for (int i = 0; i < 50; ++i) form_.OnTimer();
  Release(Qt::Key_S);
  Press(Qt::Key_Home);
  Release(Qt::Key_Home);

  Reference reference;
  reference.viewer.KeyDown(key::kS);
  for (int i = 0; i < 50; ++i) reference.viewer.Tick();
  reference.viewer.KeyUp(key::kS);
  reference.viewer.Fit();
  EXPECT_EQ(camera().CamPos, reference.viewer.world().camera.CamPos);
  EXPECT_NE(camera().CamPos.z, -5.0);
  // The next tick draws the fitted view.
  const long frames = form_.frames();
  form_.OnTimer();
  EXPECT_EQ(form_.frames(), frames + 1);
}

// The digits 1, 3, 7 (Ctrl for the opposite side) and 5 show the standard
// views, as the viewer's SetView puts them; the viewer never gets the keys.
TEST_F(Form1Test, TheDigitsShowTheStandardViews) {
  Show();
  const std::tuple<int, Qt::KeyboardModifiers, StandardView> keys_views[] = {
      {Qt::Key_1, Qt::NoModifier, StandardView::Front},
      {Qt::Key_1, Qt::ControlModifier, StandardView::Back},
      {Qt::Key_3, Qt::NoModifier, StandardView::Right},
      {Qt::Key_3, Qt::ControlModifier, StandardView::Left},
      {Qt::Key_7, Qt::NoModifier, StandardView::Top},
      {Qt::Key_7, Qt::ControlModifier, StandardView::Bottom},
      {Qt::Key_5, Qt::NoModifier, StandardView::Iso},
  };
  for (const auto& [key, modifiers, view] : keys_views) {
    Press(Qt::Key_D);
    form_.OnTimer();
    Release(Qt::Key_D);
    Press(key, modifiers);
    Release(key, modifiers);
    Reference reference;
    reference.viewer.camera() = camera();
    reference.viewer.SetView(view);
    EXPECT_EQ(camera().CamPos, reference.viewer.world().camera.CamPos) << static_cast<int>(view);
    EXPECT_EQ(camera().l, ViewDirection(view)) << static_cast<int>(view);
    const long frames = form_.frames();
    form_.OnTimer();
    EXPECT_EQ(form_.frames(), frames + 1);
  }
}

TEST_F(Form1Test, CtrlQAndCtrlWCloseTheWindow) {
  for (const int key : {int{Qt::Key_Q}, int{Qt::Key_W}}) {
    Show();
    ASSERT_TRUE(form_.isVisible());
    Press(key, Qt::ControlModifier);
    EXPECT_FALSE(form_.isVisible()) << key;
    EXPECT_FALSE(keys().HeldW);
    Release(key, Qt::ControlModifier);
  }
}

TEST_F(Form1Test, F1ShowsTheHelpPanelAndF1OrEscapeHidesIt) {
  Show();
  form_.OnTimer();
  form_.OnTimer();
  const QImage before = form_.picture().copy();
  const long frames = form_.frames();
  EXPECT_FALSE(form_.help_panel()->isVisible());
  Press(Qt::Key_F1);
  Release(Qt::Key_F1);
  ASSERT_TRUE(form_.help_panel()->isVisible());
  EXPECT_TRUE(form_.help_panel()->text().contains(QStringLiteral("PageDown")));
  EXPECT_TRUE(form_.help_panel()->text().contains(QStringLiteral("orbit")));
  EXPECT_TRUE(form_.help_panel()->text().contains(QStringLiteral("hidden lines: shown, removed, dashed")));
  // Over the picture, not in it: no frame is drawn for it, and the picture
  // (which Ctrl+S saves) is what it was.
  form_.OnTimer();
  EXPECT_EQ(form_.frames(), frames);
  EXPECT_EQ(form_.picture(), before);
  EXPECT_EQ(form_.open_save().PictureToSave(), before);
  Press(Qt::Key_F1);
  EXPECT_FALSE(form_.help_panel()->isVisible());
  Press(Qt::Key_F1);
  Press(Qt::Key_Escape);
  EXPECT_FALSE(form_.help_panel()->isVisible());
  // A held F1 repeats nothing.
  Press(Qt::Key_F1);
  Press(Qt::Key_F1, Qt::NoModifier, true);
  EXPECT_TRUE(form_.help_panel()->isVisible());
}

TEST_F(Form1Test, ITogglesTheInfoLine) {
  Show();
  EXPECT_FALSE(form_.info_line()->isVisible());
  Press(Qt::Key_I);
  Release(Qt::Key_I);
  ASSERT_TRUE(form_.info_line()->isVisible());
  EXPECT_EQ(
      form_.info_line()->text().toStdString(),
      "built-in scene \u00b7 78 points on screen \u00b7 131 edges \u00b7 3 objects \u00b7 hidden lines shown "
      "\u00b7 all edges");
  Press(Qt::Key_I);
  EXPECT_FALSE(form_.info_line()->isVisible());
}

TEST_F(Form1Test, HCyclesTheHiddenLinesAndNeverReachesTheViewer) {
  Show();
  form_.SetDrawingStyle({.edges = EdgeMode::Outline});
  Press(Qt::Key_I);
  Release(Qt::Key_I);
  const char* const after[] = {"hidden lines removed", "hidden lines dashed", "hidden lines shown",
                               "hidden lines removed"};
  const HiddenMode modes[] = {HiddenMode::Remove, HiddenMode::Dash, HiddenMode::Show, HiddenMode::Remove};
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    form_.OnTimer();
    const long frames = form_.frames();
    Press(Qt::Key_H);
    // A held H repeats nothing.
    Press(Qt::Key_H, Qt::NoModifier, true);
    Release(Qt::Key_H);
    EXPECT_EQ(form_.viewer().drawing_style().hidden, modes[i]) << i;
    EXPECT_EQ(form_.viewer().drawing_style().edges, EdgeMode::Outline) << i;
    EXPECT_TRUE(form_.commands().hidden_action(modes[i])->isChecked()) << i;
    // The info line that is shown says so at once.
    EXPECT_EQ(form_.info_line()->text().toStdString(),
              "built-in scene \u00b7 78 points on screen \u00b7 131 edges \u00b7 3 objects \u00b7 " +
                  std::string(after[i]) + " \u00b7 outline")
        << i;
    // The next tick draws in the new style.
    form_.OnTimer();
    EXPECT_EQ(form_.frames(), frames + 1) << i;
  }
  // H is the window's: the viewer saw no key, and the built-in scene, which
  // has no faces, draws as before in every mode.
  Reference reference;
  reference.viewer.Tick();
  reference.viewer.Tick();
  EXPECT_EQ(camera().CamPos, reference.viewer.world().camera.CamPos);
  // With Ctrl it is no command.
  Press(Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(form_.viewer().drawing_style().hidden, HiddenMode::Remove);
}

}  // namespace
}  // namespace wireview
