#pragma once

#include <QString>

class TField;
class TQZRXDBGrid;

// The grid's export to an .xls workbook written by the workbook library: a bold, centred header row,
// the records with their values (numbers as numbers, dates as dates, texts as texts, so that leading
// zeros and formula-like texts stay text), number formats from the fields' display formats and
// columns fitted to their contents. Saved as DosyaAdi + "0.XLS" and opened with the spreadsheet
// program.
class TQzGridWorkbookExport {
public:
    explicit TQzGridWorkbookExport(TQZRXDBGrid& Grid) : FGrid(Grid) {}
    // Returns the name of the file written ("" when the grid had nothing to export).
    QString Export(const QString& DosyaAdi);
    // The number format a numeric field's display format gives its column ("" for the general one).
    static QString NumberFormat(const TField& Field);

private:
    TQZRXDBGrid& FGrid;
};
