#include "platform/soap/recycler.h"

#include "platform/page_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t Granule = 16;
constexpr size_t ClassCount = TRecycler::MaxBlock / Granule + 1;

// An empty block takes a granule too: it has an address of its own and counts as used.
size_t SizeClass(size_t ASize) {
    return std::max<size_t>((ASize + Granule - 1) / Granule, 1);
}

struct TFreeBlock {
    TFreeBlock* Next;
};

// A slab with the blocks freed in it, by size class, and the room not yet cut.
struct TSlab {
    char* Base;
    size_t Capacity;
    char* Next;
    size_t Used = 0; // bytes of its blocks in use
    std::array<TFreeBlock*, ClassCount> Free{};
    // How many blocks each list holds: a slab that goes takes its lists out of the counts without walking
    // them, which would touch every block freed in it once more.
    std::array<uint32_t, ClassCount> FreeCount{};
};

class TPool {
public:
    void* Take(size_t AClass) {
        const size_t bytes = AClass * Granule;
        std::lock_guard lock(FLock);
        void* block = TakeFree(AClass);
        if (!block)
            block = Carve(bytes);
        if (block)
            UnpoisonKept(block, bytes);
        return block;
    }

    // False for a block that is not from a slab.
    bool Keep(void* ABlock, size_t AClass) {
        const size_t bytes = AClass * Granule;
        char* gone = nullptr;
        size_t goneSize = 0;
        {
            std::lock_guard lock(FLock);
            const auto slab = SlabOf(static_cast<char*>(ABlock));
            if (slab == FSlabs.end())
                return false;
            slab->Used -= bytes;
            if (slab->Used == 0) { // all of it free: back to the page store
                gone = slab->Base;
                goneSize = slab->Capacity;
                // The page store poisons or unmaps (and unpoisons) the whole slab.
                for (size_t c = 0; c < ClassCount; ++c)
                    FFreeCount[c] -= slab->FreeCount[c];
                if (gone == FCarving)
                    FCarving = nullptr;
                FSlabs.erase(slab);
                FHint = 0;
            } else {
                slab->Free[AClass] = new (ABlock) TFreeBlock{slab->Free[AClass]};
                ++slab->FreeCount[AClass];
                ++FFreeCount[AClass];
                PoisonKept(ABlock, bytes);
            }
        }
        TPageStore::Give(gone, goneSize);
        return true;
    }

    size_t Held() {
        std::lock_guard lock(FLock);
        size_t held = 0;
        for (const TSlab& slab : FSlabs)
            held += slab.Capacity;
        return held;
    }

private:
    // A block freed of the class, from the slab that served last or else any.
    void* TakeFree(size_t AClass) {
        if (FFreeCount[AClass] == 0)
            return nullptr;
        for (size_t i = 0; i < FSlabs.size(); ++i) {
            TSlab& slab = FSlabs[(FHint + i) % FSlabs.size()];
            if (TFreeBlock* block = slab.Free[AClass]) {
                UnpoisonKept(block, sizeof(TFreeBlock));
                slab.Free[AClass] = block->Next;
                --slab.FreeCount[AClass];
                --FFreeCount[AClass];
                slab.Used += AClass * Granule;
                FHint = (FHint + i) % FSlabs.size();
                return block;
            }
        }
        return nullptr;
    }

    // The slab blocks are cut from: where it was last, else looked up (slabs come and go beside it).
    TSlab* CarvingSlab() {
        if (!FCarving)
            return nullptr;
        if (FCarvingAt >= FSlabs.size() || FSlabs[FCarvingAt].Base != FCarving) {
            const auto found = SlabOf(FCarving);
            if (found == FSlabs.end())
                return nullptr;
            FCarvingAt = size_t(found - FSlabs.begin());
        }
        return &FSlabs[FCarvingAt];
    }

    void* Carve(size_t ABytes) {
        TSlab* slab = CarvingSlab();
        if (!slab || size_t(slab->Base + slab->Capacity - slab->Next) < ABytes) {
            slab = NewSlab();
            if (!slab)
                return nullptr;
        }
        void* block = slab->Next;
        slab->Next += ABytes;
        slab->Used += ABytes;
        return block;
    }

    TSlab* NewSlab() {
        if (FSlabs.size() >= TRecycler::MaxSlabs)
            return nullptr;
        size_t capacity = 0;
        char* base = nullptr;
        try {
            FSlabs.reserve(FSlabs.size() + 1);
            base = TPageStore::Take(TRecycler::SlabSize, capacity);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        PoisonKept(base, capacity);
        const auto at = std::upper_bound(FSlabs.begin(), FSlabs.end(), base,
                                         [](const char* A, const TSlab& B) { return A < B.Base; });
        const auto slab = FSlabs.insert(at, TSlab{base, capacity, base});
        FCarving = base;
        FCarvingAt = FHint = size_t(slab - FSlabs.begin());
        return &*slab;
    }

    std::vector<TSlab>::iterator SlabOf(char* ABlock) {
        auto it = std::upper_bound(FSlabs.begin(), FSlabs.end(), ABlock,
                                   [](const char* A, const TSlab& B) { return A < B.Base; });
        if (it == FSlabs.begin())
            return FSlabs.end();
        --it;
        return ABlock < it->Base + it->Capacity ? it : FSlabs.end();
    }

    std::mutex FLock;
    std::vector<TSlab> FSlabs; // by their base
    size_t FHint = 0;            // the slab that served last
    char* FCarving = nullptr;    // the base of the slab blocks are cut from
    size_t FCarvingAt = 0;       // its place in FSlabs when last looked
    std::array<size_t, ClassCount> FFreeCount{}; // blocks freed, over all slabs
};

// Never destroyed: objects may still be freed while the program ends. It holds no memory without use.
TPool& Pool() {
    static TPool* pool = new TPool;
    return *pool;
}

} // namespace

void* TRecycler::Allocate(size_t ASize) {
    if (ASize <= MaxBlock)
        if (void* block = Pool().Take(SizeClass(ASize)))
            return block;
    return ::operator new(ASize);
}

void TRecycler::Free(void* ABlock, size_t ASize) noexcept {
    if (!ABlock)
        return;
    if (ASize <= MaxBlock && Pool().Keep(ABlock, SizeClass(ASize)))
        return;
    ::operator delete(ABlock);
}

size_t TRecycler::Held() {
    return Pool().Held();
}
