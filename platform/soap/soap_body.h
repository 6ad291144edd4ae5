#pragma once

#include "platform/large_block.h"

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of a SOAP reply. From 64 KB on they are in whole large pages of the page store (see
// TLargeBlock): a fresh process faults them in a large page at a time where the C library would map a
// block of its own and fault it in page by page, a body of no known length grows by moving pages rather
// than by copying bytes, and the memory goes back to the store, which keeps it within its budget, when the
// body is released or goes. A smaller body is on the heap. Its members are named as
// std::string's, whose place it takes where a reply is read.
class TSoapBody {
public:
    TSoapBody() = default;
    explicit TSoapBody(std::string_view ABytes) { assign(ABytes); }
    TSoapBody(const TSoapBody& AOther) : TSoapBody(std::string_view(AOther)) {}
    TSoapBody& operator=(const TSoapBody& AOther);
    TSoapBody(TSoapBody&& AOther) noexcept;
    TSoapBody& operator=(TSoapBody&& AOther) noexcept;
    ~TSoapBody() { release(); }

    const char* data() const { return FData; }
    char* data() { return FData; }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    size_t capacity() const { return FCapacity; }
    operator std::string_view() const { return {FData, FSize}; }
    std::string str() const { return std::string(std::string_view(*this)); }

    // Room for ASize bytes with the bytes held kept (throws std::bad_alloc).
    void reserve(size_t ASize);
    // Room for ASize bytes of a body whose length is known: a large one's pages are faulted in at once.
    void reserve_whole(size_t ASize);
    void append(const char* AData, size_t ASize);
    void assign(std::string_view ABytes);
    void assign(const char* AData, size_t ASize) { assign(std::string_view(AData, ASize)); }
    // No bytes; the memory is kept for more.
    void clear() { FSize = 0; }
    // No bytes and no memory: a large body's back to the page store.
    void release() noexcept;

    // From this size on the bytes are in a large block.
    static constexpr size_t LargeFrom = size_t(64) << 10;

private:
    void Resize(size_t ACapacity, TLargeBlock::TFaultIn AHow);

    char* FData = nullptr; // FHeap's or FLarge's
    size_t FSize = 0;
    size_t FCapacity = 0;
    char* FHeap = nullptr;
    TLargeBlock FLarge;
};
