#pragma once

#include <cstddef>

// Memory for a buffer of megabytes (a file read whole, a workbook stream being written) taken from
// the system directly: aligned to and backed by 2 MB pages where the kernel offers them, and faulted
// in with one call. Page by page, the faults of a fresh 15 MB buffer cost a fifth of reading or
// writing a workbook of a million cells; in large pages they are a few dozen, and the last block
// released (up to 32 MB) is kept for the next one, so that saving or reading again faults in nothing.
class TLargeBlock {
public:
    TLargeBlock() = default;
    // Throws std::bad_alloc when the system has no memory for ASize bytes.
    explicit TLargeBlock(size_t ASize);
    ~TLargeBlock();
    TLargeBlock(TLargeBlock&& AOther) noexcept;
    TLargeBlock& operator=(TLargeBlock&& AOther) noexcept;
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    char* Data() const { return FData; }
    size_t Size() const { return FSize; }

private:
    void Release();

    char* FData = nullptr;
    size_t FSize = 0;
    void* FMapped = nullptr; // the mapping, from before the alignment
    size_t FMappedSize = 0;
};
