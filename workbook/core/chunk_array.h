#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A growing array of values in fixed chunks: a value never moves once made, so growing copies
// nothing and touches no memory but the new chunk's; for tables of tens of thousands of entries that
// hold Qt values, whose moves a std::vector would make on every doubling.
template <typename T, size_t ChunkBits = 9> class TChunkArray {
public:
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;

    size_t size() const { return FSize; }
    T& operator[](size_t Index) { return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)]; }
    const T& operator[](size_t Index) const { return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)]; }
    // A default value at the end.
    T& emplace_back() {
        if (FSize == FChunks.size() * ChunkSize)
            FChunks.emplace_back(new T[ChunkSize]);
        return (*this)[FSize++];
    }
    // Room for ACount values without growing the list of chunks.
    void reserve(size_t ACount) { FChunks.reserve((ACount + ChunkSize - 1) >> ChunkBits); }

private:
    std::vector<std::unique_ptr<T[]>> FChunks;
    size_t FSize = 0;
};
