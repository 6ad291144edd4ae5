#include "platform/page_store.h"

#include "platform/env_setting.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t LargePage = TPageStore::LargePageSize;

size_t InitialBudget() {
    const uint64_t kb =
        TEnvSetting::Number("QZ_MEMORY_KEEP_KB", TPageStore::DefaultBudget >> 10, "kilobytes");
    return kb > (SIZE_MAX >> 10) ? SIZE_MAX : size_t(kb) << 10;
}

bool InitialLargePages() {
    return TEnvSetting::IsOn("QZ_LARGE_PAGES", true);
}

struct TBlock {
    char* Data;
    size_t Size;
};

// The blocks kept, oldest first, and the settings. The settings change under the lock, and a block is
// kept only under it: once a change has returned, nothing is kept against it.
struct TStore {
    std::mutex Lock;
    std::vector<TBlock> Kept;
    size_t Total = 0;
    std::atomic<size_t> Budget{InitialBudget()};
    std::atomic<bool> LargePages{InitialLargePages()};
};

// Never destroyed: blocks may be given back while the program ends.
TStore& Store() {
    static TStore* const store = new TStore;
    return *store;
}

void Unmap(const TBlock& ABlock) noexcept {
    UnpoisonKept(ABlock.Data, ABlock.Size); // the addresses may be mapped again for anything
    munmap(ABlock.Data, ABlock.Size);
}

// A fresh private mapping of ASize bytes (whole large pages) that starts on a large page's boundary.
char* MapAligned(size_t ASize) {
    // Mapped with a large page to spare, then cut down to the aligned part.
    const size_t mapped = ASize + LargePage;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + LargePage - 1) & ~(LargePage - 1);
    const size_t head = size_t(start - reinterpret_cast<uintptr_t>(memory));
    if (head > 0)
        munmap(memory, head);
    if (mapped - head > ASize)
        munmap(reinterpret_cast<void*>(start + ASize), mapped - head - ASize);
    if (TPageStore::LargePages())
        madvise(reinterpret_cast<void*>(start), ASize, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(start);
}

// The smallest kept block of ASize bytes up to twice that, taken out of the kept ones.
bool TakeKept(size_t ASize, TBlock& ABlock) {
    TStore& store = Store();
    const std::lock_guard lock(store.Lock);
    auto best = store.Kept.end();
    for (auto it = store.Kept.begin(); it != store.Kept.end(); ++it)
        if (it->Size >= ASize && it->Size / 2 <= ASize && (best == store.Kept.end() || it->Size < best->Size))
            best = it;
    if (best == store.Kept.end())
        return false;
    ABlock = *best;
    store.Total -= best->Size;
    store.Kept.erase(best);
    return true;
}

// The oldest kept blocks taken out until AFree bytes of the budget are free; under the store's lock.
std::vector<TBlock> TakeOldest(TStore& AStore, size_t AFree) {
    std::vector<TBlock> gone;
    const size_t budget = AStore.Budget.load(std::memory_order_relaxed);
    size_t count = 0, total = AStore.Total;
    while (count < AStore.Kept.size() && total + AFree > budget)
        total -= AStore.Kept[count++].Size;
    gone.assign(AStore.Kept.begin(),
                AStore.Kept.begin() + ptrdiff_t(count)); // may throw: nothing changed yet
    AStore.Kept.erase(AStore.Kept.begin(), AStore.Kept.begin() + ptrdiff_t(count));
    AStore.Total = total;
    return gone;
}

void UnmapAll(const std::vector<TBlock>& ABlocks) noexcept {
    for (const TBlock& block : ABlocks)
        Unmap(block);
}

// Every kept block taken out; under the store's lock.
std::vector<TBlock> TakeAll(TStore& AStore) {
    std::vector<TBlock> gone;
    gone.swap(AStore.Kept);
    AStore.Total = 0;
    return gone;
}

} // namespace

size_t TPageStore::RoundUp(size_t ASize) {
    // A mapping is made with a large page to spare (see MapAligned): that must not wrap either.
    if (ASize > SIZE_MAX - 2 * LargePage)
        throw std::bad_alloc();
    return (std::max<size_t>(ASize, 1) + LargePage - 1) / LargePage * LargePage;
}

char* TPageStore::Take(size_t ASize, size_t& ACapacity, bool* AFresh) {
    const size_t rounded = RoundUp(ASize);
    TBlock block{nullptr, 0};
    const bool kept = TakeKept(rounded, block);
    if (AFresh)
        *AFresh = !kept;
    if (kept) {
        UnpoisonKept(block.Data, block.Size);
        ACapacity = block.Size;
        return block.Data;
    }
    ACapacity = rounded;
    return MapAligned(rounded);
}

void TPageStore::Give(char* AData, size_t ACapacity) noexcept {
    if (!AData)
        return;
    TStore& store = Store();
    const TBlock block{AData, ACapacity};
    PoisonKept(AData, ACapacity);
    bool kept = false;
    std::vector<TBlock> gone;
    try {
        const std::lock_guard lock(store.Lock);
        if (store.LargePages.load(std::memory_order_relaxed) &&
            ACapacity <= store.Budget.load(std::memory_order_relaxed)) {
            store.Kept.reserve(store.Kept.size() + 1);
            gone = TakeOldest(store, ACapacity);
            store.Kept.push_back(block);
            store.Total += ACapacity;
            kept = true;
        }
    } catch (const std::bad_alloc&) { // no room to note it: it goes
    }
    if (!kept)
        Unmap(block);
    UnmapAll(gone);
}

void TPageStore::Trim() {
    TStore& store = Store();
    std::vector<TBlock> gone;
    {
        const std::lock_guard lock(store.Lock);
        gone = TakeAll(store);
    }
    UnmapAll(gone);
}

size_t TPageStore::Budget() {
    return Store().Budget.load(std::memory_order_relaxed);
}

void TPageStore::SetBudget(size_t ABytes) {
    TStore& store = Store();
    std::vector<TBlock> gone;
    {
        const std::lock_guard lock(store.Lock);
        store.Budget.store(ABytes, std::memory_order_relaxed);
        gone = TakeOldest(store, 0);
    }
    UnmapAll(gone);
}

size_t TPageStore::Kept() {
    TStore& store = Store();
    const std::lock_guard lock(store.Lock);
    return store.Total;
}

bool TPageStore::LargePages() {
    return Store().LargePages.load(std::memory_order_relaxed);
}

void TPageStore::SetLargePages(bool AOn) {
    TStore& store = Store();
    std::vector<TBlock> gone;
    {
        const std::lock_guard lock(store.Lock);
        store.LargePages.store(AOn, std::memory_order_relaxed);
        if (!AOn)
            gone = TakeAll(store);
    }
    UnmapAll(gone);
}

namespace {

// The whole large pages inside [ABegin, ABegin + ASize) advised for large pages: where they start and how
// long they are, 0 when there are none.
std::pair<char*, size_t> AdviseLargePages(void* ABegin, size_t ASize) {
    const uintptr_t from = (reinterpret_cast<uintptr_t>(ABegin) + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(ABegin) + ASize) & ~(LargePage - 1);
    if (from >= to)
        return {nullptr, 0};
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    return {reinterpret_cast<char*>(from), size_t(to - from)};
}

} // namespace

void TPageStore::Advise(void* ABegin, size_t ASize) {
    if (LargePages())
        AdviseLargePages(ABegin, ASize);
}

void TPageStore::AdviseWhole(void* ABegin, size_t ASize, bool APopulate) {
    const auto [from, size] = AdviseLargePages(ABegin, ASize);
    if (APopulate && size > 0)
        FaultIn(from, size);
}

void TPageStore::FaultIn([[maybe_unused]] void* ABegin, [[maybe_unused]] size_t ASize) {
#ifdef MADV_POPULATE_WRITE
    // The kernel faults the pages in for writing and leaves present ones and their bytes alone; one call
    // per large page holds the address space's lock only that long.
    char* const begin = static_cast<char*>(ABegin);
    for (size_t at = 0; at < ASize; at += LargePage)
        if (madvise(begin + at, std::min(LargePage, ASize - at), MADV_POPULATE_WRITE) != 0)
            return; // an old kernel, or no memory: the pages come in as they are used
#endif
}

void PoisonKept([[maybe_unused]] const void* ABegin, [[maybe_unused]] size_t ASize) noexcept {
    ASAN_POISON_MEMORY_REGION(ABegin, ASize);
}

void UnpoisonKept([[maybe_unused]] const void* ABegin, [[maybe_unused]] size_t ASize) noexcept {
    ASAN_UNPOISON_MEMORY_REGION(ABegin, ASize);
}
