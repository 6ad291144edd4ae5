#include "platform/soap/recycler.h"

#include "platform/large_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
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
            char* slab = FSlabs.size() < TRecycler::MaxSlabs ? MapLargePages(TRecycler::SlabSize) : nullptr;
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
    const uintptr_t begin = uintptr_t(AData) & ~(page - 1);
    const uintptr_t end = (uintptr_t(AData) + ASize + page - 1) & ~(page - 1);
    void* const start = reinterpret_cast<void*>(begin);
    // The allocator has written its header into the first page already: without a collapse the huge page
    // around it would come in 4 KB at a time.
    if (begin % LargePageSize == 0)
        CollapseLargePage(start);
    AdviseLargePages(start, end - begin, page, true);
}

void THeapHold::Renew() {
    // The new block is taken while the old one is held, and the higher of the two is kept: the heap grows
    // upwards, so that one lies above the reply's strings. A block taken from a free run below them would
    // let the top of the heap go back, and a fresh page with it at every call.
    std::unique_ptr<char[]> block(new char[size_t(64) << 10]);
    if (!FBlock || std::less<>()(FBlock.get(), block.get()))
        FBlock = std::move(block);
}
