#include "workbook/core/large_block.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr size_t LargePage = size_t(2) << 20;

} // namespace

TLargeBlock::TLargeBlock(size_t ASize) {
    if (ASize == 0)
        return;
    // One large page more than asked, so that the block can start on a large page's boundary.
    const size_t rounded = (ASize + LargePage - 1) / LargePage * LargePage;
    const size_t mapped = rounded + LargePage;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    FMapped = memory;
    FMappedSize = mapped;
    const auto start = (reinterpret_cast<uintptr_t>(memory) + LargePage - 1) & ~(LargePage - 1);
    FData = reinterpret_cast<char*>(start);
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
        munmap(FMapped, FMappedSize);
    FMapped = nullptr;
    FData = nullptr;
    FSize = 0;
}
