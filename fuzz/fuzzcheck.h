#pragma once

#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding: report it and abort so
// libFuzzer stores the input as a crash file.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
