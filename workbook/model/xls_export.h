#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/core/xls_base.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class TSheet;
class TCell;

// Writes a rectangle of a sheet as comma-separated (every value quoted) or tab-separated lines, in the
// library's code page.
class TXLSWriterTXT {
public:
    explicit TXLSWriterTXT(TSheet& ASheet) : FSheet(ASheet) {}

    // An existing file is replaced.
    void Save(const QString& AFileName, TTXTFileType AFileType, const TRangeRect& ARect);
    void SaveToStream(QIODevice& AStream, TTXTFileType AFileType, const TRangeRect& ARect);

private:
    TSheet& FSheet;
};

// Writes a rectangle of a sheet as an HTML page: one table and a style sheet with one class per
// distinct cell format.
class TXLSWriterHTML {
public:
    explicit TXLSWriterHTML(TSheet& ASheet) : FSheet(ASheet) {}

    void Save(const QString& AFileName, const TRangeRect& ARect);
    void SaveToStream(QIODevice& AStream, const TRangeRect& ARect);

private:
    void WriteCell(QByteArray& Out, int Row, int Column, int StyleIndex);

    TSheet& FSheet;
};

// The style text of a cell, one declaration a line.
QByteArray CellStyleText(const TCell& ACell);
// A link the page may carry: http, https, mailto and file addresses only.
bool IsExportableLink(const QString& ALink);
