#include "platform/slot_pool.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

TSlotPool::TSlotPool(void* AOwner, const TLayout& ALayout)
    : FOwner(AOwner), FSlotSize(uint32_t(ALayout.SlotSize)), FHeaderSize(uint32_t(ALayout.HeaderSize)),
      FSlotsPerPage(uint32_t(ALayout.SlotsPerPage)), FUsed(FSlotsPerPage) {
    if (ALayout.SlotsPerPage == 0)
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
    FSlots = nullptr;
    FUsed = FSlotsPerPage;
    FAllPages = 0;
    FFree = nullptr;
}

size_t TSlotPool::FreeInBlock() const {
    // Before the block's first page, FPages - page - 1 wraps to FPages.
    return FPages == 0 ? 0 : (FPages - PageInHand() - 1) * FSlotsPerPage + (FSlotsPerPage - FUsed);
}

void TSlotPool::Reserve(size_t ACount) {
    if (ACount <= FreeInBlock())
        return;
    const size_t pages = (ACount + FSlotsPerPage - 1) / FSlotsPerPage;
    FPageList.reserve(FPageList.size() + pages + 1);
    NewBlock(pages, true);
}

void TSlotPool::NextPage() {
    if (const size_t next = PageInHand() + 1; next < FPages) // also page 0 of a block reserved ahead
        StartPage(next);
    else
        NewBlock(FPages == 0 ? 1 : std::min(2 * size_t(FPages), LargeFromPages), false);
}

void TSlotPool::NewBlock(size_t APages, bool AFilled) {
    if (FAllPages + APages >= LargeFromPages) {
        const size_t bytes = std::max(APages * PageSize, TLargeBlock::LargePageSize);
        FLargeBlocks.emplace_back(bytes, AFilled && bytes >= FaultInBehindFrom ? TLargeBlock::TFaultIn::Behind
                                                                               : TLargeBlock::TFaultIn::Now);
        FBlock = FLargeBlocks.back().Data();
        FPages = uint32_t(FLargeBlocks.back().Capacity() / PageSize);
    } else if (APages >= MediumFromPages) {
        FMediumBlocks.emplace_back(APages * PageSize);
        FBlock = FMediumBlocks.back().Data();
        FPages = uint32_t(FMediumBlocks.back().Capacity() / PageSize);
    } else {
        FHeapBlocks.push_back(nullptr); // room for it first: a block the list cannot hold would be lost
        void* block = std::aligned_alloc(PageSize, APages * PageSize);
        if (!block) {
            FHeapBlocks.pop_back();
            throw std::bad_alloc();
        }
        FHeapBlocks.back() = block;
        FBlock = static_cast<char*>(block);
        FPages = uint32_t(APages);
    }
    FAllPages += FPages;
    // A block reserved ahead is being faulted in behind the slots taken from it: its first page is
    // written when its first slot is taken, not here, which would fault that page in on this thread.
    FSlots = nullptr;
    FUsed = FSlotsPerPage;
    if (!AFilled)
        StartPage(0);
}

// The owner goes to the start of a page as it is taken into use: a large block's pages are faulted in
// only when slots are taken from them.
void TSlotPool::StartPage(size_t APage) {
    char* const page = FBlock + APage * PageSize;
    *reinterpret_cast<void**>(page) = FOwner;
    FPageList.push_back(page);
    FSlots = page + FHeaderSize;
    FUsed = 0;
}
