/*
 * Grows and empties TByteBuffer. Below a megabyte the bytes sit in the QByteArray, whose resize
 * may move them, so FData is reloaded after each growth. From a megabyte on they move once into a
 * large block, which keeps growing in place.
 */
#include "workbook/core/byte_buffer.h"

#include <algorithm>

namespace {

constexpr qsizetype LargeFrom = qsizetype(1) << 20;

} // namespace

void TByteBuffer::Reserve(qsizetype ACapacity) {
    if (ACapacity > FCapacity)
        Grow(ACapacity);
}

void TByteBuffer::Grow(qsizetype ANeeded) {
    // Within a large block, only the part made ready counts as room (see TLargeBlock::Ready).
    if (FLarge.Data() && size_t(ANeeded) <= FLarge.Capacity()) {
        FCapacity = qsizetype(FLarge.Ready(size_t(ANeeded)));
        return;
    }
    constexpr qsizetype MinCapacity = 256;
    const qsizetype held = FLarge.Data() ? qsizetype(FLarge.Capacity()) : FCapacity;
    // Example: with 300 bytes held and 301 needed, the new capacity is 600; the first growth gives
    // at least 256.
    const qsizetype capacity = std::max({ANeeded, held * 2, MinCapacity});
    if (capacity < LargeFrom) {
        FBytes.resize(capacity);
        FData = FBytes.data();
        FCapacity = capacity;
        return;
    }
    if (FLarge.Data()) {
        FLarge.Grow(size_t(capacity));
    } else {
        // The written bytes are copied in once, and the QByteArray is released.
        TLargeBlock block(size_t(capacity), TLargeBlock::TFaultIn::AsUsed);
        block.Ready(size_t(ANeeded));
        if (FSize > 0)
            std::memcpy(block.Data(), FData, size_t(FSize));
        FLarge = std::move(block);
        FBytes = QByteArray();
    }
    FData = FLarge.Data();
    FCapacity = qsizetype(FLarge.Ready(size_t(ANeeded)));
}

void TByteBuffer::Clear() {
    FBytes.clear();
    // Assigning an empty block releases any large one.
    FLarge = TLargeBlock();
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
}

QByteArray TByteBuffer::Take() {
    QByteArray bytes;
    if (FLarge.Data()) {
        bytes = QByteArray(FData, FSize);
    } else {
        // Shrinking keeps the allocation: nothing is copied.
        FBytes.resize(FSize);
        bytes = std::move(FBytes);
    }
    Clear();
    return bytes;
}
