#include "support/thread_limits.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace wireview {
namespace {

// Puts the calling thread's processor mask back as it was.
class KeepAffinity {
 public:
  KeepAffinity() { ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0; }
  ~KeepAffinity() {
    if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  KeepAffinity(const KeepAffinity&) = delete;
  KeepAffinity& operator=(const KeepAffinity&) = delete;

  bool ok() const { return ok_; }
  // The processors the thread may run on now.
  std::vector<std::size_t> Allowed() const {
    std::vector<std::size_t> cpus;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) cpus.push_back(cpu);
    }
    return cpus;
  }

 private:
  cpu_set_t saved_{};
  bool ok_ = false;
};

// The default thread count is the processors the process may run on, as
// `taskset -c 0-3 wireview` or a container's CPU set leave them, not the
// machine's: the test narrows its own mask (the calling thread's, which a
// started program's threads inherit) and puts it back.
TEST(AvailableThreadsTest, FollowTheProcessorsTheProcessMayRunOn) {
  const KeepAffinity keep;
  ASSERT_TRUE(keep.ok());
  const std::vector<std::size_t> allowed = keep.Allowed();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(AvailableThreads(), std::min(static_cast<int>(allowed.size()), kMaxThreads));

  // One processor, two, and every other one of those allowed.
  std::vector<std::vector<std::size_t>> masks = {{allowed.front()}};
  if (allowed.size() >= 2) masks.push_back({allowed[0], allowed[1]});
  std::vector<std::size_t> every_other;
  for (std::size_t i = 0; i < allowed.size(); i += 2) every_other.push_back(allowed[i]);
  masks.push_back(every_other);
  for (const std::vector<std::size_t>& mask : masks) {
    SCOPED_TRACE(mask.size());
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const std::size_t cpu : mask) CPU_SET(cpu, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(AvailableThreads(), static_cast<int>(mask.size()));
  }
}

}  // namespace
}  // namespace wireview
