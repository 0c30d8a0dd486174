#include "support/work_arena.hpp"

#include <gtest/gtest.h>
#include <tbb/info.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "support/parallel_loop.hpp"

namespace wireview {
namespace {

// The workers rest whenever no work runs, and every piece of work keeps
// them awake for as long as it runs, nested or not.
TEST(WorkArenaTest, TheWorkersRestWheneverNoWorkRuns) {
  WorkArena arena(4);
  bool awake_in_run = true;
  bool awake_in_loop = true;
  bool awake_in_background = true;
  bool awake_between = true;
  arena.Run([&] {
    awake_in_run = !WorkersResting();
    ParallelLoop(8, [&](std::size_t i) {
      if (i == 0) awake_in_loop = !WorkersResting();
    });
    awake_between = !WorkersResting();
    BackgroundTask task;
    task.Run([&] { awake_in_background = !WorkersResting(); });
    task.Wait();
  });
  EXPECT_TRUE(awake_in_run);
  EXPECT_TRUE(awake_in_loop);
  EXPECT_TRUE(awake_between);  // Run keeps them awake from its start to its end
  EXPECT_TRUE(awake_in_background);
  EXPECT_TRUE(WorkersResting());

  // A loop outside any arena's Run wakes them too, and lets them rest after.
  bool awake_outside = false;
  ParallelLoop(2, [&](std::size_t i) {
    if (i == 0) awake_outside = !WorkersResting();
  });
  EXPECT_TRUE(awake_outside);
  EXPECT_TRUE(WorkersResting());
}

// Work after a rest has the arena's threads again, not the one thread the
// rest allows: two iterations that each wait for the other to start can only
// end when two threads run them. (The wait ends after half a minute regardless, so
// that a fault fails the test instead of hanging it.)
TEST(WorkArenaTest, WorkAfterARestRunsOnMoreThanOneThread) {
  if (tbb::info::default_concurrency() < 2) GTEST_SKIP() << "one processor: no second thread to have";
  WorkArena arena(2);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(round == 0 || WorkersResting());
    std::atomic<int> started{0};
    std::atomic<bool> met{true};
    arena.Run([&] {
      ParallelLoop(2, [&](std::size_t) {
        started.fetch_add(1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (started.load() < 2) {
          if (std::chrono::steady_clock::now() > give_up) {
            met = false;
            return;
          }
          std::this_thread::yield();
        }
      });
    });
    EXPECT_TRUE(met.load());
  }
}

}  // namespace
}  // namespace wireview
