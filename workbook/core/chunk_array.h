#pragma once

#include "workbook/core/large_block.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// A growing array of values in fixed chunks: a value never moves once made, so growing copies
// nothing and touches no memory but the new chunk's; for tables of tens of thousands of entries that
// hold Qt values, whose moves a std::vector would make on every doubling. Past a megabyte the chunks
// are carved out of large blocks (see TLargeBlock), faulted in a large page at a time.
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
    void reserve(size_t ACount) { FChunks.reserve((ACount + ChunkSize - 1) >> ChunkBits); }

private:
    static constexpr size_t ChunkBytes = ChunkSize * sizeof(T);
    static constexpr size_t HeapChunksUpTo = (size_t(1) << 20) / ChunkBytes;

    void AddChunk() {
        FChunks.reserve(FChunks.size() + 1);
        if (FChunks.size() < HeapChunksUpTo || ChunkBytes > TLargeBlock::PageSize) {
            FChunks.push_back(new T[ChunkSize]);
            ++FHeapChunks;
            return;
        }
        if (FSlabs.empty() || FSlabUsed + ChunkBytes > FSlabs.back().Capacity()) {
            FSlabs.emplace_back(TLargeBlock::PageSize, false);
            FSlabUsed = 0;
        }
        T* chunk = reinterpret_cast<T*>(FSlabs.back().Data() + FSlabUsed);
        std::uninitialized_value_construct_n(chunk, ChunkSize);
        FSlabUsed += ChunkBytes;
        FChunks.push_back(chunk);
    }

    std::vector<T*> FChunks; // the first FHeapChunks from the heap, the others from the slabs
    size_t FHeapChunks = 0;
    std::vector<TLargeBlock> FSlabs;
    size_t FSlabUsed = 0; // of the last slab
    size_t FSize = 0;
};
