#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property ends the run at once, so that libFuzzer saves the input
// and the replay test fails on it.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
