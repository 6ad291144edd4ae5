#include "platform/slot_pool.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

TSlotPool::TSlotPool(void* AOwner, const TLayout& ALayout)
    : FOwner(AOwner), FLayout(ALayout), FUsed(ALayout.SlotsPerPage) {
    if (FLayout.SlotsPerPage == 0)
        throw std::invalid_argument("TSlotPool: slots too large for a page");
}

void TSlotPool::Clear() noexcept {
    for (void* block : FHeapBlocks)
        std::free(block);
    FHeapBlocks.clear();
    FMediumBlocks.clear();
    FLargeBlocks.clear();
    FPageList.clear();
    FBlock = nullptr;
    FPages = 0;
    FPage = BeforeFirstPage;
    FSlots = nullptr;
    FUsed = FLayout.SlotsPerPage;
    FAllPages = 0;
    FFree = nullptr;
}

size_t TSlotPool::FreeInBlock() const {
    // Before the block's first page, FPages - FPage - 1 wraps to FPages.
    return FPages == 0 ? 0 : (FPages - FPage - 1) * FLayout.SlotsPerPage + (FLayout.SlotsPerPage - FUsed);
}

void TSlotPool::Reserve(size_t ACount) {
    if (ACount <= FreeInBlock())
        return;
    const size_t pages = (ACount + FLayout.SlotsPerPage - 1) / FLayout.SlotsPerPage;
    FPageList.reserve(FPageList.size() + pages + 1);
    NewBlock(pages, true);
}

void TSlotPool::NextPage() {
    if (FPage + 1 < FPages) // also page 0 of a block reserved ahead
        StartPage(FPage + 1);
    else
        NewBlock(FPages == 0 ? 1 : std::min(2 * FPages, LargeFromPages), false);
}

void TSlotPool::NewBlock(size_t APages, bool AFilled) {
    if (FAllPages + APages >= LargeFromPages) {
        const size_t bytes = std::max(APages * PageSize, TLargeBlock::LargePageSize);
        FLargeBlocks.reserve(FLargeBlocks.size() + 1);
        FLargeBlocks.emplace_back(bytes, AFilled && bytes >= FaultInBehindFrom
                                             ? TLargeBlock::TFaultIn::Behind
                                             : TLargeBlock::TFaultIn::AsUsed);
        FBlock = FLargeBlocks.back().Data();
        FPages = FLargeBlocks.back().Capacity() / PageSize;
    } else if (APages >= MediumFromPages) {
        FMediumBlocks.reserve(FMediumBlocks.size() + 1);
        FMediumBlocks.emplace_back(APages * PageSize);
        FBlock = FMediumBlocks.back().Data();
        FPages = FMediumBlocks.back().Capacity() / PageSize;
    } else {
        FHeapBlocks.reserve(FHeapBlocks.size() + 1);
        void* block = std::aligned_alloc(PageSize, APages * PageSize);
        if (!block)
            throw std::bad_alloc();
        FHeapBlocks.push_back(block);
        FBlock = static_cast<char*>(block);
        FPages = APages;
    }
    FAllPages += FPages;
    // A block reserved ahead is being faulted in behind the slots taken from it: its first page is
    // written when its first slot is taken, not here, which would fault that page in on this thread.
    FPage = BeforeFirstPage;
    FUsed = FLayout.SlotsPerPage;
    if (!AFilled)
        StartPage(0);
}

// The owner goes to the start of a page as it is taken into use: a large block's pages are faulted in
// only when slots are taken from them.
void TSlotPool::StartPage(size_t APage) {
    char* const page = FBlock + APage * PageSize;
    *reinterpret_cast<void**>(page) = FOwner;
    FPageList.push_back(page);
    FPage = APage;
    FSlots = page + FLayout.HeaderSize;
    FUsed = 0;
}
