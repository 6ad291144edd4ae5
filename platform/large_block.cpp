/*
 * Hands out large-page memory from TPageStore and gives it back on release, tracking how far each
 * block's pages are ready. A block taken with Behind gets a thread that faults its pages in. That
 * thread is listed by the block's start in a process-wide registry, and Grow and Release join it
 * before the pages move or go. Grow extends a block in place with mremap, or else moves the held
 * pages into a newly taken block. Ready extends the faulted-in prefix on demand.
 */
#include "platform/large_block.h"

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

// The threads faulting blocks in behind their fillers, by the block's start: a block waits for its
// thread before its pages move or go.
struct TFaultingIn {
    std::mutex Lock;
    std::vector<std::pair<char*, std::thread>> Threads;
    // Lets WaitForFaultIn skip the lock when no thread runs anywhere.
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
        faulting.Threads.emplace_back(AData,
                                      std::thread([AData, ASize] { TPageStore::FaultIn(AData, ASize); }));
        // Raised only after the entry is stored, under the lock, so a waiter that sees it nonzero
        // finds the entry.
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
        // Moved out and joined after the lock is dropped, so other blocks can register or wait
        // while this fault-in ends.
        thread = std::move(found->second);
        faulting.Threads.erase(found);
        faulting.Count.fetch_sub(1, std::memory_order_release);
    }
    thread.join();
}

} // namespace

TLargeBlock::TLargeBlock(size_t ASize, TFaultIn How) {
    if (ASize == 0)
        return;
    bool fresh = false; // a kept block has its pages already
    FData = TPageStore::Take(ASize, FCapacity, &fresh);
    FSize = ASize;
    if (How == TFaultIn::Now) {
        TPageStore::AdviseWhole(FData, FCapacity, true);
    } else if (How == TFaultIn::Behind && fresh) {
        TPageStore::AdviseWhole(FData, FCapacity, false);
        FaultInBehind(FData, FCapacity);
    }
    // Only AsUsed on fresh small pages starts at 0, so Ready brings pages in a large page at a
    // time as the writer advances; otherwise the whole capacity counts as ready.
    FReady = How == TFaultIn::AsUsed && fresh && !TPageStore::LargePages() ? 0 : FCapacity;
}

TLargeBlock::~TLargeBlock() {
    Release();
}

TLargeBlock::TLargeBlock(TLargeBlock&& AOther) noexcept
    : FData(std::exchange(AOther.FData, nullptr)), FSize(std::exchange(AOther.FSize, 0)),
      FCapacity(std::exchange(AOther.FCapacity, 0)), FReady(std::exchange(AOther.FReady, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& AOther) noexcept {
    if (this != &AOther) {
        Release();
        FData = std::exchange(AOther.FData, nullptr);
        FSize = std::exchange(AOther.FSize, 0);
        FCapacity = std::exchange(AOther.FCapacity, 0);
        FReady = std::exchange(AOther.FReady, 0);
    }
    return *this;
}

void TLargeBlock::Grow(size_t ASize) {
    // The mremap calls below move or extend pages the thread may still be touching.
    if (FData)
        WaitForFaultIn(FData);
    // The size never shrinks here: Grow(10) on a block of size 100 keeps 100.
    if (ASize <= FCapacity) {
        FSize = std::max(FSize, ASize);
        return;
    }
    if (!FData) {
        *this = TLargeBlock(ASize, TFaultIn::AsUsed);
        return;
    }
    const size_t rounded = TPageStore::RoundUp(ASize);
    // Flags 0 extends only in place; failure means the addresses after the block are taken.
    if (mremap(FData, FCapacity, rounded, 0) != MAP_FAILED) { // the pages after it were free
        TPageStore::Advise(FData + FCapacity, rounded - FCapacity);
        if (FReady == FCapacity && TPageStore::LargePages())
            FReady = rounded;
        FCapacity = rounded;
        FSize = ASize;
        return;
    }
    // The pages held move into the start of a new block, which keeps its large-page alignment.
    size_t capacity = 0;
    bool fresh = false;
    char* target = TPageStore::Take(rounded, capacity, &fresh);
    // MREMAP_FIXED puts the held pages over the start of target; on failure target goes back and
    // the block is unchanged.
    if (mremap(FData, FCapacity, FCapacity, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
        TPageStore::Give(target, capacity);
        throw std::bad_alloc();
    }
    if (FReady == FCapacity && (!fresh || TPageStore::LargePages()))
        FReady = capacity;
    FData = target;
    FCapacity = capacity;
    FSize = ASize;
}

size_t TLargeBlock::Ready(size_t AEnd) {
    if (FReady < std::min(AEnd, FCapacity)) {
        // Example with 2 MB large pages: FReady 0, AEnd 3 MB and capacity 8 MB give end 4 MB, so
        // [0, 4 MB) is advised and faulted in now.
        const size_t end = std::min(TPageStore::RoundUp(AEnd), FCapacity);
        TPageStore::AdviseWhole(FData + FReady, end - FReady, true);
        FReady = end;
    }
    return FReady;
}

void TLargeBlock::Release() {
    if (FData) {
        // The thread must finish before the store can hand these pages to another block.
        WaitForFaultIn(FData);
        TPageStore::Give(FData, FCapacity);
    }
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
    FReady = 0;
}
