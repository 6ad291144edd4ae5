#pragma once

#include "platform/large_block.h"
#include "workbook/core/copy_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstring>

// A byte buffer that appends through a raw pointer and grows geometrically. The bytes live in a
// QByteArray, so the finished buffer is handed over without a copy; from a megabyte on they live
// in a large block instead (see TLargeBlock), which a reader of View() uses in place.
class TByteBuffer {
public:
    qsizetype Size() const { return FSize; }
    char* Data() { return FData; }
    const char* Data() const { return FData; }
    QByteArrayView View() const { return QByteArrayView(FData, FSize); }

    // Room for at least ACapacity bytes in all.
    void Reserve(qsizetype ACapacity);
    // Appends ACount bytes left for the caller to fill.
    char* Extend(qsizetype ACount) {
        if (FSize + ACount > FCapacity)
            Grow(FSize + ACount);
        char* at = FData + FSize;
        FSize += ACount;
        return at;
    }
    void Append(QByteArrayView ABytes) {
        // Short pieces (a shared string, a small record) in line; see CopyBytes.
        if (ABytes.size() <= 64)
            CopyBytes(Extend(ABytes.size()), ABytes.data(), size_t(ABytes.size()));
        else
            std::memcpy(Extend(ABytes.size()), ABytes.data(), size_t(ABytes.size()));
    }
    void Append(char AByte) { *Extend(1) = AByte; }
    void AppendZeros(qsizetype ACount) {
        if (ACount > 0)
            std::memset(Extend(ACount), 0, size_t(ACount));
    }
    void Clear();
    // The bytes written; the buffer is empty afterwards. Copies them when they are in a large block.
    QByteArray Take();

private:
    void Grow(qsizetype ANeeded);

    QByteArray FBytes;  // sized to the capacity; only the first FSize bytes are written
    TLargeBlock FLarge; // in place of FBytes for a large capacity
    char* FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};
