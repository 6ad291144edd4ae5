#pragma once

#include <QString>
#include <QStringList>

class TMemIniFile;
class TQZRXDBGrid;
class TQzColumn;
class TStringList;
struct TQzGridFile;

// The grid's column layout in its files: the ini-style layout (".agr", UTF-8 with a byte-order mark,
// one section per column and "SELFGRID"), the older 492-byte record file it converts, the Enter-key
// order file and the column-set hash.
class TQzGridLayout {
public:
    explicit TQzGridLayout(TQZRXDBGrid& Grid) : FGrid(Grid) {}

    // Writes the layout over the file's other sections; a ".ini" name is deleted and written as ".agr".
    void Save(const QString& FileName);
    // Reads a layout; a ".ini" record file is converted first. A column whose record fails keeps what
    // was applied before the error, the other columns still load; widths, font sizes, fixed columns
    // and row heights out of their ranges are dropped. What was dropped goes to the error log once.
    void Load(const QString& FileName);
    static constexpr int MaxColumnWidth = 10000;
    static constexpr int MaxFontSize = 200;
    static constexpr int MaxRowHeight = 1000;
    // A layout of a thousand columns is under 300 KB: a larger file is no layout and is not read.
    static constexpr qint64 MaxFileSize = 1 << 20;
    // Longer than any font's name.
    static constexpr int MaxFontName = 64;

    // MD5 over the field names joined, in the system ANSI code page, as 32 upper-case hex digits.
    static QString ColumnsMD5(const QStringList& FieldNames);
    // Line 1 "1" or "0" for the switch, then the field names in Enter order.
    static void ReadTabOrder(const QString& FileName, TStringList& Order, bool& On);
    static void WriteTabOrder(const QString& FileName, bool On, const QStringList& FieldNames);

private:
    void ConvertRecordFile(const QString& FileName);
    void ApplyRecords(const QByteArray& Bytes);
    void ApplyRecord(int Place, const TQzGridFile& Record);
    void WriteColumn(TMemIniFile& Ini, const TQzColumn& Column);
    void ReadColumn(const TMemIniFile& Ini, const QString& Section, int Position, TQzColumn& Column,
                    bool Designed);
    void ReadSelfGrid(const TMemIniFile& Ini);
    int ReadRanged(const TMemIniFile& Ini, const QString& Section, const QString& Key, int Fallback, int Low,
                   int High);
    static void KeepCleanSections(TMemIniFile& Ini);
    // False, with one error-log line, for a file past MaxFileSize.
    static bool SizeAllowed(const QString& FileName);

    TQZRXDBGrid& FGrid;
    QStringList FDropped; // what the last Load left out
};
