#pragma once

// The threads the viewer's parallel work runs on, and their rest between
// pieces of work.
//
// oneTBB's worker threads do not go to sleep the moment they run out of work:
// each goes on looking for more, spinning and yielding, before it leaves its
// arena, and a frame is a burst of a few milliseconds every 10 ms tick. While
// no work runs, a tbb::global_control that allows one thread is held: the
// scheduler then recalls every worker at once, and they sleep until the
// limit is lifted and new work wakes them. Work keeps the workers awake for
// as long as any WorkersAwake lives: the first one lifts the limit, the last
// one to end puts it back. ParallelLoop and BackgroundTask hold one while they
// run, so no work is ever left with fewer threads than its arena has.

#include <tbb/task_arena.h>

namespace wireview {

class WorkersAwake {
 public:
  WorkersAwake();
  ~WorkersAwake();
  WorkersAwake(const WorkersAwake&) = delete;
  WorkersAwake& operator=(const WorkersAwake&) = delete;
};

// Whether the workers rest now: no WorkersAwake lives and the limit is held.
bool WorkersResting();

// A oneTBB arena of `threads` threads, the caller's among them, for work
// made of several parallel steps with sequential ones between them: the
// workers stay awake from the start of Run to its end.
class WorkArena {
 public:
  // Never more threads than oneTBB can give the process (its processors),
  // which would gain nothing and only make oneTBB warn.
  explicit WorkArena(int threads);

  // Runs body() on the calling thread inside the arena; ParallelLoop and
  // BackgroundTask in it spread over the arena's threads.
  template <typename Body>
  void Run(const Body& body) {
    const WorkersAwake awake;
    arena_.execute(body);
  }

 private:
  tbb::task_arena arena_;
};

}  // namespace wireview
