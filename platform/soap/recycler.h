#pragma once

// Memory of the objects replies are read into. Small objects (reply objects, date and decimal values,
// the blocks of object arrays) come from 2 MB slabs of the page store (see TPageStore): a block freed is
// taken again by the same reply or the next instead of the C library faulting memory in again, and a fresh
// process maps a reply's objects in with a few large pages instead of one fault per 4 KB. A slab whose
// blocks are all freed goes back to the page store, which keeps it within its budget: freeing a reply
// leaves nothing here. Slabs are shared by all threads (a block may be freed on another thread than the
// one that made it); past MaxSlabs blocks come from the C library. Freed blocks are poisoned under
// AddressSanitizer. A block's bytes are not zeroed.

#include <cstddef>

class TRecycler {
public:
    TRecycler() = delete;

    static constexpr size_t MaxBlock = 512;
    static constexpr size_t SlabSize = size_t(2) << 20;
    static constexpr size_t MaxSlabs = 32; // 64 MB

    static void* Allocate(size_t ASize);
    static void Free(void* ABlock, size_t ASize) noexcept;
    // Bytes of the slabs held now.
    static size_t Held();
};

// The class operators of a type whose objects are recycled.
#define QZ_RECYCLED_OBJECTS                                                                                  \
    static void* operator new(size_t ASize) {                                                                \
        return TRecycler::Allocate(ASize);                                                                   \
    }                                                                                                        \
    static void operator delete(void* ABlock, size_t ASize) noexcept {                                       \
        TRecycler::Free(ABlock, ASize);                                                                      \
    }
