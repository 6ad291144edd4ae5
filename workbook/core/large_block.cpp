#include "workbook/core/large_block.h"

#include "platform/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr size_t LargePage = TLargeBlock::PageSize;
// What released blocks are kept for the next ones, in all: enough for reading or saving a workbook of a
// million cells, little beside what the C library's heap itself keeps of freed memory.
constexpr size_t KeptUpTo = size_t(64) << 20;

size_t RoundUp(size_t ASize) {
    return (ASize + LargePage - 1) / LargePage * LargePage;
}

// A fresh mapping of ASize bytes (whole large pages) that starts on a large page's boundary.
char* MapAligned(size_t ASize) {
    char* start = MapLargePages(ASize);
    if (!start)
        throw std::bad_alloc();
    return start;
}

// The blocks released, for the next ones: a file saved or read again finds its pages in place instead
// of faulting in and clearing fresh ones. Given back lazily (MADV_FREE), the pages went to the system's
// reclaim of page cache at once and had to be faulted in again.
struct TKept {
    std::mutex Lock;
    std::vector<std::pair<char*, size_t>> Blocks;
    size_t Total = 0;
};

TKept& Kept() {
    static TKept kept;
    return kept;
}

// The smallest kept block of at least ASize bytes, or none.
char* TakeKept(size_t ASize, size_t& ACapacity) {
    TKept& kept = Kept();
    const std::lock_guard lock(kept.Lock);
    auto best = kept.Blocks.end();
    for (auto it = kept.Blocks.begin(); it != kept.Blocks.end(); ++it)
        if (it->second >= ASize && (best == kept.Blocks.end() || it->second < best->second))
            best = it;
    if (best == kept.Blocks.end())
        return nullptr;
    char* data = best->first;
    ACapacity = best->second;
    kept.Total -= best->second;
    kept.Blocks.erase(best);
    return data;
}

// Keeps the block for the next ones while the kept blocks stay within their bound.
void Keep(char* AData, size_t ACapacity) {
    {
        TKept& kept = Kept();
        const std::lock_guard lock(kept.Lock);
        if (kept.Total + ACapacity <= KeptUpTo) {
            kept.Blocks.emplace_back(AData, ACapacity);
            kept.Total += ACapacity;
            return;
        }
    }
    munmap(AData, ACapacity);
}

void PopulateBlock(char* AData, size_t ASize) {
    AdviseLargePages(AData, ASize, LargePage, true);
}

// The threads faulting blocks in behind their fillers, by the block's start: a block waits for its
// thread before its pages move or go.
struct TFaultingIn {
    std::mutex Lock;
    std::vector<std::pair<char*, std::thread>> Threads;
    std::atomic<int> Count{0};
};

// Never destroyed: a block that outlives the statics must still find it.
TFaultingIn& FaultingIn() {
    static TFaultingIn* faulting = new TFaultingIn;
    return *faulting;
}

void FaultInBehind(char* AData, size_t ASize) {
    TFaultingIn& faulting = FaultingIn();
    const std::lock_guard lock(faulting.Lock);
    try {
        faulting.Threads.emplace_back(AData, std::thread([AData, ASize] { TouchLargePages(AData, ASize); }));
        faulting.Count.fetch_add(1, std::memory_order_release);
    } catch (const std::exception&) {
        // No thread to spare: the pages come in as they are used.
    }
}

void WaitForFaultIn(char* AData) {
    TFaultingIn& faulting = FaultingIn();
    if (faulting.Count.load(std::memory_order_acquire) == 0)
        return;
    std::thread thread;
    {
        const std::lock_guard lock(faulting.Lock);
        const auto found = std::find_if(faulting.Threads.begin(), faulting.Threads.end(),
                                        [AData](const auto& AEntry) { return AEntry.first == AData; });
        if (found == faulting.Threads.end())
            return;
        thread = std::move(found->second);
        faulting.Threads.erase(found);
        faulting.Count.fetch_sub(1, std::memory_order_release);
    }
    thread.join();
}

} // namespace

TLargeBlock::TLargeBlock(size_t ASize, bool Populate)
    : TLargeBlock(ASize, Populate ? TFaultIn::Now : TFaultIn::AsUsed) {}

TLargeBlock::TLargeBlock(size_t ASize, TFaultIn How) {
    if (ASize == 0)
        return;
    const size_t rounded = RoundUp(ASize);
    FData = TakeKept(rounded, FCapacity);
    const bool fresh = !FData; // a kept block has its pages already
    if (fresh) {
        FData = MapAligned(rounded);
        FCapacity = rounded;
    }
    FSize = ASize;
    if (How == TFaultIn::Now)
        PopulateBlock(FData, rounded);
    else if (How == TFaultIn::Behind && fresh)
        FaultInBehind(FData, rounded);
}

TLargeBlock::~TLargeBlock() {
    Release();
}

TLargeBlock::TLargeBlock(TLargeBlock&& AOther) noexcept
    : FData(std::exchange(AOther.FData, nullptr)), FSize(std::exchange(AOther.FSize, 0)),
      FCapacity(std::exchange(AOther.FCapacity, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& AOther) noexcept {
    if (this != &AOther) {
        Release();
        FData = std::exchange(AOther.FData, nullptr);
        FSize = std::exchange(AOther.FSize, 0);
        FCapacity = std::exchange(AOther.FCapacity, 0);
    }
    return *this;
}

void TLargeBlock::Grow(size_t ASize) {
    if (FData)
        WaitForFaultIn(FData);
    if (ASize <= FCapacity) {
        FSize = std::max(FSize, ASize);
        return;
    }
    if (!FData) {
        *this = TLargeBlock(ASize, false);
        return;
    }
    const size_t rounded = RoundUp(ASize);
    if (mremap(FData, FCapacity, rounded, 0) != MAP_FAILED) { // the pages after it were free
        AdviseLargePages(FData + FCapacity, rounded - FCapacity, LargePage, false);
        FCapacity = rounded;
        FSize = ASize;
        return;
    }
    // The pages held move into the start of a new block, which keeps its large-page alignment.
    size_t capacity = 0;
    char* target = TakeKept(rounded, capacity);
    if (!target) {
        target = MapAligned(rounded);
        capacity = rounded;
    }
    if (mremap(FData, FCapacity, FCapacity, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
        Keep(target, capacity);
        throw std::bad_alloc();
    }
    FData = target;
    FCapacity = capacity;
    FSize = ASize;
}

void TLargeBlock::Release() {
    if (FData) {
        WaitForFaultIn(FData);
        Keep(FData, FCapacity);
    }
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
}
