/*
 * Reads and writes of TEasyStream over one QByteArray and one position. A read checks the readable
 * count first and, on short data, returns false without moving. A write grows the array,
 * zero-filling any gap that a position past the end left.
 */
#include "workbook/core/easy_stream.h"

#include <QtEndian>
#include <cstring>

bool TEasyStream::Take(void* dest, int size) {
    // A size of 0 succeeds without touching dest.
    if (size < 0 || ReadableSize() < size)
        return false;
    if (size > 0)
        std::memcpy(dest, FData.constData() + FPosition, size_t(size));
    FPosition += size;
    return true;
}

bool TEasyStream::ReadByte(uint8_t& B) {
    return Take(&B, 1);
}

bool TEasyStream::ReadWord(uint16_t& W) {
    uchar b[2];
    if (!Take(b, 2))
        return false;
    W = qFromLittleEndian<uint16_t>(b);
    return true;
}

bool TEasyStream::ReadDWord(uint32_t& D) {
    uchar b[4];
    if (!Take(b, 4))
        return false;
    D = qFromLittleEndian<uint32_t>(b);
    return true;
}

bool TEasyStream::ReadInt(int32_t& I) {
    uint32_t d;
    if (!ReadDWord(d))
        return false;
    // The bits are kept as they are: 0xFFFFFFFF reads as -1.
    I = int32_t(d);
    return true;
}

bool TEasyStream::ReadBytes(void* Buff, int Size) {
    return Take(Buff, Size);
}

bool TEasyStream::ReadString(QByteArray& S, int Size) {
    if (Size < 0 || ReadableSize() < Size)
        return false;
    S = FData.mid(FPosition, Size);
    FPosition += Size;
    return true;
}

void TEasyStream::SkipBytes(int Size) {
    // The position may go past the end, after which reads fail; a negative result stops at 0.
    SetPosition(FPosition + Size);
}

int TEasyStream::WriteBytes(const void* Buff, int Size) {
    if (Size <= 0)
        return 0;
    // Example: with 10 bytes and position 14, writing 2 resizes to 16 and zeroes bytes 10 to 13,
    // which resize leaves uninitialized.
    if (FPosition + Size > FData.size()) {
        const qsizetype old = FData.size();
        FData.resize(FPosition + Size);
        if (FPosition > old)
            std::memset(FData.data() + old, 0, size_t(FPosition - old));
    }
    std::memcpy(FData.data() + FPosition, Buff, size_t(Size));
    FPosition += Size;
    return Size;
}

int TEasyStream::WriteByte(uint8_t B) {
    return WriteBytes(&B, 1);
}

int TEasyStream::WriteWord(uint16_t W) {
    uchar b[2];
    qToLittleEndian(W, b);
    return WriteBytes(b, 2);
}

int TEasyStream::WriteDWord(uint32_t D) {
    uchar b[4];
    qToLittleEndian(D, b);
    return WriteBytes(b, 4);
}

void TEasyStream::SetSize(int Value) {
    const qsizetype old = FData.size();
    FData.resize(std::max(0, Value));
    if (FData.size() > old)
        std::memset(FData.data() + old, 0, size_t(FData.size() - old));
    // Shrinking pulls the position back to the new end.
    FPosition = std::min(FPosition, int(FData.size()));
}

void TEasyStream::Clear() {
    FData.clear();
    FPosition = 0;
}
