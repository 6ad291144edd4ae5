#include "platform/soap/recycler.h"

#include <array>
#include <new>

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
    TPool() = default;
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;
    ~TPool();

    void* Take(size_t AClass) {
        TFreeBlock* block = FLists[AClass];
        if (!block)
            return nullptr;
        FLists[AClass] = block->Next;
        FKept -= AClass * Granule;
        return block;
    }
    bool Keep(void* ABlock, size_t AClass) {
        if (FKept + AClass * Granule > TRecycler::MaxKept)
            return false;
        FLists[AClass] = new (ABlock) TFreeBlock{FLists[AClass]};
        FKept += AClass * Granule;
        return true;
    }

private:
    std::array<TFreeBlock*, TRecycler::MaxBlock / Granule + 1> FLists{};
    size_t FKept = 0;
};

thread_local TPool GPool;
thread_local bool GPoolGone = false; // blocks freed while the thread ends go straight back

TPool::~TPool() {
    GPoolGone = true;
    for (TFreeBlock*& list : FLists)
        while (TFreeBlock* block = list) {
            list = block->Next;
            ::operator delete(block);
        }
}

} // namespace

void* TRecycler::Allocate(size_t ASize) {
    if (!Recycle || ASize > MaxBlock)
        return ::operator new(ASize);
    const size_t sizeClass = SizeClass(ASize);
    if (!GPoolGone)
        if (void* block = GPool.Take(sizeClass))
            return block;
    return ::operator new(sizeClass* Granule);
}

void TRecycler::Free(void* ABlock, size_t ASize) noexcept {
    if (!ABlock)
        return;
    if (Recycle && ASize <= MaxBlock && !GPoolGone && GPool.Keep(ABlock, SizeClass(ASize)))
        return;
    ::operator delete(ABlock);
}
