#pragma once

#include "platform/large_pages.h"

#include <cstddef>

// Memory of megabytes (a file read whole, a workbook stream being written, the cells of a large sheet and
// their index, the texts of a workbook) taken from the system directly: in whole 2 MB pages, aligned to
// them and backed by large pages where the kernel offers them. A fresh process faults a large page in
// once where it would fault 512 small ones, and a fault costs microseconds (tens of them under a
// hypervisor): page by page, the faults of reading a million cells took more than the reading. Blocks
// released are kept, up to 64 MB in all, for the next ones, so that reading or saving again faults in
// nothing.
class TLargeBlock {
public:
    static constexpr size_t PageSize = LargePageSize;

    TLargeBlock() = default;
    // At least ASize bytes (Capacity() tells how many), faulted in at once when Populate is set, else as
    // they are used. A block kept from before holds what it held. Throws std::bad_alloc when the system has
    // no memory for them.
    explicit TLargeBlock(size_t ASize, bool Populate = true);
    // How the fresh pages of a block come in: at once, as they are used, or on another thread while the
    // caller fills the block from its start (the kernel clears them there instead of on the caller's
    // first touch; for a block that will be filled whole).
    enum class TFaultIn { Now, AsUsed, Behind };
    TLargeBlock(size_t ASize, TFaultIn How);
    ~TLargeBlock();
    TLargeBlock(TLargeBlock&& AOther) noexcept;
    TLargeBlock& operator=(TLargeBlock&& AOther) noexcept;
    TLargeBlock(const TLargeBlock&) = delete;
    TLargeBlock& operator=(const TLargeBlock&) = delete;

    char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    size_t Capacity() const { return FCapacity; }
    // Room for at least ASize bytes with the bytes held kept, in place where the pages after the block are
    // free, else by moving the pages (never by copying them).
    void Grow(size_t ASize);

private:
    void Release();

    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};
