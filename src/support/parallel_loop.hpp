#pragma once

// The one place where the viewer's work is spread over threads, on oneTBB: a
// loop whose iterations run in parallel, and one piece of work run beside the
// caller until it waits for it. Both run on whatever arena the caller is in
// (a WorkArena's, support/work_arena.hpp), and keep its workers awake while
// they run.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "support/work_arena.hpp"

#if defined(__SANITIZE_THREAD__)
#define WIREVIEW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WIREVIEW_THREAD_SANITIZER 1
#endif
#endif

#ifdef WIREVIEW_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace wireview {

#ifdef WIREVIEW_THREAD_SANITIZER
// The system's oneTBB is not built for ThreadSanitizer, which therefore cannot
// see the hand-over of work between threads inside it. The loop and the
// background task state that hand-over themselves: everything before the loop
// happens before every iteration, and every iteration happens before what
// follows the loop; a background task likewise between Run and Wait. Reports
// inside oneTBB's own code are suppressed (tests/tsan.supp).
inline char parallel_loop_fork;
inline char parallel_loop_join;
inline void LoopForks() { __tsan_release(&parallel_loop_fork); }
inline void IterationStarts() { __tsan_acquire(&parallel_loop_fork); }
inline void IterationEnds() { __tsan_release(&parallel_loop_join); }
inline void LoopJoins() { __tsan_acquire(&parallel_loop_join); }
// A copy of the work may be made in the memory of a task whose run has just
// ended on another thread (oneTBB reuses its task objects): it comes after
// that run as well as after the fork.
inline void CopyStarts() {
  IterationStarts();
  LoopJoins();
}
#else
inline void LoopForks() {}
inline void IterationStarts() {}
inline void IterationEnds() {}
inline void LoopJoins() {}
inline void CopyStarts() {}
#endif

// A piece of work as it is handed to oneTBB's threads, stating the hand-over
// itself: the library copies it into a task of its own after the caller's
// release, where ThreadSanitizer cannot see the library order the copy before
// the run (a parallel loop's range is copied again on the thread that splits
// it), so each copy is made after an acquire and followed by a release,
// and the run starts with an acquire. Outside ThreadSanitizer builds it is the
// work itself.
template <typename Body>
class HandedOver {
 public:
  explicit HandedOver(Body body) : body_(std::move(body)) { LoopForks(); }
  HandedOver(const HandedOver& other) : body_((CopyStarts(), other.body_)) { LoopForks(); }
  HandedOver(HandedOver&& other) noexcept : body_((CopyStarts(), std::move(other.body_))) { LoopForks(); }
  HandedOver& operator=(const HandedOver&) = delete;
  HandedOver& operator=(HandedOver&&) = delete;
  ~HandedOver() = default;

  template <typename... Args>
  void operator()(Args&&... args) const {
    IterationStarts();
    body_(std::forward<Args>(args)...);
    IterationEnds();
  }

 private:
  Body body_;
};

// Runs body(i) for every i in [0, count), each i on one thread, in no
// particular order, and returns when all have run. Each i is a task of its own,
// so the caller chooses the grain by what one index stands for. The range's
// work is handed over as a background task's is: oneTBB copies it on the
// thread that splits a range, and another thread may run the copy.
template <typename Body>
void ParallelLoop(std::size_t count, const Body& body) {
  const WorkersAwake awake;
  const auto run_range = [&body](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), HandedOver<decltype(run_range)>(run_range),
                    tbb::simple_partitioner());
  LoopJoins();
}

// One piece of work run on another thread while the caller goes on, for a
// caller that overlaps its own work with it. One at a time: Wait for the work
// before running the next, and before the task goes away.
class BackgroundTask {
 public:
  // Starts body() on another thread.
  template <typename Body>
  void Run(Body body) {
    awake_.emplace();
    group_.run(HandedOver<Body>(std::move(body)));
  }
  // Returns when the work started last has run.
  void Wait() {
    group_.wait();
    LoopJoins();
    awake_.reset();
  }

 private:
  tbb::task_group group_;
  // From Run until Wait.
  std::optional<WorkersAwake> awake_;
};

}  // namespace wireview
