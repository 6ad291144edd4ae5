/*
 * Grows and moves a reply body's bytes: below LargeFrom the capacity is reallocated heap memory,
 * and from LargeFrom on the bytes move once into a TLargeBlock, which Grow enlarges from then on.
 * Moves hand every pointer over and leave the source empty; copies go through assign.
 */
#include "platform/soap/soap_body.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

TSoapBody::TSoapBody(TSoapBody&& AOther) noexcept
    : FData(std::exchange(AOther.FData, nullptr)), FSize(std::exchange(AOther.FSize, 0)),
      FCapacity(std::exchange(AOther.FCapacity, 0)), FHeap(std::exchange(AOther.FHeap, nullptr)),
      FLarge(std::move(AOther.FLarge)) {}

TSoapBody& TSoapBody::operator=(TSoapBody&& AOther) noexcept {
    if (this != &AOther) {
        release();
        FData = std::exchange(AOther.FData, nullptr);
        FSize = std::exchange(AOther.FSize, 0);
        FCapacity = std::exchange(AOther.FCapacity, 0);
        FHeap = std::exchange(AOther.FHeap, nullptr);
        FLarge = std::move(AOther.FLarge);
    }
    return *this;
}

TSoapBody& TSoapBody::operator=(const TSoapBody& AOther) {
    if (this != &AOther)
        assign(std::string_view(AOther));
    return *this;
}

void TSoapBody::Resize(size_t ACapacity, TLargeBlock::TFaultIn AHow) {
    if (ACapacity < LargeFrom) {
        // realloc of a null FHeap acts as malloc; on failure the old block is still held and the
        // body keeps its bytes.
        char* heap = static_cast<char*>(std::realloc(FHeap, ACapacity));
        if (!heap)
            throw std::bad_alloc();
        FData = FHeap = heap;
        FCapacity = ACapacity;
        return;
    }
    if (FLarge.Data()) {
        FLarge.Grow(ACapacity);
    } else {
        TLargeBlock block(ACapacity, AHow);
        // The first FSize bytes are readied before the copy writes them, and the heap block is
        // freed only after its bytes are copied out.
        block.Ready(FSize);
        if (FSize > 0)
            std::memcpy(block.Data(), FData, FSize);
        FLarge = std::move(block);
        std::free(std::exchange(FHeap, nullptr));
    }
    FData = FLarge.Data();
    FCapacity = FLarge.Capacity();
}

void TSoapBody::reserve(size_t ASize) {
    if (ASize > FCapacity)
        Resize(ASize, TLargeBlock::TFaultIn::AsUsed);
}

void TSoapBody::reserve_whole(size_t ASize) {
    if (ASize > FCapacity)
        Resize(ASize, TLargeBlock::TFaultIn::Now);
}

void TSoapBody::append(const char* AData, size_t ASize) {
    if (ASize == 0)
        return;
    // Keeps FSize + ASize under half of size_t's range, so the sum below cannot overflow.
    if (ASize > std::numeric_limits<size_t>::max() / 2 - FSize)
        throw std::length_error("TSoapBody::append: the body would be too large");
    // With 100 KB held in a 100 KB capacity, appending 8 KB reserves max(108 KB, 200 KB) = 200 KB.
    if (ASize > FCapacity - FSize) // doubling: a body of no known length grows a few times at most
        reserve(std::max(FSize + ASize, 2 * FCapacity));
    if (FLarge.Data())
        FLarge.Ready(FSize + ASize);
    std::memcpy(FData + FSize, AData, ASize);
    FSize += ASize;
}

void TSoapBody::assign(std::string_view ABytes) {
    if (ABytes.size() > FCapacity) {
        // FSize is zeroed first so that Resize carries none of the old bytes into a new large
        // block.
        FSize = 0;
        reserve_whole(ABytes.size());
    }
    if (FLarge.Data())
        FLarge.Ready(ABytes.size());
    if (!ABytes.empty()) // may be bytes of this body
        std::memmove(FData, ABytes.data(), ABytes.size());
    FSize = ABytes.size();
}

void TSoapBody::release() noexcept {
    std::free(std::exchange(FHeap, nullptr));
    FLarge = TLargeBlock();
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
}
