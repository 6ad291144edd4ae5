/*
 * Reads and writes the fixed-size sort records of one file. Encode and Decode turn a record into
 * its RecordSize bytes and back, and IndexOf scans the file's contents for the first whole record
 * whose stored key equals the wanted one. Find and Store each read the file afresh before using
 * it, and Store writes one record in place at its slot. File errors are raised as Exception.
 */
#include "data/widgets/sort/filter_sort_file.h"

#include "platform/codepage.h"
#include "platform/exception.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A short string of the given capacity: the length byte, the bytes, zeros after them.
QByteArray ShortString(const QString& AText, int ACapacity) {
    // The text is converted first and then cut, so the capacity counts bytes, not characters;
    // "Abc" with capacity 30 gives 31 bytes: 3, 'A', 'b', 'c' and 27 zeros.
    const QByteArray bytes = UnicodeToAnsi(AText).left(ACapacity);
    QByteArray field(1 + ACapacity, '\0');
    field[0] = char(bytes.size());
    field.replace(1, bytes.size(), bytes);
    return field;
}

QString ReadShortString(const QByteArray& ABytes, int AOffset, int ACapacity) {
    // A length byte above the capacity is clamped, so a damaged record never reads into the next
    // field.
    const int length = std::min(int(quint8(ABytes[AOffset])), ACapacity);
    return AnsiToUnicode(ABytes.mid(AOffset + 1, length));
}

// The key as the file holds it, for comparing records the way the file does: byte by byte.
QByteArray KeyBytes(const QString& AKey) {
    return ShortString(AKey, TFilterSortFile::KeyLength);
}

QByteArray ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    // A missing file reads as empty, so Find finds nothing and Store writes the first record at
    // offset 0.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Sıralama dosyası okunamadı: %1 (%2)").arg(AFileName, file.errorString()));
    return file.readAll();
}

} // namespace

QByteArray TFilterSortFile::Encode(const TFilterSortRecord& ARecord) {
    QByteArray bytes = ShortString(ARecord.Key, KeyLength);
    for (const QString& field : ARecord.Fields)
        bytes += ShortString(field, FieldLength);
    for (bool reverse : ARecord.Reverse)
        bytes += char(reverse ? 1 : 0);
    return bytes;
}

// Expects at least RecordSize bytes; offsets advance in the same order Encode appends the fields.
TFilterSortRecord TFilterSortFile::Decode(const QByteArray& ABytes) {
    TFilterSortRecord record;
    record.Key = ReadShortString(ABytes, 0, KeyLength);
    int offset = 1 + KeyLength;
    for (QString& field : record.Fields) {
        field = ReadShortString(ABytes, offset, FieldLength);
        offset += 1 + FieldLength;
    }
    for (bool& reverse : record.Reverse)
        reverse = ABytes[offset++] != '\0';
    return record;
}

int TFilterSortFile::IndexOf(const QByteArray& AContents, const QString& AKey) const {
    const QByteArray key = KeyBytes(AKey);
    // Only the length byte and the text bytes are compared, so the zero padding never matters; key
    // "AB" compares 3 bytes.
    const int length = 1 + int(quint8(key[0]));
    // Only whole records count; a tail shorter than RecordSize is never matched.
    for (int i = 0; (i + 1) * RecordSize <= AContents.size(); ++i) {
        const QByteArray stored = AContents.mid(i * RecordSize, 1 + KeyLength);
        const int storedLength = 1 + std::min(int(quint8(stored[0])), KeyLength);
        if (storedLength == length && stored.left(length) == key.left(length))
            return i;
    }
    return -1;
}

std::optional<TFilterSortRecord> TFilterSortFile::Find(const QString& AKey) const {
    const QByteArray contents = ReadAll(FFileName);
    const int index = IndexOf(contents, AKey);
    if (index < 0)
        return std::nullopt;
    return Decode(contents.mid(index * RecordSize, RecordSize));
}

void TFilterSortFile::Store(const TFilterSortRecord& ARecord) const {
    const QByteArray contents = ReadAll(FFileName);
    int index = IndexOf(contents, ARecord.Key);
    // A new record goes after the last whole record: 1100 bytes hold 2 records, so it is written
    // at 1082 and covers the 18-byte tail.
    if (index < 0)
        index = int(contents.size() / RecordSize);
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadWrite))
        throw Exception(
            QStringLiteral("Sıralama dosyası yazılamadı: %1 (%2)").arg(FFileName, file.errorString()));
    const qint64 end = qint64(index + 1) * RecordSize;
    // When the record was appended, anything past its end is cut so the file ends on a whole
    // record; a short write or failed flush also raises.
    if (!file.seek(qint64(index) * RecordSize) || file.write(Encode(ARecord)) != RecordSize ||
        (file.size() > end && index == int(contents.size() / RecordSize) && !file.resize(end)) ||
        !file.flush())
        throw Exception(
            QStringLiteral("Sıralama dosyası yazılamadı: %1 (%2)").arg(FFileName, file.errorString()));
}
