#pragma once

#include <cstddef>
#include <cstdint>

// A few bytes (a cell's text, a short record) copied or compared in line. The C library's copy takes vector
// registers of a width the rest of the program does not use, and switching between the two kinds
// stalls both sides: per text or record of a large workbook that costs several times the copy itself.
inline void CopyBytes(void* Out, const void* In, size_t Count) {
    auto* out = static_cast<char*>(Out);
    const auto* in = static_cast<const char*>(In);
    for (; Count >= 8; Count -= 8, in += 8, out += 8) {
        uint64_t word;
        __builtin_memcpy(&word, in, 8);
        __builtin_memcpy(out, &word, 8);
    }
    for (; Count > 0; --Count)
        *out++ = *in++;
}

inline bool SameBytes(const void* A, const void* B, size_t Count) {
    const auto* a = static_cast<const char*>(A);
    const auto* b = static_cast<const char*>(B);
    for (; Count >= 8; Count -= 8, a += 8, b += 8) {
        uint64_t x, y;
        __builtin_memcpy(&x, a, 8);
        __builtin_memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; Count > 0; --Count)
        if (*a++ != *b++)
            return false;
    return true;
}
