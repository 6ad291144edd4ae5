#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

// A number format: its id in the file and its format string.
struct TNumberFormat {
    uint16_t ifmt = 0;
    QString FormatString;
};

// The workbook's number formats: the built-in ones first, then the file's and the program's own (ids
// from 164). Callers keep list indexes; the id is what goes into the file.
class TFormatStrings {
public:
    TFormatStrings();

    int Count() const { return int(FFormats.size()); }
    TNumberFormat Format(int Index) const { return FFormats.at(size_t(Index)); }
    int AddFormat(const QString& AFmt);
    int AddOrFindFormat(const QString& AFmt);
    // Replaces the string of an existing id, else appends the pair (the reader's FORMAT records).
    int AddFormatAndIfmt(const QString& AFmt, uint16_t AIfmt);
    int IndexOfIfmt(uint16_t AIfmt) const;
    uint16_t MaxIfmt() const { return FMaxIfmt; }

private:
    uint16_t FMaxIfmt = 0;
    std::vector<TNumberFormat> FFormats;
};

constexpr uint16_t FirstCustomFormatId = 164;

bool IsCustomFormatId(int Id);
// "general", "double", "date", "text" or empty.
QString BuiltInFormatKind(int Id);
// "general", "text", "date", "boolean" (the texts of a Boolean), "double" or "integer".
QString FormatStringKind(const QString& FormatString);
// The string a built-in id is displayed with, from the current locale where it depends on it.
QString BuiltInFormatString(int Id);
// The text shown for a cell value; an empty FormatString means the built-in format FormatIndex.
QString FormatCellValue(const QVariant& Value, int FormatIndex, const QString& FormatString);
