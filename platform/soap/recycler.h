#pragma once

// Keeps the memory of freed reply objects for the next reply. A program that calls a port again and
// again then reads each reply into the blocks the previous one left, instead of the C library handing
// the memory back to the system when the reply is freed and faulting it in again for the next. Each
// thread keeps its own free lists of small blocks (at most MaxKept bytes in all; a block freed on another
// thread is kept there). Built with AddressSanitizer, blocks go straight back, so that it still sees
// every use after free.

#include <cstddef>

class TRecycler {
public:
    TRecycler() = delete;

    static constexpr size_t MaxBlock = 512;
    static constexpr size_t MaxKept = size_t(64) << 20;

    static void* Allocate(size_t ASize);
    static void Free(void* ABlock, size_t ASize) noexcept;
};

// The class operators of a type whose objects are recycled.
#define QZ_RECYCLED_OBJECTS                                                                                  \
    static void* operator new(size_t ASize) {                                                                \
        return TRecycler::Allocate(ASize);                                                                   \
    }                                                                                                        \
    static void operator delete(void* ABlock, size_t ASize) noexcept {                                       \
        TRecycler::Free(ABlock, ASize);                                                                      \
    }
