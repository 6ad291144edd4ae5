/*
 * Declares TEasyStream, a growable byte array with one position shared by its little-endian reads
 * and writes.
 */
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>

// A memory stream with little-endian readers and writers. Reads report short data by their result
// and never raise.
class TEasyStream {
public:
    bool ReadByte(uint8_t& B);
    bool ReadWord(uint16_t& W);
    bool ReadDWord(uint32_t& D);
    bool ReadInt(int32_t& I);
    bool ReadBytes(void* Buff, int Size);
    bool ReadString(QByteArray& S, int Size);
    void SkipBytes(int Size);

    int WriteByte(uint8_t B);
    int WriteWord(uint16_t W);
    int WriteDWord(uint32_t D);
    int WriteBytes(const void* Buff, int Size);

    int Size() const { return int(FData.size()); }
    void SetSize(int Value);
    int Position() const { return int(FPosition); }
    // Only negatives are clamped; a position past the end is allowed and makes the next write pad
    // with zeros.
    void SetPosition(int Value) { FPosition = std::max(0, Value); }
    // Zero, never negative, when the position is past the end.
    int ReadableSize() const { return std::max(0, Size() - int(FPosition)); }
    void Clear();

    const QByteArray& Data() const { return FData; }
    // Edits through this reference leave the position unchanged.
    QByteArray& Data() { return FData; }

private:
    bool Take(void* dest, int size);

    QByteArray FData;
    int FPosition = 0;
};
