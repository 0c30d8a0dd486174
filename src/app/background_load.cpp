/*
 * Runs one piece of work at a time on its own thread and passes the outcome to the polling thread
 * through atomic flags and a mutex-guarded slot. Start cancels and joins the previous thread
 * before resetting that shared state, so an old load cannot write into a new one.
 */
#include "app/background_load.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace wireview {

BackgroundLoad::~BackgroundLoad() {
  Cancel();
  Join();
}

void BackgroundLoad::Join() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void BackgroundLoad::Start(Work work) {
  Cancel();
  Join();
  cancelled_ = false;
  finished_ = false;
  per_mille_ = 0;
  result_.reset();
  running_ = true;
  thread_ = std::thread([this, work = std::move(work)] {
    const LoadProgress progress = [this](double fraction) {
      per_mille_.store(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000.0)),
                       std::memory_order_relaxed);
      return !cancelled_.load();
    };
    SceneReadResult result;
    try {
      result = work(progress, cancelled_);
    } catch (const std::exception& error) {
      result = SceneReadResult{};
      result.error = error.what();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      result_ = std::move(result);
    }
    // Set last, once the result is stored, so a poll that sees it finds the result in place and
    // joins almost at once.
    finished_ = true;
  });
}

void BackgroundLoad::Cancel() { cancelled_ = true; }

std::optional<SceneReadResult> BackgroundLoad::TakeResult() {
  if (!running_ || !finished_) return std::nullopt;
  Join();
  if (cancelled_) return std::nullopt;
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(result_, std::nullopt);
}

}  // namespace wireview
