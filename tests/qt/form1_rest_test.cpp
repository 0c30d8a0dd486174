// A window at rest draws nothing: a tick whose frame would be the one on
// show leaves the picture and the screen alone, and the picture is still the
// one the headless mode draws for the same events, every tick drawn.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/headless.hpp"
#include "app/qt/form1.hpp"
#include "form1_fixture.hpp"

namespace wireview {
namespace {

// Counts the paint events the window gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
  ~PaintCounter() override { widget_.removeEventFilter(this); }
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;

 private:
  QWidget& widget_;
};

class Form1RestTest : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    ASSERT_TRUE(dir_.isValid());
    Show();
    QCoreApplication::processEvents();
  }

  // One tick of Timer1, with the repaint it asks for.
  void Tick() {
    form_.OnTimer();
    QCoreApplication::processEvents();
  }

  // The headless picture of `script`, every tick of it drawn.
  QImage Headless(const std::string& script) {
    const std::string path = QFile::encodeName(dir_.filePath("script.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << script;
    HeadlessOptions options;
    options.script = path;
    options.trace = "/dev/null";
    options.png = QFile::encodeName(dir_.filePath("headless.png")).toStdString();
    EXPECT_EQ(RunHeadless(options), 0);
    return QImage(dir_.filePath("headless.png")).convertToFormat(QImage::Format_RGB32);
  }

  QImage Picture() { return form_.picture().convertToFormat(QImage::Format_RGB32); }

  QTemporaryDir dir_;
};

TEST_F(Form1RestTest, AStillWindowDrawsNothingUntilAKeyIsPressed) {
  PaintCounter counter(form_);
  // The first frame builds the basis and the second shows it in its corner
  // lines; from then on nothing the frame reads changes.
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(form_.ticks(), 20);
  EXPECT_EQ(form_.frames(), 2);
  counter.paints = 0;
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(form_.frames(), 2);
  EXPECT_EQ(counter.paints, 0) << "a tick that drew nothing repainted the window";
  EXPECT_EQ(Text(StatusLabel::LabelZ), "0");

  // W for one tick: the camera moves, and the frame is drawn and shown.
  Press(Qt::Key_W);
  Tick();
  Release(Qt::Key_W);
  EXPECT_EQ(form_.frames(), 3);
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(Text(StatusLabel::LabelZ), "0.1");
  // The key made the basis stale: the next frame rebuilds it first.
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(form_.frames(), 4);

  const QImage headless = Headless("tick 40\nkeydown 87\ntick\nkeyup 87\ntick 10\n");
  ASSERT_FALSE(headless.isNull());
  if (form_.devicePixelRatioF() == 1.0) {
    EXPECT_EQ(Picture(), headless);
  }
  // What is on screen, and what Ctrl+S saves, come from the last frame drawn.
  EXPECT_EQ(form_.open_save().PictureToSave().convertToFormat(QImage::Format_RGB32), headless);
  if (form_.devicePixelRatioF() == 1.0) {
    // Below the controls, the screen shows the picture.
    const int below = std::max({form_.picture1()->geometry().bottom(), form_.command1()->geometry().bottom(),
                                form_.check_labels()->geometry().bottom()}) +
                      1;
    ASSERT_LT(below, 452 / 2);
    EXPECT_EQ(form_.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, below, 556, 452 - below),
              Picture().copy(0, below, 556, 452 - below));
  }
}

TEST_F(Form1RestTest, APictureResizedAndBackIsDrawnAgain) {
  for (int i = 0; i < 3; ++i) Tick();
  ASSERT_EQ(form_.frames(), 2);
  const QImage still = Picture();
  // Smaller and back to the old size: the drawing area's bounds are what
  // they were, but the picture kept is cut.
  form_.resize(300, 200);
  QCoreApplication::processEvents();
  form_.resize(556, 452);
  QCoreApplication::processEvents();
  ASSERT_NE(Picture(), still);
  Tick();
  EXPECT_EQ(form_.frames(), 3);
  EXPECT_EQ(Picture(), still);
  Tick();
  EXPECT_EQ(form_.frames(), 3);
}

// Each of the window's inputs makes the next tick draw, and the window comes
// to rest again after it.
TEST_F(Form1RestTest, EachInputOfTheWindowMakesTheNextTickDraw) {
  struct Input {
    const char* what;
    std::function<void()> give;
  };
  const Input inputs[] = {
      {"a key held", [this] { Press(Qt::Key_Left); }},
      {"a drag on the picture",
       [this] {
         DragOnThePicture(form_.windowHandle(), {{300, 300}, {305, 300}});
       }},
      {"a wheel notch", [this] { Wheel(form_, 120); }},
      {"CheckLabels", [this] { QTest::mouseClick(form_.check_labels(), Qt::LeftButton); }},
      {"a typed value",
       [this] {
         form_.SetInputBox([](std::string_view, std::string_view) { return std::string("0.5"); });
         ClickLabel(StatusLabel::LabelX);
       }},
      {"Reset camera", [this] { form_.commands().reset_camera_action()->trigger(); }},
      {"a resize", [this] { form_.resize(500, 400); }},
      {"a scene loaded", [this] { form_.viewer().Load(); }},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    for (int i = 0; i < 3; ++i) Tick();
    const long frames = form_.frames();
    Tick();
    ASSERT_EQ(form_.frames(), frames) << "not at rest before the input";
    input.give();
    QCoreApplication::processEvents();
    Tick();
    EXPECT_EQ(form_.frames(), frames + 1);
    Release(Qt::Key_Left);
  }
}

}  // namespace
}  // namespace wireview
