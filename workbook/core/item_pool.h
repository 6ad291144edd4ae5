#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Objects of one type carved out of large blocks, for the hundreds of thousands of cells a sheet may
// hold: no heap block per object, and the slots of destroyed objects are reused. The memory goes back
// when the pool goes.
template <typename T> class TItemPool {
public:
    TItemPool() = default;
    TItemPool(const TItemPool&) = delete;
    TItemPool& operator=(const TItemPool&) = delete;

    template <typename... TArgs> T* Create(TArgs&&... Args) {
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

    void Destroy(T* Item) {
        Item->~T();
        Release(Item);
    }

private:
    union TSlot {
        TSlot* Next;
        alignas(T) std::byte Storage[sizeof(T)];
    };
    // Blocks double from a few slots, so that a sheet of one cell costs little, up to a size below
    // the one the C library hands to mmap, so that their memory is reused from the heap instead of
    // being mapped and faulted in anew for every workbook.
    static constexpr size_t FirstBlockSlots = 16;
    static constexpr size_t MaxBlockSlots = std::max<size_t>(FirstBlockSlots, (96 * 1024) / sizeof(TSlot));

    void* Allocate() {
        if (FFree) {
            TSlot* slot = FFree;
            FFree = slot->Next;
            return slot;
        }
        if (FBlocks.empty() || FUsed == FBlockSlots) {
            FBlockSlots = FBlocks.empty() ? FirstBlockSlots : std::min(2 * FBlockSlots, MaxBlockSlots);
            FBlocks.emplace_back(new TSlot[FBlockSlots]);
            FUsed = 0;
        }
        return &FBlocks.back()[FUsed++];
    }

    void Release(void* Slot) {
        auto* slot = static_cast<TSlot*>(Slot);
        slot->Next = FFree;
        FFree = slot;
    }

    std::vector<std::unique_ptr<TSlot[]>> FBlocks;
    size_t FBlockSlots = 0; // of the last block
    size_t FUsed = 0;
    TSlot* FFree = nullptr;
};
