#pragma once

#include <cstddef>

// The native stack of the running thread. Scripts recurse on it (calls, nested expressions and
// statements, the compiler's descent), so those places compare the stack pointer with a limit and
// raise the script's stack overflow while there is still room to unwind, instead of crashing.
namespace ScriptStack {

// The lowest stack address scripts may use on the calling thread: the end of its stack plus a
// reserve for host routines and for raising the error. Null when the stack cannot be measured.
const char* Limit();

// True when the caller's frame lies below the limit.
[[gnu::always_inline]] inline bool Exhausted(const char* limit) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer may keep locals on a heap-held fake stack: the frame's address is the real one
    return static_cast<const char*>(__builtin_frame_address(0)) < limit;
#else
    char probe;
    return static_cast<const char*>(&probe) < limit;
#endif
}

// Raises the script's EStackOverflow.
[[noreturn, gnu::cold]] void Overflow();

} // namespace ScriptStack
