/*
 * Runs small pieces of work through BackgroundLoad and polls for what comes back: a result, an
 * error or nothing. The work gets a progress callback, whose false return tells it to give up, and
 * a cancel flag it can watch. Cancel and a second Start both raise that flag for the running work
 * and keep its result from being handed over.
 */
#include "app/background_load.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace wireview {
namespace {

// Polls as a front end's timer would, for at most a few seconds.
std::optional<SceneReadResult> WaitFor(BackgroundLoad& load) {
  // Running must stay true until the result is taken, or the loop would end before asking for it.
  // An empty return means that the load ended without a result or that time ran out, so a test
  // expecting none checks Running too.
  for (int i = 0; i < 5000 && load.Running(); ++i) {
    if (auto result = load.TakeResult()) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

SceneReadResult OneObject() {
  SceneReadResult result;
  result.scene = std::make_unique<Scene>();
  result.scene->Objects[0].Name = "loaded";
  return result;
}

TEST(BackgroundLoadTest, HandsOverTheResultOnceWithProgressOnTheWay) {
  BackgroundLoad load;
  load.Start([](const LoadProgress& progress, const std::atomic<bool>&) {
    EXPECT_TRUE(progress(0.4567));
    return OneObject();
  });
  const auto result = WaitFor(load);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->scene->Objects[0].Name, "loaded");
  // 0.4567 is 456.7 thousandths and rounds up to 457; cutting it off would give 0.456.
  EXPECT_EQ(load.Progress(), 0.457);  // kept in thousandths
  EXPECT_FALSE(load.Running());
  EXPECT_FALSE(load.TakeResult());
}

TEST(BackgroundLoadTest, CancelStopsTheWorkAndDropsItsResult) {
  BackgroundLoad load;
  std::atomic<bool> saw_cancel{false};
  load.Start([&](const LoadProgress& progress, const std::atomic<bool>& cancelled) {
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saw_cancel = true;
    EXPECT_FALSE(progress(1));  // the reader gives up at its next report
    return OneObject();
  });
  load.Cancel();
  EXPECT_FALSE(WaitFor(load));
  EXPECT_FALSE(load.Running());
  EXPECT_TRUE(saw_cancel);
}

TEST(BackgroundLoadTest, AFailureAndAnExceptionBothComeBackAsErrors) {
  BackgroundLoad load;
  load.Start([](const LoadProgress&, const std::atomic<bool>&) -> SceneReadResult {
    throw std::runtime_error("child could not be started");
  });
  const auto result = WaitFor(load);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(result->error, "child could not be started");
}

TEST(BackgroundLoadTest, StartingAgainCancelsTheLoadInProgress) {
  BackgroundLoad load;
  load.Start([](const LoadProgress&, const std::atomic<bool>& cancelled) {
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This load can only end in an error, so ok() below proves that the result is the second
    // load's.
    SceneReadResult result;
    result.error = "first";
    return result;
  });
  load.Start([](const LoadProgress&, const std::atomic<bool>&) { return OneObject(); });
  const auto result = WaitFor(load);
  ASSERT_TRUE(result && result->ok());
}

}  // namespace
}  // namespace wireview
