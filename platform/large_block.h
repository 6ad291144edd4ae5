#pragma once

#include "platform/page_store.h"

#include <cstddef>

// Memory of megabytes (a file read whole, a workbook stream being written, the cells of a large sheet and
// their index, the texts of a workbook) in whole large pages from the page store (see TPageStore): page by
// page, the faults of reading a million cells took more than the reading. Released, a block goes back to
// the store, which keeps it for the next one within its budget. Its bytes are not zeroed (see TPageStore).
class TLargeBlock {
public:
    static constexpr size_t LargePageSize = TPageStore::LargePageSize;

    // How the fresh pages of a block come in: at once, as they are used, or on another thread while the
    // caller fills the block from its start (the kernel clears them there instead of on the caller's
    // first touch; for a block that will be filled whole).
    enum class TFaultIn { Now, AsUsed, Behind };

    TLargeBlock() = default;
    // At least ASize bytes (Capacity() tells how many), their pages brought in as How says. Throws
    // std::bad_alloc when the system has no memory for them.
    explicit TLargeBlock(size_t ASize, TFaultIn How = TFaultIn::Now);
    ~TLargeBlock();
    TLargeBlock(TLargeBlock&& AOther) noexcept;
    TLargeBlock& operator=(TLargeBlock&& AOther) noexcept;
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    size_t Capacity() const { return FCapacity; }
    // Room for at least ASize bytes with the bytes held kept, in place where the pages after the block are
    // free, else by moving the pages (never by copying them). The bytes past those held are not zeroed.
    // Throws std::bad_alloc, the block unchanged, when the system has no memory for them.
    void Grow(size_t ASize);
    // For a block written from its start on, as a buffer is: makes the pages up to AEnd (at least; within
    // the capacity) come in a large page at a time and tells how far the block is so ready. A writer that
    // asks again before it passes that point never meets a small page's fault. With large pages on the
    // whole block is ready; with them off the pages up to AEnd rounded to a large page are faulted in now
    // (see TPageStore::AdviseWhole): the memory held stays what was written, but for one large page.
    // Every byte of the capacity may be written either way.
    size_t Ready(size_t AEnd);

private:
    void Release();

    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
    size_t FReady = 0; // the bytes from the start whose pages are in or come in large pages
};
