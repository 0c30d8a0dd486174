// The window as the command line starts it: shown at once, with the file it
// was given loading behind the built-in scene, and a file that cannot be
// opened said in a box of a window that stays open. The files are read as
// the program reads them, by the import child (this test program doubles as
// it).
#include "app/qt/window_main.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/qt/form1.hpp"
#include "app/qt/scene_opener.hpp"
#include "form1_fixture.hpp"
#include "spin.hpp"

namespace wireview {
namespace {

class WindowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    form_.SetMessageBox([this](std::string_view text, int, std::string_view title) {
      messages_.push_back(std::string(title) + ": " + std::string(text));
    });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Start(const std::string& path) {
    WindowOptions options;
    options.scene_path = path;
    StartWindow(form_, options);
  }
  bool Loading() const { return form_.open_save().scene_opener()->Loading(); }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("wireview-start-" + std::to_string(::getpid()));
  Form1 form_;
  std::vector<std::string> messages_;
};

TEST_F(WindowStartTest, AFileThatCannotBeOpenedShowsABoxAndTheWindowStaysOpen) {
  std::filesystem::create_directories(dir_ / "folder.obj");
  std::ofstream(dir_ / "damaged.obj", std::ios::binary) << std::string("\0\1garbage", 9);
  std::ofstream(dir_ / "bad.wvs") << "wireview scene 1\nbogus\n";
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {(dir_ / "missing.obj").string(), "cannot open: No such file or directory"},
      {(dir_ / "folder.obj").string(), "is a directory"},
      {(dir_ / "damaged.obj").string(), "not a model file of any format wireview reads"},
      {(dir_ / "bad.wvs").string(), "not a model file of any format wireview reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    messages_.clear();
    Start(c.path);
    ASSERT_TRUE(SpinUntil([&] { return !messages_.empty(); }));
    ASSERT_EQ(messages_.size(), 1U);
    EXPECT_EQ(messages_.front().rfind("Open: " + c.path + ": " + c.message, 0), 0U) << messages_.front();
    // The window goes on with the built-in scene.
    EXPECT_TRUE(form_.isVisible());
    EXPECT_FALSE(Loading());
    EXPECT_EQ(form_.viewer().world().Objects[0].Name, "table");
    EXPECT_EQ(form_.windowTitle(), "Form1");
    const long ticks = form_.ticks();
    EXPECT_TRUE(SpinUntil([&] { return form_.ticks() > ticks; }));
    form_.hide();
  }
}

// A grid of 2 × 400 × 400 triangles, whose import takes a good part of a
// second: long enough for the window to be on the screen while it loads.
void WriteBigModel(const std::filesystem::path& path) {
  constexpr int kSide = 400;
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (int i = 0; i <= kSide; ++i) {
    for (int j = 0; j <= kSide; ++j) std::fprintf(out, "v %d %d %d\n", i, j, (i * j) % 7);
  }
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const int a = i * (kSide + 1) + j + 1;
      std::fprintf(out, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + kSide + 2, a, a + kSide + 2, a + kSide + 1);
    }
  }
  ASSERT_EQ(std::fclose(out), 0);
}

TEST_F(WindowStartTest, TheWindowIsShownBeforeABigModelHasLoaded) {
  const std::filesystem::path big = dir_ / "big.obj";
  WriteBigModel(big);
  Start(big.string());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  // On the screen, with the load's panel up and the built-in scene behind it.
  EXPECT_TRUE(Loading());
  EXPECT_TRUE(form_.open_save().scene_opener()->isVisible());
  EXPECT_EQ(form_.viewer().world().Objects[0].Name, "table");
  EXPECT_EQ(form_.windowTitle(), "Form1");
  const long frames = form_.frames();
  EXPECT_TRUE(SpinUntil([&] { return form_.frames() > frames; }));  // the built-in scene is drawn meanwhile

  QElapsedTimer clock;
  clock.start();
  while (Loading() && clock.elapsed() < 120000) QTest::qWait(10);
  ASSERT_FALSE(Loading());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(form_.windowTitle(), "big.obj - Form1");
  EXPECT_FALSE(form_.open_save().scene_opener()->isVisible());
  EXPECT_NE(form_.viewer().world().Objects[0].Name, "table");
  EXPECT_TRUE(form_.open_save().load_ms().has_value());
}

// Saving the picture over a file past a file size limit (ulimit -f 1) is a
// failed save like any other: a box says why, the file keeps what it held,
// no temporary file is left, and the window goes on.
TEST_F(WindowStartTest, ASaveOverAFileSizeLimitIsABoxAndTheWindowGoesOn) {
  Start("");
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  const std::string saved = (dir_ / "saved.png").string();
  std::ofstream(saved) << "old picture";
  form_.open_save().SetSaveFileDialog([&] { return saved; });
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  limit.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  SendKey(form_.windowHandle(), QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
  SendKey(form_.windowHandle(), QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);

  ASSERT_EQ(messages_.size(), 1U);
  EXPECT_EQ(messages_.front(), "Save picture: Cannot save the picture to " + saved + ": File too large");
  std::ifstream in(saved);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old picture");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"saved.png"});
  EXPECT_TRUE(form_.isVisible());
  const long ticks = form_.ticks();
  EXPECT_TRUE(SpinUntil([&] { return form_.ticks() > ticks; }));
  form_.hide();
}

}  // namespace
}  // namespace wireview
