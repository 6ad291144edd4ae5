#pragma once

#include "workbook/core/xls_strings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <utility>

// Little-endian writing at the end of a growing byte string: record bodies, drawing data, rich-text runs
// and the packed images of the font and cell-format tables. A length written before its value is known
// is patched in place afterwards.
class TByteWriter {
public:
    TByteWriter() = default;
    // Room for ACapacity bytes up front, for data of a known size.
    explicit TByteWriter(qsizetype ACapacity) { FBytes.reserve(ACapacity); }

    int Size() const { return int(FBytes.size()); }
    const QByteArray& Data() const { return FBytes; }
    // The bytes written; the writer is empty afterwards.
    QByteArray Take() { return std::exchange(FBytes, QByteArray()); }

    TByteWriter& Byte(uint8_t V) {
        FBytes.append(char(V));
        return *this;
    }
    TByteWriter& Word(uint16_t V) { return Put(V); }
    TByteWriter& DWord(uint32_t V) { return Put(V); }
    TByteWriter& Double(double V) { return Put(V); }
    TByteWriter& Bytes(QByteArrayView V) {
        FBytes.append(V);
        return *this;
    }
    TByteWriter& Zeros(int N) {
        FBytes.append(N, '\0');
        return *this;
    }
    // cch (word), option byte 1, UTF-16.
    TByteWriter& WideString16(const QString& S) {
        Word(uint16_t(S.size())).Byte(1);
        return Bytes(WideToRawBytes(S));
    }

    // Overwrites the value written at byte Pos.
    void PatchWord(int Pos, uint16_t V) { qToLittleEndian(V, FBytes.data() + Pos); }
    void PatchDWord(int Pos, uint32_t V) { qToLittleEndian(V, FBytes.data() + Pos); }

private:
    template <typename T> TByteWriter& Put(T V) {
        char b[sizeof(T)];
        qToLittleEndian(V, b);
        FBytes.append(b, sizeof(T));
        return *this;
    }

    QByteArray FBytes;
};
