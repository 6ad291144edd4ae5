/*
 * Decodes one fixed-size column record of the older layout file into a TQzGridFile. Read first
 * checks that a whole record is left, copies it, and then takes each field from its fixed byte
 * offset: strings through ShortString and numbers through Number, read little-endian.
 */
#include "ui/grid/qz_grid_file.h"

#include "platform/codepage.h"

#include <QtEndian>

namespace {
// A short string: a length byte and up to Capacity characters; a length past the capacity is cut.
QString ShortString(const QByteArray& Bytes, int Offset, int Capacity) {
    // The length byte is read unsigned and capped, so a byte of 200 with a capacity of 50 gives 50
    // characters rather than a negative or overlong count.
    const int length = std::min(static_cast<int>(static_cast<uint8_t>(Bytes[Offset])), Capacity);
    return AnsiToUnicode(Bytes.mid(Offset + 1, length));
}

template <typename T> T Number(const QByteArray& Bytes, int Offset) {
    return qFromLittleEndian<T>(Bytes.constData() + Offset);
}
} // namespace

std::optional<TQzGridFile> TQzGridFile::Read(const QByteArray& Bytes, int Offset) {
    // Checking the remaining size first keeps every fixed offset below, the highest being 237,
    // inside the copied record.
    if (Offset < 0 || Bytes.size() - Offset < RecordSize)
        return std::nullopt;
    const QByteArray r = Bytes.mid(Offset, RecordSize);
    TQzGridFile rec;
    rec.TitleFontName = ShortString(r, 0, 50);
    rec.TitleFontSize = Number<uint16_t>(r, 52);
    rec.TitleFontStyle = static_cast<uint8_t>(r[54]);
    rec.TitleFontColor = Number<uint32_t>(r, 56);
    rec.TitleColor = Number<uint32_t>(r, 60);
    rec.TitleCaption = ShortString(r, 64, 50);
    rec.ColumnFontName = ShortString(r, 115, 50);
    rec.ColumnFontSize = Number<uint16_t>(r, 166);
    rec.ColumnFontColor = Number<uint32_t>(r, 168);
    rec.ColumnFontStyle = static_cast<uint8_t>(r[172]);
    rec.ColumnColor = Number<uint32_t>(r, 176);
    rec.ColumnWidth = Number<int32_t>(r, 180);
    rec.ColumnVisible = r[184] != 0;
    rec.ColumnFieldName = ShortString(r, 185, 50);
    rec.ReadOnly = r[236] != 0;
    rec.ButtonStyle = static_cast<uint8_t>(r[237]);
    return rec;
}
