#pragma once

#include "platform/large_block.h"
#include "platform/medium_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A growing array of plain values (pointers, keys) that grows with realloc: the C library extends a
// block in place or remaps its pages instead of copying them into a fresh block, as std::vector must.
// For the lists a sheet keeps per cell, where each doubling of a vector would take fresh pages and copy
// the old ones. An array of 64 KB and more lives in a medium block (see TMediumBlock), one of a megabyte
// and more in a large block (see TLargeBlock), which grows the way realloc does and whose room counts
// as far as it is made ready (see TLargeBlock::Ready).
template <typename T> class TGrowArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "TGrowArray holds plain values only");

public:
    TGrowArray() = default;
    ~TGrowArray() { FreeHeap(); }
    TGrowArray(const TGrowArray&) = delete;
    TGrowArray& operator=(const TGrowArray&) = delete;
    TGrowArray(TGrowArray&& Other) noexcept
        : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
          FCapacity(std::exchange(Other.FCapacity, 0)), FMedium(std::move(Other.FMedium)),
          FLarge(std::move(Other.FLarge)) {}
    TGrowArray& operator=(TGrowArray&& Other) noexcept {
        if (this != &Other) {
            FreeHeap();
            FData = std::exchange(Other.FData, nullptr);
            FSize = std::exchange(Other.FSize, 0);
            FCapacity = std::exchange(Other.FCapacity, 0);
            FMedium = std::move(Other.FMedium);
            FLarge = std::move(Other.FLarge);
        }
        return *this;
    }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    T& operator[](size_t Index) { return FData[Index]; }
    const T& operator[](size_t Index) const { return FData[Index]; }
    const T& front() const { return FData[0]; }
    const T& back() const { return FData[FSize - 1]; }

    void push_back(T Value) {
        if (FSize == FCapacity)
            Grow(FSize + 1);
        FData[FSize++] = Value;
    }
    // ACount more values left for the caller to fill.
    T* extend(size_t ACount) {
        if (FSize + ACount > FCapacity)
            Grow(FSize + ACount);
        T* at = FData + FSize;
        FSize += ACount;
        return at;
    }
    // FaultInBehind: a new large block of several large pages is faulted in by a thread of its own
    // while the caller fills it from the start.
    void reserve(size_t ACapacity, bool FaultInBehind = false) {
        if (ACapacity <= FCapacity)
            return;
        const size_t wanted = ACapacity;
        if (ACapacity * sizeof(T) >= TMediumBlock::ReservedFrom)
            ACapacity = std::max(ACapacity, TMediumBlock::SmallestSize / sizeof(T));
        Resize(ACapacity, wanted, FaultInBehind);
    }
    // ACount zeros in place of the values: for tables whose empty slots are 0.
    void assign_zeroed(size_t ACount) {
        FSize = 0;
        reserve(ACount);
        if (ACount > 0)
            std::memset(static_cast<void*>(FData), 0, ACount * sizeof(T));
        FSize = ACount;
    }
    // Keeps the memory, as std::vector::clear does.
    void clear() { FSize = 0; }
    void truncate(size_t ASize) { FSize = std::min(FSize, ASize); }
    void erase(size_t Index) {
        std::memmove(FData + Index, FData + Index + 1, (FSize - Index - 1) * sizeof(T));
        --FSize;
    }

private:
    static constexpr size_t LargeFrom = size_t(1) << 20; // bytes

    void Grow(size_t ANeeded) {
        // A large block may have room past the part made ready (see TLargeBlock::Ready).
        const size_t held = FLarge.Data() ? FLarge.Capacity() / sizeof(T) : FCapacity;
        Resize(ANeeded <= held ? held : std::max<size_t>({ANeeded, 2 * held, 16}), ANeeded);
    }
    // Room for ACapacity values, of which the first AUsed are about to be written.
    void Resize(size_t ACapacity, size_t AUsed, bool FaultInBehind = false) {
        const size_t bytes = ACapacity * sizeof(T);
        if (bytes >= LargeFrom || FLarge.Data()) {
            if (!FLarge.Data()) {
                const bool behind = FaultInBehind && bytes > TLargeBlock::LargePageSize;
                TLargeBlock block(bytes,
                                  behind ? TLargeBlock::TFaultIn::Behind : TLargeBlock::TFaultIn::AsUsed);
                block.Ready(FSize * sizeof(T));
                MoveInto(block.Data());
                FLarge = std::move(block);
                FMedium = TMediumBlock();
            } else if (bytes > FLarge.Capacity()) {
                FLarge.Grow(bytes);
            }
            FData = reinterpret_cast<T*>(FLarge.Data());
            FCapacity = FLarge.Ready(AUsed * sizeof(T)) / sizeof(T);
            return;
        }
        if (bytes >= TMediumBlock::SmallestSize || FMedium.Data()) {
            TMediumBlock block(bytes);
            MoveInto(block.Data());
            FMedium = std::move(block);
            FData = reinterpret_cast<T*>(FMedium.Data());
            FCapacity = FMedium.Capacity() / sizeof(T);
            return;
        }
        void* data = std::realloc(FData, bytes);
        if (!data)
            throw std::bad_alloc();
        FData = static_cast<T*>(data);
        FCapacity = ACapacity;
    }
    // The values into Target, and the block they were in freed (the heap's; a medium block goes when
    // its holder is replaced).
    void MoveInto(char* Target) {
        if (FSize > 0)
            std::memcpy(Target, FData, FSize * sizeof(T));
        FreeHeap();
    }
    void FreeHeap() {
        if (!FMedium.Data() && !FLarge.Data())
            std::free(FData);
    }

    T* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
    TMediumBlock FMedium; // holds FData once it is 64 KB or more
    TLargeBlock FLarge;   // holds FData once it is large
};
