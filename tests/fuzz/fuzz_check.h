#pragma once

#include <cstdio>
#include <cstdlib>

// A property the readers promise, checked on every fuzz case: a broken one aborts, which
// libFuzzer reports as a crash and saves the input for.
#define FUZZ_CHECK(condition, what)                                                           \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, what, \
                   #condition);                                                               \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)
