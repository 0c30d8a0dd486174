#include "support/work_arena.hpp"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace wireview {
namespace {

struct Rest {
  std::mutex mutex;
  int awake = 0;  // WorkersAwake alive
  std::optional<tbb::global_control> limit;
};

Rest& TheRest() {
  static Rest rest;
  return rest;
}

}  // namespace

WorkersAwake::WorkersAwake() {
  Rest& rest = TheRest();
  const std::lock_guard lock(rest.mutex);
  if (rest.awake++ == 0) rest.limit.reset();
}

WorkersAwake::~WorkersAwake() {
  Rest& rest = TheRest();
  const std::lock_guard lock(rest.mutex);
  if (--rest.awake != 0) return;
  // Resting saves power and changes no result: should oneTBB fail to set the
  // limit (out of memory), the workers only look for work a little longer.
  try {
    rest.limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
  } catch (...) {
    rest.limit.reset();
  }
}

bool WorkersResting() {
  Rest& rest = TheRest();
  const std::lock_guard lock(rest.mutex);
  return rest.awake == 0 && rest.limit.has_value();
}

WorkArena::WorkArena(int threads) : arena_(std::clamp(threads, 1, tbb::info::default_concurrency())) {}

}  // namespace wireview
