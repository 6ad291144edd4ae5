#pragma once

#include <cstddef>

// Blocks of 64 KB to 1 MB (a power of two long) cut out of large blocks (see TLargeBlock). The C library
// maps blocks of these sizes on their own, faulted in page by page in a fresh process and unmapped when
// freed; cut ones come from large blocks faulted in whole as they are taken (blocks are cut from them end
// to end), and are handed out again once given back. A large
// block whose blocks are all given back goes back too, to the large blocks kept for the next ones.
class TMediumBlock {
public:
    static constexpr size_t SmallestSize = size_t(64) << 10;
    static constexpr size_t LargestSize = size_t(1) << 20;
    // An array reserved at this size or more (a table sized from a file's count) takes a medium block
    // at once: the heap would fault it in page by page as it is filled.
    static constexpr size_t ReservedFrom = size_t(16) << 10;

    TMediumBlock() = default;
    // A block of at least ASize bytes and at most LargestSize (Capacity() tells how many), holding what
    // it held before. Throws std::bad_alloc when the system has no memory for it.
    explicit TMediumBlock(size_t ASize);
    ~TMediumBlock() { Release(); }
    TMediumBlock(TMediumBlock&& AOther) noexcept;
    TMediumBlock& operator=(TMediumBlock&& AOther) noexcept;
    TMediumBlock(const TMediumBlock&) = delete;
    TMediumBlock& operator=(const TMediumBlock&) = delete;

    char* Data() const { return FData; }
    size_t Capacity() const { return FCapacity; }

private:
    void Release();

    char* FData = nullptr;
    size_t FCapacity = 0;
};
