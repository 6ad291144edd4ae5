#pragma once

#include "platform/slot_pool.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

// The cells of a sheet (and other items of a workbook) in a slot pool (see TSlotPool): a cell finds its
// sheet's cells from its own address (OwnerOf) and needs no pointer to them, which makes it two thirds
// of what it would be with one. Slots taken one after another lie in page order, so that the items made
// in order can be walked and found by their index without a list of them (SlotAt, ForEachSlot).
template <typename T> class TItemPool {
public:
    explicit TItemPool(void* AOwner) : FPool(AOwner, Layout) {}

    // The owner given to the pool that made Item.
    static void* OwnerOf(const T* Item) { return TSlotPool::OwnerOf(Item); }

    template <typename... TArgs> [[gnu::always_inline]] T* Create(TArgs&&... Args) {
        void* slot = FPool.Take();
        if constexpr (std::is_nothrow_constructible_v<T, TArgs&&...>) {
            return new (slot) T(std::forward<TArgs>(Args)...);
        } else {
            try {
                return new (slot) T(std::forward<TArgs>(Args)...);
            } catch (...) {
                FPool.Give(slot);
                throw;
            }
        }
    }

    void Destroy(T* Item) {
        Item->~T();
        FPool.Give(Item);
    }

    // The slots the next Creates take (see TSlotPool::RoomInPage).
    void RoomInPage(T*& First, T*& End) const {
        static_assert(Layout.SlotSize == sizeof(T), "slots follow each other as objects do");
        char *first, *end;
        FPool.RoomInPage(first, end);
        First = reinterpret_cast<T*>(first);
        End = reinterpret_cast<T*>(end);
    }
    void TakeInPage(size_t ACount) { FPool.TakeInPage(ACount); }

    // The slot handed out Index-th when slots are taken page after page, as objects made one after another
    // take them; nullptr past the pages taken. Only an address: whether an object lives there is the
    // caller's knowledge.
    T* SlotAt(size_t Index) const {
        const size_t page = Index / Layout.SlotsPerPage;
        return page < FPool.PageCount() ? reinterpret_cast<T*>(FPool.Page(page) + Layout.HeaderSize +
                                                               Index % Layout.SlotsPerPage * Layout.SlotSize)
                                        : nullptr;
    }
    // The slot after Item (at Index in that order) when it is on the same page; nullptr at a page's end.
    static T* SlotAfter(const T* Item, size_t Index) {
        static_assert(Layout.SlotSize == sizeof(T), "slots follow each other as objects do");
        return (Index + 1) % Layout.SlotsPerPage != 0 ? const_cast<T*>(Item + 1) : nullptr;
    }
    // Apply on each of the first ACount slots in that order, a page's slots at a time.
    template <typename F> void ForEachSlot(size_t ACount, F&& Apply) const {
        for (size_t page = 0; ACount > 0; ++page) {
            char* const first = FPool.Page(page) + Layout.HeaderSize;
            const size_t count = std::min(ACount, Layout.SlotsPerPage);
            for (size_t i = 0; i < count; ++i)
                Apply(reinterpret_cast<T*>(first + i * Layout.SlotSize));
            ACount -= count;
        }
    }

    // Room for ACount more objects in one block, when more than the block in hand has. A block of several
    // large pages is faulted in behind the objects made in it.
    void Reserve(size_t ACount) { FPool.Reserve(ACount); }

private:
    static constexpr TSlotPool::TLayout Layout = TSlotPool::LayoutOf(sizeof(T), alignof(T));
    static_assert(Layout.SlotsPerPage > 0, "an object of the pool fits a page");

    TSlotPool FPool;
};
