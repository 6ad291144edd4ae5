#include "platform/soap/recycler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Recycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Recycle = false;
#else
constexpr bool Recycle = true;
#endif
#else
constexpr bool Recycle = true;
#endif

constexpr size_t Granule = 16;

size_t SizeClass(size_t ASize) {
    return (ASize + Granule - 1) / Granule;
}

struct TFreeBlock {
    TFreeBlock* Next;
};

// A slab aligned to its size, so that huge pages can back it whole; nullptr when none can be mapped.
char* MapSlab() {
    const size_t size = TRecycler::SlabSize;
    void* area = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const uintptr_t start = uintptr_t(area);
    const uintptr_t aligned = (start + size - 1) & ~(size - 1);
    if (aligned > start)
        munmap(area, aligned - start);
    if (const uintptr_t tail = start + 2 * size - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE); // a hint
    return reinterpret_cast<char*>(aligned);
}

class TPool {
public:
    void* Take(size_t AClass) {
        std::lock_guard lock(FLock);
        if (TFreeBlock* block = FLists[AClass]) {
            FLists[AClass] = block->Next;
            return block;
        }
        return Carve(AClass * Granule);
    }

    // False for a block that is not from a slab.
    bool Keep(void* ABlock, size_t AClass) {
        std::lock_guard lock(FLock);
        const char* slab = reinterpret_cast<const char*>(uintptr_t(ABlock) & ~(TRecycler::SlabSize - 1));
        if (!std::binary_search(FSlabs.begin(), FSlabs.end(), slab))
            return false;
        FLists[AClass] = new (ABlock) TFreeBlock{FLists[AClass]};
        return true;
    }

private:
    void* Carve(size_t ABytes) {
        if (size_t(FEnd - FNext) < ABytes) {
            char* slab = FSlabs.size() < TRecycler::MaxSlabs ? MapSlab() : nullptr;
            if (!slab)
                return nullptr;
            FSlabs.insert(std::upper_bound(FSlabs.begin(), FSlabs.end(), slab), slab);
            FNext = slab;
            FEnd = slab + TRecycler::SlabSize;
        }
        void* block = FNext;
        FNext += ABytes;
        return block;
    }

    std::mutex FLock;
    std::array<TFreeBlock*, TRecycler::MaxBlock / Granule + 1> FLists{};
    std::vector<char*> FSlabs; // sorted
    char* FNext = nullptr;
    char* FEnd = nullptr;
};

// Never destroyed: objects may still be freed while the program ends.
TPool& Pool() {
    static TPool* pool = new TPool;
    return *pool;
}

} // namespace

void* TRecycler::Allocate(size_t ASize) {
    if (Recycle && ASize <= MaxBlock)
        if (void* block = Pool().Take(SizeClass(ASize)))
            return block;
    return ::operator new(ASize);
}

void TRecycler::Free(void* ABlock, size_t ASize) noexcept {
    if (!ABlock)
        return;
    if (Recycle && ASize <= MaxBlock && Pool().Keep(ABlock, SizeClass(ASize)))
        return;
    ::operator delete(ABlock);
}

void TRecycler::MapIn(void* AData, size_t ASize) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(AData) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(AData) + ASize) & ~(page - 1);
    if (end <= begin)
        return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void THeapHold::Renew() {
    // The new block is taken while the old one is held, so that it cannot fill the old one's place
    // under the reply.
    std::unique_ptr<char[]> block(new char[size_t(64) << 10]);
    FBlock = std::move(block);
}
