#include "support/thread_limits.hpp"

#include <algorithm>
#include <thread>

namespace wireview {

int HardwareThreads() {
  const unsigned count = std::thread::hardware_concurrency();
  if (count == 0) return 1;
  return static_cast<int>(std::min<unsigned>(count, kMaxThreads));
}

}  // namespace wireview
