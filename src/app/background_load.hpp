#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "scene/io/scene_read.hpp"

namespace wireview {

// Loads a scene on a thread of its own, so that the window keeps ticking the
// current scene meanwhile. The front end polls it (from its own thread) for
// progress and for the result; nothing here calls back into the front end.
// One long call is kept off the window's thread here, for as long as it
// takes; no work is spread over threads, which only the parallel loop does
// (support/parallel_loop.hpp), so a plain thread is the right tool.
class BackgroundLoad {
 public:
  // The work: reads the scene, reporting how far it has got through
  // `progress` (which returns false once the load is cancelled) and giving
  // up promptly when `cancelled` becomes true.
  using Work =
      std::function<SceneReadResult(const LoadProgress& progress, const std::atomic<bool>& cancelled)>;

  BackgroundLoad() = default;
  ~BackgroundLoad();
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

  // Starts `work`; a load still running is cancelled and waited for first.
  void Start(Work work);
  // Asks the running load to stop; its result, when it comes, is dropped.
  void Cancel();

  bool Running() const { return running_; }
  // How far the running load has got, 0 to 1, as it last said.
  double Progress() const { return per_mille_.load(std::memory_order_relaxed) / 1000.0; }
  // The result once the work has finished (and only once); the thread is
  // joined by then. Empty while it runs, and after a cancel.
  std::optional<SceneReadResult> TakeResult();

 private:
  void Join();

  std::thread thread_;
  bool running_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> per_mille_{0};
  std::mutex mutex_;
  std::optional<SceneReadResult> result_;
};

}  // namespace wireview
