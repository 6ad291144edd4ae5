#pragma once

#include "platform/large_block.h"
#include "platform/medium_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Objects of one size carved out of blocks of 4 KB pages, for the hundreds of thousands of small objects
// a large document is made of (a sheet's cells, a tree's nodes): no heap block per object, and the slots of
// objects destroyed are taken again. Each page starts with the pool's owner, so that an object finds its
// owner from its own address (OwnerOf) and needs no pointer to it. Blocks double from one page, so that a
// pool of one object costs little: from the heap, from 64 KB on medium blocks (see TMediumBlock), and past a
// megabyte in all large blocks (see TLargeBlock) of 2 MB: the C library would map blocks of that size on
// their own and fault them in page by page. The memory goes back when the pool goes or is cleared; a pool
// holds none it does not use for its slots. The objects are the owner's: the pool neither makes nor destroys
// them. A pool belongs to one thread at a time.
class TSlotPool {
public:
    static constexpr size_t PageSize = 4096;

    // Where a page's slots start and how many it holds, for objects of a size and alignment.
    struct TLayout {
        size_t SlotSize;
        size_t HeaderSize;
        size_t SlotsPerPage;
    };
    static constexpr TLayout LayoutOf(size_t ASize, size_t AAlign) {
        const size_t align = std::max(AAlign, alignof(void*)); // a slot given back holds the next one
        const size_t slot = (std::max(ASize, sizeof(void*)) + align - 1) / align * align;
        const size_t header = (sizeof(void*) + align - 1) / align * align;
        return {slot, header, header < PageSize ? (PageSize - header) / slot : 0};
    }

    // Throws std::invalid_argument when no slot of ALayout fits a page.
    TSlotPool(void* AOwner, const TLayout& ALayout);
    ~TSlotPool() { Clear(); }
    TSlotPool(const TSlotPool&) = delete;
    TSlotPool& operator=(const TSlotPool&) = delete;

    // The owner given to the pool that handed out ASlot.
    static void* OwnerOf(const void* ASlot) {
        return *reinterpret_cast<void* const*>(reinterpret_cast<uintptr_t>(ASlot) & ~(PageSize - 1));
    }

    // A slot: the last one given back, else the next of the page in hand. Throws std::bad_alloc.
    [[gnu::always_inline]] void* Take() {
        if (void* slot = FFree) {
            FFree = *static_cast<void**>(slot);
            return slot;
        }
        if (FUsed == FSlotsPerPage)
            NextPage();
        return FSlots + size_t(FUsed++) * FSlotSize;
    }
    void Give(void* ASlot) {
        *static_cast<void**>(ASlot) = FFree;
        FFree = ASlot;
    }

    // The slots the next Takes hand out one after another while they lie on the page in hand and no slot
    // given back comes first: [AFirst, AEnd), empty when there are none. A caller that makes objects there
    // itself tells how many with TakeInPage before the pool is used again.
    void RoomInPage(char*& AFirst, char*& AEnd) const {
        AFirst = AEnd = nullptr;
        if (FFree || FUsed == FSlotsPerPage)
            return;
        AFirst = FSlots + size_t(FUsed) * FSlotSize;
        AEnd = FSlots + size_t(FSlotsPerPage) * FSlotSize;
    }
    void TakeInPage(size_t ACount) { FUsed += uint32_t(ACount); }

    // The pages in the order they were taken into use: slots taken one after another lie in them in
    // that order, from each page's HeaderSize on.
    size_t PageCount() const { return FPageList.size(); }
    char* Page(size_t AIndex) const { return FPageList[AIndex]; }

    // Room for ACount more slots in one block, when the block in hand has less. A block of several large
    // pages is faulted in behind the slots taken from it, for a caller that fills it.
    void Reserve(size_t ACount);
    // Every slot back and the memory with it; what lived in the slots must be gone.
    void Clear() noexcept;

private:
    // Below this a thread costs about what it saves.
    static constexpr size_t FaultInBehindFrom = 2 * TLargeBlock::LargePageSize;
    static constexpr size_t MediumFromPages = TMediumBlock::SmallestSize / PageSize;
    static constexpr size_t LargeFromPages = TMediumBlock::LargestSize / PageSize;

    size_t FreeInBlock() const;
    // The page of the block slots are taken from, or BeforeFirstPage (the next page taken is page 0).
    static constexpr size_t BeforeFirstPage = ~size_t(0);
    size_t PageInHand() const { return FSlots ? size_t(FSlots - FBlock) / PageSize : BeforeFirstPage; }
    [[gnu::noinline]] void NextPage();
    void NewBlock(size_t APages, bool AFilled);
    void StartPage(size_t APage);

    // Small: a sheet of a workbook has a pool of its own, and a file may name thousands of sheets.
    void* const FOwner;
    const uint32_t FSlotSize, FHeaderSize, FSlotsPerPage;
    uint32_t FUsed; // slots taken from the page in hand; all of them while there is none
    std::vector<void*> FHeapBlocks;
    std::vector<TMediumBlock> FMediumBlocks;
    std::vector<TLargeBlock> FLargeBlocks;
    char* FBlock = nullptr; // the block slots are taken from
    char* FSlots = nullptr; // the first slot of the page in hand, null before the block's first page
    uint32_t FPages = 0;    // of that block
    uint32_t FAllPages = 0;
    void* FFree = nullptr; // slots given back, each holding the next
    std::vector<char*> FPageList;
};
