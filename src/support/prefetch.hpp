#pragma once

#include <cstddef>

namespace wireview {

// Asks for the cache line at `p` to be fetched for writing. A buffer that
// threads hand to one another each frame is, when written again, still in
// the caches of the threads that last read it; writing it line by line then
// waits for each line in turn. Asked for well ahead, those fetches overlap.
inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

// Fetches for writing the element `ahead` places past the end of `v`, if
// the vector's storage reaches that far.
template <typename Vector>
inline void PrefetchAppend(const Vector& v, std::size_t ahead) {
  if (v.size() + ahead < v.capacity()) PrefetchForWrite(v.data() + v.size() + ahead);
}

}  // namespace wireview
