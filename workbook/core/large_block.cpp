#include "workbook/core/large_block.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr size_t LargePage = size_t(2) << 20;
// The largest block kept for the next one once it is released: enough for a workbook of a million
// cells, little beside what the C library's heap itself keeps of freed memory.
constexpr size_t KeptUpTo = size_t(32) << 20;

char* AlignedStart(void* AMapped) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(AMapped) + LargePage - 1) & ~(LargePage - 1));
}

// The last block released, for the next one: a file saved or read again finds its pages in place
// instead of faulting in and clearing fresh ones. Given back lazily (MADV_FREE), the pages went to
// the system's reclaim of page cache at once and had to be faulted in again.
struct TKeptMapping {
    std::mutex Lock;
    void* Mapped = nullptr;
    size_t Size = 0;
};

TKeptMapping& Kept() {
    static TKeptMapping kept;
    return kept;
}

// The kept mapping when it holds ARounded bytes from a large page's boundary on, else none.
void* TakeKept(size_t ARounded, size_t& AMappedSize) {
    TKeptMapping& kept = Kept();
    const std::lock_guard lock(kept.Lock);
    if (!kept.Mapped ||
        static_cast<char*>(kept.Mapped) + kept.Size - AlignedStart(kept.Mapped) < std::ptrdiff_t(ARounded))
        return nullptr;
    AMappedSize = std::exchange(kept.Size, 0);
    return std::exchange(kept.Mapped, nullptr);
}

// Keeps the mapping for the next block in place of the one kept before.
void Keep(void* AMapped, size_t AMappedSize) {
    if (AMappedSize <= KeptUpTo) {
        TKeptMapping& kept = Kept();
        const std::lock_guard lock(kept.Lock);
        std::swap(AMapped, kept.Mapped);
        std::swap(AMappedSize, kept.Size);
    }
    if (AMapped)
        munmap(AMapped, AMappedSize);
}

} // namespace

TLargeBlock::TLargeBlock(size_t ASize) {
    if (ASize == 0)
        return;
    const size_t rounded = (ASize + LargePage - 1) / LargePage * LargePage;
    size_t mapped = 0;
    void* memory = TakeKept(rounded, mapped);
    if (!memory) {
        // One large page more than asked, so that the block can start on a large page's boundary.
        mapped = rounded + LargePage;
        memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
    }
    FMapped = memory;
    FMappedSize = mapped;
    FData = AlignedStart(memory);
    FSize = ASize;
    // Both are hints: without large pages or the populate call the block is faulted in as it is used.
    madvise(FData, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(FData, rounded, MADV_POPULATE_WRITE);
#endif
}

TLargeBlock::~TLargeBlock() {
    Release();
}

TLargeBlock::TLargeBlock(TLargeBlock&& AOther) noexcept
    : FData(std::exchange(AOther.FData, nullptr)), FSize(std::exchange(AOther.FSize, 0)),
      FMapped(std::exchange(AOther.FMapped, nullptr)), FMappedSize(std::exchange(AOther.FMappedSize, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& AOther) noexcept {
    if (this != &AOther) {
        Release();
        FData = std::exchange(AOther.FData, nullptr);
        FSize = std::exchange(AOther.FSize, 0);
        FMapped = std::exchange(AOther.FMapped, nullptr);
        FMappedSize = std::exchange(AOther.FMappedSize, 0);
    }
    return *this;
}

void TLargeBlock::Release() {
    if (FMapped)
        Keep(FMapped, FMappedSize);
    FMapped = nullptr;
    FData = nullptr;
    FSize = 0;
}
