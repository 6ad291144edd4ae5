#pragma once

#include "workbook/style/xls_font_table.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Run-format text: entries "first-last(spec);" with 1-based inclusive character positions and a spec of
// "key:value;" pairs (style b/i/u, script super/sub/none, color hex BBGGRR, size points, font face name),
// each relative to the text's base font: styles add to the base font's, after "0" in the style to none.

struct TRunFormatEntry {
    int First = 0;
    int Last = 0;
    QString Spec;
};

// The well-formed entries of a run-format text, in order.
std::vector<TRunFormatEntry> ParseRunFormat(const QString& RunFormat);

// The font that Spec makes of the base font (saved into the table when Spec changes anything).
int ApplyRunFormat(const QString& Spec, int BaseFontIndex, TVirtualFontTable& FontTable);
// The entry for characters First..Last in the font at FontIndex; empty for an index outside the table.
// With a base font, the entry also takes away the styles and script of the base the font has not.
QString FontToRunFormat(int First, int Last, int FontIndex, TVirtualFontTable& FontTable,
                        int BaseFontIndex = -1);
// The 4-byte formatting runs of a rich string (position, font index; index 4 does not exist in files).
QByteArray RunFormatToRuns(const QString& RunFormat, int BaseFontIndex, TVirtualFontTable& FontTable);
// The 8-byte runs of a comment's text object; touching entries need no base-font run between them.
QByteArray RunFormatToTXORuns(const QString& RunFormat, int BaseFontIndex, TVirtualFontTable& FontTable);
QString ShiftRunFormat(const QString& RunFormat, int Offset);

// The font index as it is written to a file.
inline int FileFontIndex(int FontIndex) {
    return FontIndex > 3 ? FontIndex + 1 : FontIndex;
}
