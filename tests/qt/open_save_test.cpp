// Opening scene files in the window: Open…, dropping a file, the busy panel,
// Escape, failures, and the drawing style that a new scene keeps, with the
// loading work replaced by one that the test controls; and saving the picture.
#include "app/qt/open_save.hpp"
#include "app/folder_files.hpp"

#include <gtest/gtest.h>

#include "form1_fixture.hpp"
#include "spin.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/headless/headless.hpp"
#include "app/qt/form1.hpp"

namespace wireview {
namespace {

class Form1OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.timer().stop();
    form_.SetMessageBox([this](std::string_view text, int style, std::string_view title) {
      messages_.push_back(std::to_string(style) + " " + std::string(title) + ": " + std::string(text));
    });
    form_.EnableOpening([this](const std::string& path) -> BackgroundLoad::Work {
      requests_.push_back(path);
      return [this, path](const LoadProgress& progress, const std::atomic<bool>& cancelled) {
        while (hold_ && !cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress(0.1);
        SceneReadResult result;
        if (path.find("bad") != std::string::npos) {
          result.error = path + ": not a model";
          return result;
        }
        result.scene = std::make_unique<Scene>();
        result.scene->Objects[7].Name = path;
        return result;
      };
    });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file whose first line is not the native header: an imported model.
  std::string ModelFile(const std::string& name) {
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "v 0 0 0\n";
    return path;
  }
  bool Loaded() const { return !form_.open_save().scene_opener()->Loading(); }
  std::string SlotSeven() { return form_.viewer().world().Objects[7].Name; }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("wireview-open-" + std::to_string(::getpid()));
  Form1 form_;
  std::atomic<bool> hold_{false};
  std::vector<std::string> requests_;
  std::vector<std::string> messages_;
};

TEST_F(Form1OpenTest, OpenLoadsWhileTheSceneTicksOnAndStartsTheCameraAfresh) {
  form_.open_save().SetOpenFileDialog([this] { return ModelFile("bunny.obj"); });
  form_.viewer().KeyDown(87);
  form_.OnTimer();
  ASSERT_NE(form_.viewer().world().camera.CamPos.z, 0.0);

  hold_ = true;
  form_.commands().open_action()->trigger();
  ASSERT_EQ(requests_.size(), 1U);
  EXPECT_FALSE(form_.open_save().scene_opener()->isHidden());
  const long before = form_.ticks();
  form_.OnTimer();  // the current scene goes on while the file loads
  EXPECT_EQ(form_.ticks(), before + 1);
  EXPECT_EQ(form_.viewer().world().Objects[0].Name, "table");

  hold_ = false;
  ASSERT_TRUE(SpinUntil([&] { return Loaded(); }));
  EXPECT_EQ(SlotSeven(), (dir_ / "bunny.obj").string());
  EXPECT_EQ(form_.viewer().world().Objects[0].Name, "");  // the whole table was replaced
  EXPECT_EQ(form_.viewer().world().camera.CamPos.z, 0.0);
  EXPECT_EQ(form_.windowTitle(), "bunny.obj - Form1");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Form1OpenTest, PageDownAndPageUpBrowseTheModelsOfTheFolderRoundAndRound) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  ModelFile("a.obj");
  const std::string b = ModelFile("b.ply");
  ModelFile("c.STL");
  ModelFile("notes.txt");
  std::filesystem::create_directory(dir_ / "folder.obj");
  form_.open_save().OpenFile(b);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == b; }));
  // The place once the folder's listing has come from the background.
  EXPECT_TRUE(SpinUntil([&] { return form_.windowTitle() == "b.ply (2 of 3) - Form1"; }))
      << form_.windowTitle().toStdString();
  struct Step {
    int key;
    const char* file;
    const char* title;
  };
  const Step steps[] = {
      {Qt::Key_PageDown, "c.STL", "c.STL (3 of 3) - Form1"},
      {Qt::Key_PageDown, "a.obj", "a.obj (1 of 3) - Form1"},  // after the last, the first
      {Qt::Key_PageUp, "c.STL", "c.STL (3 of 3) - Form1"},    // and before the first, the last
      {Qt::Key_PageUp, "b.ply", "b.ply (2 of 3) - Form1"},
  };
  for (const Step& step : steps) {
    // Flown away first: the file opens with the start-up camera, as Open… does.
    form_.viewer().KeyDown(87);
    form_.OnTimer();
    form_.viewer().KeyUp(87);
    ASSERT_NE(form_.viewer().world().camera.CamPos.z, 0.0);
    const std::size_t before = requests_.size();
    SendKey(form_.windowHandle(), QEvent::KeyPress, step.key);
    SendKey(form_.windowHandle(), QEvent::KeyRelease, step.key);
    // The press only steps; the file is asked for once presses have settled.
    EXPECT_EQ(requests_.size(), before) << step.file;
    ASSERT_TRUE(SpinUntil([&] { return requests_.size() > before; })) << step.file;
    ASSERT_EQ(requests_.size(), before + 1) << step.file;
    EXPECT_EQ(requests_.back(), (dir_ / step.file).string());
    ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == (dir_ / step.file).string(); }))
        << step.file;
    EXPECT_EQ(form_.windowTitle().toStdString(), step.title);
    EXPECT_EQ(form_.viewer().world().camera.CamPos.z, 0.0) << step.file;
    EXPECT_FALSE(form_.viewer().world().keys.HeldW);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Form1OpenTest, PageDownGoesOnPastAFileThatCannotBeRead) {
  const std::string a = ModelFile("a.obj");
  ModelFile("bad.obj");
  const std::string c = ModelFile("c.obj");
  form_.open_save().OpenFile(a);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == a; }));
  form_.RunCommand(WindowCommand::NextFile);
  ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(SlotSeven(), a);  // the scene on show stays
  EXPECT_EQ(form_.windowTitle(), "a.obj (1 of 3) - Form1");
  form_.RunCommand(WindowCommand::NextFile);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == c; }));
  EXPECT_EQ(form_.windowTitle(), "c.obj (3 of 3) - Form1");
}

// A file's name reaches the title with its control characters as escapes: a
// newline does not break the title, an override does not reorder it.
TEST_F(Form1OpenTest, TheTitleShowsAFileNameWithItsControlsEscaped) {
  const std::string model = ModelFile("a\nb\u202Ejbo.obj");
  form_.open_save().OpenFile(model);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == model; }));
  EXPECT_EQ(form_.windowTitle().toStdString(), "a\\x0Ab\\xE2\\x80\\xAEjbo.obj - Form1");
}

// Presses in quick succession (here all before the event loop runs again)
// step through the folder's listing, and only the file the last one comes
// to is asked for; the folder, left alone, is listed once for them all.
TEST_F(Form1OpenTest, ABurstOfPagesOpensOnlyTheFileItEndsOn) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  for (int i = 0; i < 60; ++i) ModelFile("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".obj");
  std::filesystem::last_write_time(dir_,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const auto file = [&](int i) {
    return (dir_ / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".obj")).string();
  };
  form_.open_save().OpenFile(file(0));
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && form_.windowTitle() == "f00.obj (1 of 60) - Form1"; }))
      << form_.windowTitle().toStdString();
  struct Burst {
    int key;
    int presses;
    int to;
  };
  const Burst bursts[] = {
      {Qt::Key_PageDown, 30, 30},
      {Qt::Key_PageUp, 5, 25},
      {Qt::Key_PageUp, 35, 50},   // round past the first
      {Qt::Key_PageDown, 70, 0},  // round past the last, and on
  };
  for (const Burst& burst : bursts) {
    SCOPED_TRACE(burst.to);
    requests_.clear();
    for (int i = 0; i < burst.presses; ++i) {
      SendKey(form_.windowHandle(), QEvent::KeyPress, burst.key);
      SendKey(form_.windowHandle(), QEvent::KeyRelease, burst.key);
    }
    EXPECT_TRUE(requests_.empty());
    ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == file(burst.to); }));
    EXPECT_EQ(requests_, std::vector<std::string>{file(burst.to)});
    const std::string place = " (" + std::to_string(burst.to + 1) + " of 60) - Form1";
    EXPECT_TRUE(form_.windowTitle().toStdString().ends_with(place)) << form_.windowTitle().toStdString();
  }
  EXPECT_EQ(form_.open_save().folder_browser().listings(), 1);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Form1OpenTest, PagesPressedBeforeTheFolderIsListedAreKeptForIt) {
  const std::string a = ModelFile("a.obj");
  ModelFile("b.obj");
  ModelFile("c.obj");
  const std::string d = ModelFile("d.obj");
  form_.open_save().OpenFile(a);
  // At once: the listing can only be taken by the event loop, which has not
  // run since.
  for (int i = 0; i < 3; ++i) form_.RunCommand(WindowCommand::NextFile);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == d; }));
  EXPECT_EQ(requests_, (std::vector<std::string>{a, d}));
  EXPECT_TRUE(SpinUntil([&] { return form_.windowTitle() == "d.obj (4 of 4) - Form1"; }));
}

// Only the file a burst ends on is read: one that cannot be read gives the
// box of today, titled by the key, and those passed over give none.
TEST_F(Form1OpenTest, ABurstEndingOnAFileThatCannotBeReadSaysSoOnce) {
  const std::string a = ModelFile("a.obj");
  ModelFile("bad1.obj");
  const std::string bad2 = ModelFile("bad2.obj");
  ModelFile("bad3.obj");
  const std::string c = ModelFile("c.obj");
  form_.open_save().OpenFile(a);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && form_.windowTitle() == "a.obj (1 of 5) - Form1"; }));
  requests_.clear();
  form_.RunCommand(WindowCommand::NextFile);
  form_.RunCommand(WindowCommand::NextFile);
  ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_, std::vector<std::string>{"16 Next file: " + bad2 + ": not a model"});
  EXPECT_EQ(requests_, std::vector<std::string>{bad2});
  EXPECT_EQ(SlotSeven(), a);  // the scene on show stays, and its title
  EXPECT_EQ(form_.windowTitle(), "a.obj (1 of 5) - Form1");
  // On from the file that could not be read, past another.
  form_.RunCommand(WindowCommand::NextFile);
  form_.RunCommand(WindowCommand::NextFile);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == c; }));
  EXPECT_EQ(requests_, (std::vector<std::string>{bad2, c}));
  EXPECT_EQ(messages_.size(), 1U);
  EXPECT_EQ(form_.windowTitle(), "c.obj (5 of 5) - Form1");
}

TEST_F(Form1OpenTest, TheBuiltInSceneHasNoFolderToBrowse) {
  form_.RunCommand(WindowCommand::NextFile);
  form_.RunCommand(WindowCommand::PreviousFile);
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(form_.windowTitle(), "Form1");
}

TEST_F(Form1OpenTest, AFileThatCannotBeReadSaysSoAndTheSceneStays) {
  form_.open_save().OpenFile("/models/bad.obj");
  ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_.front(), "16 Open: /models/bad.obj: not a model");
  EXPECT_EQ(form_.viewer().world().Objects[0].Name, "table");
  EXPECT_EQ(form_.windowTitle(), "Form1");
}

// The box of a file that cannot be read is titled by what asked for it.
TEST_F(Form1OpenTest, TheBoxOfAFailedLoadIsTitledByWhatWasDone) {
  const std::string good = ModelFile("a.obj");
  const std::string bad = ModelFile("bad.obj");
  ModelFile("c.obj");
  struct Case {
    const char* title;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"Open",
       [&] {
         form_.open_save().SetOpenFileDialog([&] { return bad; });
         form_.commands().open_action()->trigger();
       }},
      {"Drop",
       [&] {
         QMimeData mime;
         mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(bad))});
         QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
         QCoreApplication::sendEvent(&form_, &enter);
         QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
         QCoreApplication::sendEvent(&form_, &drop);
       }},
      {"Next file", [&] { form_.RunCommand(WindowCommand::NextFile); }},
      {"Previous file", [&] { form_.RunCommand(WindowCommand::PreviousFile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // From a.obj the next file is bad.obj; from c.obj the previous one is.
    const std::string from = std::string(c.title) == "Previous file" ? (dir_ / "c.obj").string() : good;
    form_.open_save().OpenFile(from);
    ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == from; }));
    messages_.clear();
    c.run();
    ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_.front(), "16 " + std::string(c.title) + ": " + bad + ": not a model");
    EXPECT_EQ(SlotSeven(), from);
  }
}

// The open and save dialogs start in the folder of the scene on show, or of
// the file last asked for when none is.
TEST_F(Form1OpenTest, TheDialogsStartInTheFolderOfTheCurrentModel) {
  EXPECT_EQ(form_.open_save().DialogFolder(), "");  // the built-in scene: the dialog's own choice
  const std::string bad = ModelFile("bad.obj");
  form_.open_save().OpenFile(bad);
  ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(form_.open_save().DialogFolder(), dir_.string());

  std::filesystem::create_directories(dir_ / "sub");
  const std::string model = (dir_ / "sub" / "model.obj").string();
  std::ofstream(model) << "v 0 0 0\n";
  form_.open_save().OpenFile(model);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == model; }));
  EXPECT_EQ(form_.open_save().DialogFolder(), (dir_ / "sub").string());

  // A folder that is gone leaves the choice to the dialog again.
  std::filesystem::remove_all(dir_ / "sub");
  EXPECT_EQ(form_.open_save().DialogFolder(), "");
}

TEST_F(Form1OpenTest, EscapeAbandonsTheLoad) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  hold_ = true;
  form_.open_save().OpenFile("/models/big.obj");
  ASSERT_TRUE(form_.open_save().scene_opener()->Loading());
  QTest::keyClick(form_.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(form_.open_save().scene_opener()->Loading());
  EXPECT_TRUE(form_.open_save().scene_opener()->isHidden());
  QTest::qWait(50);
  EXPECT_EQ(form_.viewer().world().Objects[0].Name, "table");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Form1OpenTest, ADroppedFileIsOpened) {
  const std::string path = ModelFile("dropped.stl");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form_, &drop);
  ASSERT_TRUE(SpinUntil([&] { return !requests_.empty() && Loaded(); }));
  EXPECT_EQ(requests_, (std::vector<std::string>{path}));
  EXPECT_EQ(SlotSeven(), path);
}

// The vector picture is drawn once its name is chosen: a scene that finished
// loading while the dialog was open has replaced the frame, and the save
// says so instead of writing another picture than the one asked for.
TEST_F(Form1OpenTest, AnSvgSaveWhoseSceneChangedDuringTheDialogWritesNothing) {
  form_.OnTimer();
  const std::string path = ModelFile("model.obj");
  const std::string svg = (dir_ / "picture.svg").string();
  form_.open_save().SetSaveFileDialog([&] {
    form_.open_save().OpenFile(path);
    EXPECT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == path; }));
    return svg;
  });
  form_.commands().save_picture_action()->trigger();
  ASSERT_EQ(messages_.size(), 1U);
  EXPECT_EQ(messages_[0], "48 Save picture: Cannot save the picture to " + svg +
                              ": the scene changed while the dialog was open; save it again");
  EXPECT_FALSE(std::filesystem::exists(svg));

  // With the scene as it stays, the same save works.
  messages_.clear();
  form_.open_save().SetSaveFileDialog([&] { return svg; });
  form_.OnTimer();
  form_.commands().save_picture_action()->trigger();
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(std::filesystem::exists(svg));
}

TEST_F(Form1OpenTest, TheEdgesAreChosenWithoutReadingTheModelAgainAndANewSceneKeepsThem) {
  const std::string path = ModelFile("bunny.ply");
  form_.open_save().OpenFile(path);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == path; }));
  ASSERT_EQ(requests_.size(), 1U);

  form_.viewer().KeyDown(87);
  form_.OnTimer();
  const double z = form_.viewer().world().camera.CamPos.z;
  form_.commands().edges_action(EdgeMode::Outline)->trigger();
  form_.commands().hidden_action(HiddenMode::Dash)->trigger();
  // At once, with the view as it was and no file read.
  EXPECT_EQ(form_.viewer().drawing_style().edges, EdgeMode::Outline);
  EXPECT_EQ(form_.viewer().drawing_style().hidden, HiddenMode::Dash);
  EXPECT_EQ(form_.viewer().world().camera.CamPos.z, z);
  EXPECT_EQ(requests_.size(), 1U);
  EXPECT_TRUE(Loaded());

  // The next file is drawn the same way, and the menu still says so.
  const std::string other = ModelFile("other.obj");
  form_.open_save().OpenFile(other);
  ASSERT_TRUE(SpinUntil([&] { return Loaded() && SlotSeven() == other; }));
  EXPECT_EQ(form_.viewer().drawing_style().edges, EdgeMode::Outline);
  EXPECT_EQ(form_.viewer().drawing_style().hidden, HiddenMode::Dash);
  EXPECT_TRUE(form_.commands().edges_action(EdgeMode::Outline)->isChecked());
  EXPECT_TRUE(form_.commands().hidden_action(HiddenMode::Dash)->isChecked());
}

}  // namespace
}  // namespace wireview

namespace wireview {
namespace {

// A saved picture is written as every output is: through a symlink the link
// stays and its target gets the picture.
TEST(Form1SaveTest, SavingThroughASymlinkReplacesItsTarget) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wireview-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // This text is not a picture, so the size read back below can come only from a file that was
  // really replaced.
  std::ofstream(dir / "target.png") << "old";
  // A relative target is resolved from the link's own directory, so this points at the file next
  // to it.
  std::filesystem::create_symlink("target.png", dir / "link.png");
  Form1 form;
  form.timer().stop();
  form.OnTimer();
  form.open_save().SetSaveFileDialog([&] { return (dir / "link.png").string(); });
  std::vector<std::string> messages;
  form.SetMessageBox([&](std::string_view text, int, std::string_view) { messages.emplace_back(text); });
  form.open_save().SavePicture();
  EXPECT_TRUE(messages.empty());
  // Writing a new file over the link's name would leave a regular file here and the old text in
  // the target.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  const QImage saved(QString::fromStdString((dir / "target.png").string()));
  EXPECT_EQ(saved.size(), QSize(556, 452));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wireview

namespace wireview {
namespace {

// The state both front ends are brought to: two ticks turning right, a drag
// of (25, -10) pixels, two wheel notches in, the labels off, one more tick.
constexpr char kSavedStateScript[] =
    "keydown 39\ntick\ntick\nkeyup 39\ndrag 10 -20\ndrag 10 10\ndrag 5 0\nwheel 2\nlabels off\ntick\n";

void BringToTheSavedState(Form1& form) {
  QWindow* window = form.windowHandle();
  SendKey(window, QEvent::KeyPress, Qt::Key_Right);
  form.OnTimer();
  form.OnTimer();
  SendKey(window, QEvent::KeyRelease, Qt::Key_Right);
  // The script's drag is the middle button's look-around.
  DragOnThePicture(window, {{300, 300}, {310, 280}, {320, 290}, {325, 290}}, Qt::MiddleButton);
  Wheel(form, 120);
  Wheel(form, 120);
  form.check_labels()->setChecked(false);
  form.OnTimer();
}

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the headless program on the same script and loads the PNG it writes. If the run fails, the
// image is null, which the caller checks; a function that returns a value cannot use ASSERT.
QImage HeadlessPicture(const QTemporaryDir& dir) {
  const std::string script = QFile::encodeName(dir.filePath("state.txt")).toStdString();
  std::ofstream(script, std::ios::binary) << kSavedStateScript;
  HeadlessOptions options;
  options.script = script;
  options.trace = "/dev/null";
  options.png = QFile::encodeName(dir.filePath("headless.png")).toStdString();
  EXPECT_EQ(RunHeadless(options), 0);
  return QImage(dir.filePath("headless.png"));
}

TEST_F(Form1CommandTest, CtrlSSavesThePictureThePngOptionWrites) {
  BringToTheSavedState(form_);
  int dialogs = 0;
  const std::string saved = Path("window.png");
  form_.open_save().SetSaveFileDialog([&] {
    ++dialogs;
    return saved;
  });
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(), true);  // repeat
  SendKey(form_.windowHandle(), QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(keys().HeldS);

  const QImage window(QString::fromStdString(saved));
  const QImage headless = HeadlessPicture(dir_);
  ASSERT_FALSE(window.isNull());
  ASSERT_FALSE(headless.isNull());
  EXPECT_EQ(window.size(), QSize(556, 452));
  EXPECT_EQ(window.convertToFormat(QImage::Format_RGB32), headless.convertToFormat(QImage::Format_RGB32));
  // On a screen of ratio 1 that is the window's own picture.
  if (form_.devicePixelRatioF() == 1.0) {
    EXPECT_EQ(form_.picture().convertToFormat(QImage::Format_RGB32),
              headless.convertToFormat(QImage::Format_RGB32));
  }
}

// A name ending in .svg, in any case, gets the picture as SVG: what --svg
// writes for the same state, byte for byte, labels and all.
TEST_F(Form1CommandTest, ASaveWithAnSvgNameWritesWhatTheSvgOptionWrites) {
  BringToTheSavedState(form_);
  form_.check_labels()->setChecked(true);
  form_.OnTimer();
  const std::string saved = Path("window.Svg");
  form_.open_save().SetSaveFileDialog([&] { return saved; });
  std::vector<std::string> messages;
  form_.SetMessageBox([&](std::string_view text, int, std::string_view) { messages.emplace_back(text); });
  form_.commands().save_picture_action()->trigger();
  EXPECT_TRUE(messages.empty()) << messages.front();

  const std::string script = Path("state.txt");
  std::ofstream(script, std::ios::binary) << kSavedStateScript << "labels on\ntick\n";
  HeadlessOptions options;
  options.script = script;
  options.trace = "/dev/null";
  options.svg = Path("headless.svg");
  ASSERT_EQ(RunHeadless(options), 0);
  const std::string window = ReadWhole(saved);
  EXPECT_EQ(window.rfind("<?xml", 0), 0U);
  EXPECT_NE(window.find("<text "), std::string::npos);
  EXPECT_TRUE(window == ReadWhole(options.svg)) << "the window's SVG differs from the headless one";
}

TEST_F(Form1CommandTest, ASaveThatFailsSaysSoAndACancelledOneWritesNothing) {
  form_.OnTimer();
  std::string reply;
  form_.open_save().SetSaveFileDialog([&] { return reply; });
  std::vector<std::string> messages;
  form_.SetMessageBox([&](std::string_view text, int style, std::string_view title) {
    messages.push_back(std::string(title) + "|" + std::to_string(style) + "|" + std::string(text));
  });
  form_.commands().save_picture_action()->trigger();  // cancelled
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());

  reply = Path("no/such/dir/x.png");
  form_.commands().save_picture_action()->trigger();
  ASSERT_EQ(messages.size(), 1U);
  const std::string expected = "Save picture|48|Cannot save the picture to " + reply + ": ";
  EXPECT_EQ(messages[0].substr(0, expected.size()), expected);
  EXPECT_GT(messages[0].size(), expected.size());
  // An existing picture is kept whole when a save fails, and replaced when it works.
  reply = Path("kept.png");
  form_.commands().save_picture_action()->trigger();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(reply)));
  EXPECT_EQ(QImage(QString::fromStdString(reply)).size(), QSize(556, 452));
}

TEST_F(Form1CommandTest, TheSaveDialogAsksForAPngFile) {
  const QString chosen = dir_.filePath("shot");
  bool inspected = false;
  QTimer::singleShot(0, &form_, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    inspected = true;
    EXPECT_EQ(dialog->windowTitle(), "Save picture");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "png");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"PNG pictures (*.png)", "SVG pictures (*.svg)"}));
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own, which reads the selection
  });
  // A name without a suffix gets ".png".
  EXPECT_EQ(form_.open_save().DefaultSaveFileDialog(), QFile::encodeName(chosen + ".png").toStdString());
  EXPECT_TRUE(inspected);

  QTimer::singleShot(0, &form_, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
  });
  EXPECT_EQ(form_.open_save().DefaultSaveFileDialog(), "");
}

// The open dialog offers the very files a folder is browsed by: every
// extension of the one list, and all files besides.
TEST_F(Form1CommandTest, TheOpenDialogOffersEveryModelFileTheFolderIsBrowsedBy) {
  bool inspected = false;
  QTimer::singleShot(0, &form_, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    inspected = true;
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[1], "All files (*)");
    const QString models = filters[0];
    ASSERT_TRUE(models.startsWith("Scenes and models (*.wvs ")) << models.toStdString();
    QStringList patterns = models.mid(models.indexOf('(') + 1).chopped(1).split(' ');
    EXPECT_EQ(patterns.size(), static_cast<qsizetype>(ModelFileExtensions().size()));
    for (const std::string_view extension : ModelFileExtensions()) {
      const QString pattern =
          "*." + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
      EXPECT_TRUE(patterns.contains(pattern)) << pattern.toStdString();
      EXPECT_TRUE(IsModelFileName(("model." + pattern.mid(2)).toStdString()));
    }
    dialog->reject();
  });
  EXPECT_EQ(form_.open_save().DefaultOpenFileDialog(), "");
  EXPECT_TRUE(inspected);
}

TEST_F(Form1CommandTest, TicksPauseWhileTheSaveDialogIsOpen) {
  form_.timer().start();
  long ticks_in_dialog = -1;
  form_.open_save().SetSaveFileDialog([&] {
    const long ticks = form_.ticks();
    int expiries = 0;
    const auto counting = QObject::connect(&form_.timer(), &QTimer::timeout, [&] { ++expiries; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return expiries >= 3; }, 5000));
    QObject::disconnect(counting);
    ticks_in_dialog = form_.ticks() - ticks;
    return std::string();
  });
  form_.commands().save_picture_action()->trigger();
  EXPECT_EQ(ticks_in_dialog, 0);
}

}  // namespace
}  // namespace wireview
