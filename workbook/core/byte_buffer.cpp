#include "workbook/core/byte_buffer.h"

#include <algorithm>

void TByteBuffer::Reserve(qsizetype ACapacity) {
    if (ACapacity > FBytes.size())
        Grow(ACapacity);
}

void TByteBuffer::Grow(qsizetype ANeeded) {
    constexpr qsizetype MinCapacity = 256;
    FBytes.resize(std::max({ANeeded, FBytes.size() * 2, MinCapacity}));
    FData = FBytes.data();
}

void TByteBuffer::Clear() {
    FBytes.clear();
    FData = nullptr;
    FSize = 0;
}

QByteArray TByteBuffer::Take() {
    // Shrinking keeps the allocation: nothing is copied.
    FBytes.resize(FSize);
    QByteArray bytes = std::move(FBytes);
    Clear();
    return bytes;
}
