#pragma once

#include <cstdlib>

// A fuzz target's own rule broken: the fuzzer reports the input as a crash.
inline void FuzzCheck(bool ACondition) {
    if (!ACondition)
        std::abort();
}
