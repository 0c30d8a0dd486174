#pragma once

// Counts the program's calls of operator new, for the tests that show a warm
// frame allocates nothing: `allocations` goes up by one on every call.
// Include it in exactly one file of a test program, since it replaces the
// global operator new and delete.

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
