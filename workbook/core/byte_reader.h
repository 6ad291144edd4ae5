#pragma once

#include "platform/exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <cstdint>
#include <cstring>

// Bounds-checked little-endian reading of a byte range, front to back. It views the bytes, which must
// outlive it. Reading past the end calls the owner's Raise with the reader's context: a record body and
// drawing data each raise their own error.
class TByteReader {
public:
    using TRaise = void (*)(int Context);

    TByteReader() = default;
    TByteReader(QByteArrayView Bytes, TRaise Raise, int Context = 0)
        : FData(Bytes.data()), FSize(int(Bytes.size())), FRaise(Raise), FContext(Context) {}

    int Remaining() const { return FSize - FPos; }
    int Context() const { return FContext; }
    void Need(int Count) const {
        if (Count < 0 || Count > Remaining())
            Fail();
    }
    uint8_t Byte() {
        Need(1);
        return uint8_t(FData[FPos++]);
    }
    uint16_t Word() { return Get<uint16_t>(); }
    uint32_t DWord() { return Get<uint32_t>(); }
    double Double() {
        const uint64_t bits = Get<uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The next Count bytes where they lie.
    const char* Take(int Count) {
        Need(Count);
        const char* at = FData + FPos;
        FPos += Count;
        return at;
    }
    QByteArrayView Piece(int Count) { return QByteArrayView(Take(Count), Count); }
    QByteArray Bytes(int Count) { return QByteArray(Take(Count), Count); }
    // The next Count bytes, staying before them.
    QByteArrayView Peek(int Count) const {
        Need(Count);
        return QByteArrayView(FData + FPos, Count);
    }
    void Skip(int Count) { Take(Count); }

private:
    template <typename T> T Get() { return qFromLittleEndian<T>(Take(int(sizeof(T)))); }
    [[noreturn]] void Fail() const {
        if (FRaise)
            FRaise(FContext);
        throw Exception(QStringLiteral("Short data"));
    }

    const char* FData = nullptr;
    int FSize = 0;
    int FPos = 0;
    TRaise FRaise = nullptr;
    int FContext = 0;
};
