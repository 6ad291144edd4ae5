#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TField;

// The memory-table text: an ini text with one section per record ("[RecNo1]", ...) and one key per field
// (the field's name, its value encoded by its data type). Text values lose their "&" marks: that is part
// of the format.

// A field's value as the text stores it; empty for Null.
QString EncodeMemoryValue(const TField& Field);
// Sets a field from its stored text (an empty text is not handed here).
void DecodeMemoryValue(TField& Field, const QString& Text);

struct TMemoryRecordText {
    QString Section;
    std::vector<std::pair<QString, QString>> Values; // field name and encoded value, in the text's order
};

// The lines of one section, followed by an empty line.
QStringList MemoryRecordLines(const TMemoryRecordText& Record);

// Reads a memory-table text. Every line must be blank, a "[section]" or a "name=value" line inside a
// section; anything else raises Exception naming the line, before any record is used.
std::vector<TMemoryRecordText> ParseMemoryTableText(const QStringList& Lines);

// The lines of a memory-table file (UTF-8, with or without a byte-order mark); raises Exception when the
// file cannot be read or is not UTF-8 text.
QStringList ReadMemoryTableFile(const QString& FileName);
