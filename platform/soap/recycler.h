#pragma once

// Memory of the objects replies are read into. Small objects (reply objects, date and decimal values,
// the blocks of object arrays) come from 2 MB slabs that ask for huge pages and are kept for the life of
// the process: a block freed is taken again by the next reply instead of the C library handing memory
// back to the system and faulting it in again, and a fresh process maps a reply's objects in with a few
// large pages instead of one fault per 4 KB. Slabs are shared by all threads (a block may be freed on
// another thread than the one that made it); past MaxSlabs blocks come from the C library. Built with
// AddressSanitizer, every block comes from the C library, so that it still sees each use after free.

#include "platform/large_pages.h"

#include <cstddef>
#include <memory>

class TRecycler {
public:
    TRecycler() = delete;

    static constexpr size_t MaxBlock = 512;
    static constexpr size_t SlabSize = LargePageSize;
    static constexpr size_t MaxSlabs = 32; // 64 MB

    static void* Allocate(size_t ASize);
    static void Free(void* ABlock, size_t ASize) noexcept;

    // Asks for huge pages for a large buffer about to be filled, and for the rest of the pages it lies in,
    // and maps them in with one call (hints: a system without them just leaves the buffer as it is).
    static void MapIn(void* AData, size_t ASize);
};

// A block taken from the C library's heap after each reply was read, the higher of it and the one held
// before kept. glibc gives the top of its heap back to the system once a free run there passes its trim
// threshold (128 KB): freeing a large reply would hand back its strings' memory and the next reply would
// fault it in again. With a block above them, the strings' memory stays for the next reply's strings.
class THeapHold {
public:
    void Renew();

private:
    std::unique_ptr<char[]> FBlock;
};

// The class operators of a type whose objects are recycled.
#define QZ_RECYCLED_OBJECTS                                                                                  \
    static void* operator new(size_t ASize) {                                                                \
        return TRecycler::Allocate(ASize);                                                                   \
    }                                                                                                        \
    static void operator delete(void* ABlock, size_t ASize) noexcept {                                       \
        TRecycler::Free(ABlock, ASize);                                                                      \
    }
