#include "support/thread_limits.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace wireview {

int AvailableThreads() {
  // The kernel's mask may be larger than the C library's fixed cpu_set_t (a
  // machine of more than 1024 processors): it says so with EINVAL, and a set
  // twice the size is tried.
  for (std::size_t processors = CPU_SETSIZE; processors <= std::size_t{1} << 20; processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    const int got = sched_getaffinity(0, size, set);
    const int error = got == 0 ? 0 : errno;
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0 && count > 0) return std::min(count, kMaxThreads);
    if (got != 0 && error != EINVAL) break;
  }
  // No mask to be had: the machine's processors.
  const unsigned count = std::thread::hardware_concurrency();
  if (count == 0) return 1;
  return static_cast<int>(std::min<unsigned>(count, kMaxThreads));
}

}  // namespace wireview
