#pragma once

#include "platform/large_block.h"
#include "platform/medium_block.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// A growing array of values in fixed chunks: a value never moves once made, so growing copies
// nothing and touches no memory but the new chunk's; for tables of tens of thousands of entries that
// hold Qt values, whose moves a std::vector would make on every doubling. Past 64 KB the chunks are
// carved out of slabs that double from a medium block (see TMediumBlock) to large blocks (see
// TLargeBlock), faulted in whole as they are taken: chunks fill a slab before the next is taken.
template <typename T, size_t ChunkBits = 9> class TChunkArray {
public:
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;

    TChunkArray() = default;
    ~TChunkArray() {
        for (size_t i = FHeapChunks; i < FChunks.size(); ++i)
            std::destroy_n(FChunks[i], ChunkSize);
        for (size_t i = 0; i < FHeapChunks; ++i)
            delete[] FChunks[i];
    }
    TChunkArray(const TChunkArray&) = delete;
    TChunkArray& operator=(const TChunkArray&) = delete;

    size_t size() const { return FSize; }
    T& operator[](size_t Index) { return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)]; }
    const T& operator[](size_t Index) const { return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)]; }
    // A default value at the end.
    T& emplace_back() {
        if (FSize == FChunks.size() * ChunkSize)
            AddChunk();
        return (*this)[FSize++];
    }
    // Room for ACount values without growing the list of chunks.
    void reserve(size_t ACount) {
        FChunks.reserve((ACount + ChunkSize - 1) >> ChunkBits);
        if ((ACount - std::min(ACount, FSize)) * sizeof(T) >= TMediumBlock::ReservedFrom)
            FSlabsOnly = true;
        FReserved = std::max(FReserved, ACount);
    }

private:
    static constexpr size_t ChunkBytes = ChunkSize * sizeof(T);
    static constexpr size_t HeapChunksUpTo = TMediumBlock::SmallestSize / ChunkBytes;

    // Once a chunk: out of line, so that adding a value stays a few instructions in line.
    [[gnu::noinline]] void AddChunk() {
        FChunks.reserve(FChunks.size() + 1);
        if ((FChunks.size() < HeapChunksUpTo && !FSlabsOnly) || ChunkBytes > TMediumBlock::LargestSize) {
            FChunks.push_back(new T[ChunkSize]);
            ++FHeapChunks;
            return;
        }
        if (FSlabUsed + ChunkBytes > FSlabCapacity)
            NewSlab();
        T* chunk = reinterpret_cast<T*>(FSlab + FSlabUsed);
        std::uninitialized_value_construct_n(chunk, ChunkSize);
        FSlabUsed += ChunkBytes;
        FChunks.push_back(chunk);
    }

    void NewSlab() {
        size_t wanted = std::max({2 * FSlabCapacity, ChunkBytes, TMediumBlock::SmallestSize});
        // No bigger than the chunks reserved still need: a last slab of the values a table announced fits
        // the room a medium block has left, where a large one would take a large page of its own.
        const size_t made = FChunks.size() * ChunkSize;
        if (FReserved > made)
            wanted = std::min(wanted, std::max((FReserved - made + ChunkSize - 1) / ChunkSize * ChunkBytes,
                                               TMediumBlock::SmallestSize));
        if (wanted <= TMediumBlock::LargestSize) {
            FMediumSlabs.emplace_back(wanted);
            FSlab = FMediumSlabs.back().Data();
            FSlabCapacity = FMediumSlabs.back().Capacity();
        } else {
            FSlabs.emplace_back(TLargeBlock::LargePageSize, TLargeBlock::TFaultIn::Now);
            FSlab = FSlabs.back().Data();
            FSlabCapacity = FSlabs.back().Capacity();
        }
        FSlabUsed = 0;
    }

    std::vector<T*> FChunks; // the first FHeapChunks from the heap, the others from the slabs
    size_t FHeapChunks = 0;
    bool FSlabsOnly = false; // a large reservation: no more chunks from the heap
    size_t FReserved = 0;    // values reserved
    std::vector<TMediumBlock> FMediumSlabs;
    std::vector<TLargeBlock> FSlabs;
    char* FSlab = nullptr; // the last slab
    size_t FSlabCapacity = 0;
    size_t FSlabUsed = 0;
    size_t FSize = 0;
};
