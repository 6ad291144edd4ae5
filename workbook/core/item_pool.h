#pragma once

#include "workbook/core/large_block.h"
#include "workbook/core/medium_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Objects of one type carved out of large blocks, for the hundreds of thousands of cells a sheet may
// hold: no heap block per object, and the slots of destroyed objects are reused. The memory goes back
// when the pool goes. Blocks are made of 4 KB pages, each starting with the pool's owner, so that an
// object finds its owner from its own address (OwnerOf, see TPageOwner) and needs no pointer to it: a cell
// is two thirds of what it would be with one.
template <typename T> class TItemPool {
public:
    static constexpr size_t PageSize = 4096;

    explicit TItemPool(void* AOwner) : FOwner(AOwner) {}
    ~TItemPool() {
        for (void* block : FBlocks)
            std::free(block);
    }
    TItemPool(const TItemPool&) = delete;
    TItemPool& operator=(const TItemPool&) = delete;

    // The owner given to the pool that made Item.
    static void* OwnerOf(const T* Item) { return TPageOwner<PageSize>::Of(Item); }

    template <typename... TArgs> [[gnu::always_inline]] T* Create(TArgs&&... Args) {
        void* slot = Allocate();
        if constexpr (std::is_nothrow_constructible_v<T, TArgs&&...>) {
            return new (slot) T(std::forward<TArgs>(Args)...);
        } else {
            try {
                return new (slot) T(std::forward<TArgs>(Args)...);
            } catch (...) {
                Release(slot);
                throw;
            }
        }
    }

    // The slots the next Creates take, one after another, while they lie on the page in hand and no
    // slot given back comes first: [First, End), empty when there are none. A caller that makes objects
    // there itself tells how many with TakeInPage before the pool is used again.
    void RoomInPage(T*& First, T*& End) const {
        static_assert(sizeof(TSlot) == sizeof(T), "slots follow each other as objects do");
        First = End = nullptr;
        if (FFree || FPages == 0 || FUsed == SlotsPerPage)
            return;
        First = reinterpret_cast<T*>(PageSlots(FPage) + FUsed);
        End = reinterpret_cast<T*>(PageSlots(FPage) + SlotsPerPage);
    }
    void TakeInPage(size_t ACount) { FUsed += ACount; }

    void Destroy(T* Item) {
        Item->~T();
        Release(Item);
    }

    // The slot handed out Index-th when slots are taken page after page, as objects made one after another
    // take them; nullptr past the pages taken. Only an address: whether an object lives there is the
    // caller's knowledge.
    T* SlotAt(size_t Index) const {
        const size_t page = Index / SlotsPerPage;
        return page < FPageList.size()
                   ? reinterpret_cast<T*>(FPageList[page] + HeaderSize + Index % SlotsPerPage * sizeof(TSlot))
                   : nullptr;
    }

    // The slot after Item (at Index in that order) when it is on the same page; nullptr at a page's end.
    static T* SlotAfter(const T* Item, size_t Index) {
        return (Index + 1) % SlotsPerPage != 0
                   ? const_cast<T*>(reinterpret_cast<const T*>(reinterpret_cast<const TSlot*>(Item) + 1))
                   : nullptr;
    }
    // Apply on each of the first ACount slots in that order, a page's slots at a time.
    template <typename F> void ForEachSlot(size_t ACount, F&& Apply) const {
        for (size_t page = 0; ACount > 0; ++page) {
            TSlot* first = reinterpret_cast<TSlot*>(FPageList[page] + HeaderSize);
            const size_t count = std::min(ACount, SlotsPerPage);
            for (size_t i = 0; i < count; ++i)
                Apply(reinterpret_cast<T*>(first + i));
            ACount -= count;
        }
    }

    // Room for ACount more objects in one block, when more than the block in hand has. A block of
    // several large pages is faulted in behind the objects made in it.
    void Reserve(size_t ACount) {
        if (ACount > FreeInBlock()) {
            const size_t pages = (ACount + SlotsPerPage - 1) / SlotsPerPage;
            FPageList.reserve(FPageList.size() + pages + 1);
            NewBlock(pages, true);
        }
    }

private:
    union TSlot {
        TSlot* Next;
        alignas(T) std::byte Storage[sizeof(T)];
    };
    struct alignas(std::max(alignof(TSlot), alignof(void*))) TPageHeader {
        void* Owner;
    };
    static constexpr size_t HeaderSize =
        (sizeof(TPageHeader) + alignof(TSlot) - 1) / alignof(TSlot) * alignof(TSlot);
    static constexpr size_t SlotsPerPage = (PageSize - HeaderSize) / sizeof(TSlot);
    static_assert(SlotsPerPage > 0, "an object of the pool fits a page");
    // Blocks double from one page, so that a sheet of one cell costs little. Blocks of 64 KB and more are
    // medium blocks (see TMediumBlock), and past a megabyte in all large blocks (see TLargeBlock) of
    // 2 MB: the C library would map blocks of that size on their own and fault them in page by page.
    static constexpr size_t MediumFromPages = TMediumBlock::SmallestSize / PageSize;
    static constexpr size_t LargeFromPages = TMediumBlock::LargestSize / PageSize;
    // Below this a thread costs about what it saves.
    static constexpr size_t FaultInBehindFrom = 2 * TLargeBlock::PageSize;

    size_t FreeInBlock() const {
        // Before the first page, FPages - FPage - 1 wraps to FPages.
        return FPages == 0 ? 0 : (FPages - FPage - 1) * SlotsPerPage + (SlotsPerPage - FUsed);
    }

    [[gnu::always_inline]] void* Allocate() {
        if (FFree) {
            TSlot* slot = FFree;
            FFree = slot->Next;
            return slot;
        }
        if (FPages == 0 || FUsed == SlotsPerPage)
            NextPage();
        return PageSlots(FPage) + FUsed++;
    }

    [[gnu::noinline]] void NextPage() {
        if (FPage + 1 < FPages)
            StartPage(FPage + 1);
        else
            NewBlock(FPages == 0 ? 1 : std::min(2 * FPages, LargeFromPages));
    }

    TSlot* PageSlots(size_t APage) const {
        return reinterpret_cast<TSlot*>(FBlock + APage * PageSize + HeaderSize);
    }

    void NewBlock(size_t APages, bool Filled = false) {
        if (FAllPages + APages >= LargeFromPages) {
            const size_t bytes = std::max(APages * PageSize, TLargeBlock::PageSize);
            TLargeBlock block(bytes, Filled && bytes >= FaultInBehindFrom ? TLargeBlock::TFaultIn::Behind
                                                                          : TLargeBlock::TFaultIn::AsUsed);
            FBlock = block.Data();
            FPages = block.Capacity() / PageSize;
            FLargeBlocks.push_back(std::move(block));
        } else if (APages >= MediumFromPages) {
            FMediumBlocks.emplace_back(APages * PageSize);
            FBlock = FMediumBlocks.back().Data();
            FPages = FMediumBlocks.back().Capacity() / PageSize;
        } else {
            void* block = std::aligned_alloc(PageSize, APages * PageSize);
            if (!block)
                throw std::bad_alloc();
            FBlocks.push_back(block);
            FBlock = static_cast<char*>(block);
            FPages = APages;
        }
        FAllPages += FPages;
        if (Filled) {
            // Its first page is written when the first object is made there: a block reserved ahead is
            // being faulted in behind, and writing its first page now would fault that page in here.
            FPage = BeforeFirstPage;
            FUsed = SlotsPerPage;
        } else {
            StartPage(0);
        }
    }

    // The owner goes to the start of a page as it is taken into use: a large block's pages are faulted
    // in only when objects are made in them.
    void StartPage(size_t APage) {
        FPage = APage;
        FUsed = 0;
        TPageOwner<PageSize>::Set(FBlock + APage * PageSize, FOwner);
        FPageList.push_back(FBlock + APage * PageSize);
    }

    void Release(void* Slot) {
        auto* slot = static_cast<TSlot*>(Slot);
        slot->Next = FFree;
        FFree = slot;
    }

    void* FOwner;
    std::vector<void*> FBlocks; // from the heap
    std::vector<TMediumBlock> FMediumBlocks;
    std::vector<TLargeBlock> FLargeBlocks;
    char* FBlock = nullptr; // the block objects are made in
    size_t FPages = 0;      // of that block
    // Before a block's first page: the next page taken is page 0.
    static constexpr size_t BeforeFirstPage = ~size_t(0);
    size_t FPage = 0; // the page of the block objects are made in, or BeforeFirstPage
    size_t FUsed = 0; // the slots of that page in use
    size_t FAllPages = 0;
    TSlot* FFree = nullptr;       // slots of destroyed objects
    std::vector<char*> FPageList; // the pages in the order they were taken into use
};
