#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// One form's saved sort: the key (prefix and form class name), the origin of each of the five sort fields
// ("" for none) and whether each is reversed.
struct TFilterSortRecord {
    static constexpr int FieldCount = 5;
    QString Key;
    std::array<QString, FieldCount> Fields;
    std::array<bool, FieldCount> Reverse{};
};

// "FilterSort.Ini": not an ini file but fixed 541-byte records without a header, texts as short strings
// (a length byte, then the text in the system's ANSI code page, cut to 30 bytes for the key and 100 for a
// field), then one byte per reverse flag. Records are never removed; a cut record at the end of the file is
// no record and is written over by the next new one.
class TFilterSortFile {
public:
    static constexpr int KeyLength = 30;
    static constexpr int FieldLength = 100;
    static constexpr int RecordSize =
        (1 + KeyLength) + TFilterSortRecord::FieldCount * (1 + FieldLength) + TFilterSortRecord::FieldCount;

    explicit TFilterSortFile(QString AFileName) : FFileName(std::move(AFileName)) {}

    // The first record with the key; nothing when there is none or no file. Read errors are raised.
    std::optional<TFilterSortRecord> Find(const QString& AKey) const;
    // Replaces the first record with the record's key, else adds it after the last whole record; the
    // file is created when missing. Errors are raised.
    void Store(const TFilterSortRecord& ARecord) const;

    static QByteArray Encode(const TFilterSortRecord& ARecord);
    static TFilterSortRecord Decode(const QByteArray& ABytes);

private:
    // The whole records of the file and the index of the first whose key is AKey (-1: none).
    int IndexOf(const QByteArray& AContents, const QString& AKey) const;

    QString FFileName;
};
