#include "platform/medium_block.h"

#include "platform/large_block.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr size_t Unit = TMediumBlock::SmallestSize;
constexpr int SizeCount = 5; // 64 KB, 128 KB, ... 1 MB
static_assert((Unit << (SizeCount - 1)) == TMediumBlock::LargestSize);

int SizeIndex(size_t ASize) {
    int index = 0;
    while ((Unit << index) < ASize)
        ++index;
    return index;
}

// A large block that blocks of every size are cut from, end to end.
struct TSlab {
    TLargeBlock Block;
    size_t Cut = 0;  // bytes cut from its start so far
    size_t Used = 0; // bytes of its blocks handed out
};

// Blocks are cut from the newest slab; blocks given back are handed out again, a larger one halved
// for a smaller size. A slab whose blocks are all back goes back to the page store, the newest too, so
// that closing a workbook leaves nothing here; what is free in a slab is poisoned under AddressSanitizer.
class TCarver {
public:
    char* Take(int ASize) {
        const std::lock_guard lock(FLock);
        char* data = TakeFree(ASize);
        if (!data)
            data = Cut(ASize);
        SlabOf(data)->second.Used += Unit << ASize;
        UnpoisonKept(data, Unit << ASize);
        return data;
    }

    void Give(char* AData, int ASize) {
        const std::lock_guard lock(FLock);
        PoisonKept(AData, Unit << ASize);
        const auto slab = SlabOf(AData);
        slab->second.Used -= Unit << ASize;
        if (slab->second.Used > 0) {
            FFree[ASize].push_back(AData);
            return;
        }
        char* const start = slab->first;
        char* const end = start + slab->second.Block.Capacity();
        for (std::vector<char*>& free : FFree)
            std::erase_if(free, [&](char* block) { return block >= start && block < end; });
        if (start == FNewest)
            FNewest = nullptr;
        FBySlab.erase(slab);
    }

private:
    // A block given back of the size, or one of a larger size halved until it fits.
    char* TakeFree(int ASize) {
        int from = ASize;
        while (from < SizeCount && FFree[from].empty())
            ++from;
        if (from == SizeCount)
            return nullptr;
        char* data = FFree[from].back();
        FFree[from].pop_back();
        for (; from > ASize; --from)
            FFree[from - 1].push_back(data + (Unit << (from - 1)));
        return data;
    }

    // A new block from the newest slab, or from a new slab when it has no room left; what was left of
    // the old one waits among the blocks given back.
    char* Cut(int ASize) {
        const size_t size = Unit << ASize;
        TSlab* slab = FNewest ? &SlabOf(FNewest)->second : nullptr;
        if (!slab || slab->Cut + size > slab->Block.Capacity()) {
            if (slab)
                FreeRest(*slab);
            TLargeBlock block(TLargeBlock::LargePageSize, TLargeBlock::TFaultIn::Now);
            PoisonKept(block.Data(), block.Capacity());
            FNewest = block.Data();
            const auto at = std::upper_bound(FBySlab.begin(), FBySlab.end(), FNewest, StartsAfter);
            slab = &FBySlab.emplace(at, FNewest, TSlab{std::move(block), 0, 0})->second;
        }
        char* data = slab->Block.Data() + slab->Cut;
        slab->Cut += size;
        return data;
    }

    // The room left in the slab as blocks given back, largest first.
    void FreeRest(TSlab& ASlab) {
        for (int size = SizeCount - 1; size >= 0; --size)
            while (ASlab.Cut + (Unit << size) <= ASlab.Block.Capacity()) {
                FFree[size].push_back(ASlab.Block.Data() + ASlab.Cut);
                ASlab.Cut += Unit << size;
            }
    }

    static bool StartsAfter(const char* AData, const std::pair<char*, TSlab>& ASlab) {
        return AData < ASlab.first;
    }
    std::vector<std::pair<char*, TSlab>>::iterator SlabOf(char* AData) {
        return std::prev(std::upper_bound(FBySlab.begin(), FBySlab.end(), AData, StartsAfter));
    }

    std::mutex FLock;
    // By their start; a few at most, and a sorted array needs none of the C++ library's tree code, which
    // a fresh read would page in for this alone.
    std::vector<std::pair<char*, TSlab>> FBySlab;
    char* FNewest = nullptr;
    std::vector<char*> FFree[SizeCount];
};

// Never destroyed: blocks may be given back while the program ends. It holds no memory without use.
TCarver& Carver() {
    static TCarver* const carver = new TCarver;
    return *carver;
}

} // namespace

TMediumBlock::TMediumBlock(size_t ASize) {
    const int index = SizeIndex(std::clamp(ASize, SmallestSize, LargestSize));
    FCapacity = SmallestSize << index;
    FData = Carver().Take(index);
}

TMediumBlock::TMediumBlock(TMediumBlock&& AOther) noexcept
    : FData(std::exchange(AOther.FData, nullptr)), FCapacity(std::exchange(AOther.FCapacity, 0)) {}

TMediumBlock& TMediumBlock::operator=(TMediumBlock&& AOther) noexcept {
    if (this != &AOther) {
        Release();
        FData = std::exchange(AOther.FData, nullptr);
        FCapacity = std::exchange(AOther.FCapacity, 0);
    }
    return *this;
}

void TMediumBlock::Release() {
    if (FData)
        Carver().Give(FData, SizeIndex(FCapacity));
    FData = nullptr;
    FCapacity = 0;
}
