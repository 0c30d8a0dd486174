#include "app/qt/scene_opener.hpp"

#include <gtest/gtest.h>

#include "spin.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <thread>

namespace wireview {
namespace {

struct Outcome {
  std::string path;
  std::unique_ptr<Scene> scene;
  std::string error;
  // Counts both callbacks together, so 1 means a single scene or a single error, and 0 means that
  // neither has come.
  int calls = 0;
};

class SceneOpenerTest : public ::testing::Test {
 protected:
  SceneOpener* MakeOpener(BackgroundLoad::Work work) {
    return new SceneOpener(
        &area_, [work](const std::string&) { return work; },
        [this](const std::string& path, std::unique_ptr<Scene> scene) {
          outcome_.path = path;
          outcome_.scene = std::move(scene);
          ++outcome_.calls;
        },
        [this](const std::string& message) {
          outcome_.error = message;
          ++outcome_.calls;
        });
  }
  QWidget area_;
  Outcome outcome_;
};

TEST_F(SceneOpenerTest, ShowsProgressWhileLoadingAndHandsOverTheWholeScene) {
  std::atomic<bool> release{false};
  SceneOpener* opener = MakeOpener([&](const LoadProgress& progress, const std::atomic<bool>&) {
    // 0.375 is 37.5 percent and is expected below as 37: the fraction is cut off, not rounded up
    // to 38.
    progress(0.375);
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SceneReadResult result;
    result.scene = std::make_unique<Scene>();
    result.scene->Objects[0].Name = "bunny";
    return result;
  });
  area_.resize(400, 300);
  area_.show();
  opener->Open("/models/bunny.obj");
  EXPECT_TRUE(opener->Loading());
  EXPECT_TRUE(opener->isVisible());
  EXPECT_TRUE(SpinUntil([&] { return opener->Percent() == 37; }));
  EXPECT_EQ(opener->StatusText(), QStringLiteral("Loading bunny.obj…"));
  EXPECT_EQ(outcome_.calls, 0);  // nothing is handed over before the load is whole

  // The work loops until this is set, so the checks above are sure to see an unfinished load.
  release = true;
  ASSERT_TRUE(SpinUntil([&] { return outcome_.calls > 0; }));
  EXPECT_EQ(outcome_.calls, 1);
  EXPECT_EQ(outcome_.path, "/models/bunny.obj");
  ASSERT_NE(outcome_.scene, nullptr);
  EXPECT_EQ(outcome_.scene->Objects[0].Name, "bunny");
  EXPECT_FALSE(opener->isVisible());
  EXPECT_FALSE(opener->Loading());
}

TEST_F(SceneOpenerTest, CancelDropsTheLoadAndAFailureIsHandedOverAsItsMessage) {
  SceneOpener* opener = MakeOpener([](const LoadProgress&, const std::atomic<bool>& cancelled) {
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SceneReadResult result;
    result.scene = std::make_unique<Scene>();
    return result;
  });
  area_.show();
  opener->Open("big.obj");
  // The button is found by its type alone; a second push button in the opener could make this
  // click the wrong one.
  opener->findChild<QPushButton*>()->click();
  EXPECT_FALSE(opener->Loading());
  EXPECT_FALSE(opener->isVisible());
  // The cancelled work still returns a scene, so the event loop runs on for a while to let a
  // wrongly delivered one show up in the count.
  QTest::qWait(100);
  EXPECT_EQ(outcome_.calls, 0);

  SceneOpener* failing = MakeOpener([](const LoadProgress&, const std::atomic<bool>&) {
    SceneReadResult result;
    result.error = "broken.obj: not a model";
    return result;
  });
  failing->Open("broken.obj");
  ASSERT_TRUE(SpinUntil([&] { return outcome_.calls > 0; }));
  EXPECT_EQ(outcome_.error, "broken.obj: not a model");
  EXPECT_EQ(outcome_.scene, nullptr);
}

}  // namespace
}  // namespace wireview
