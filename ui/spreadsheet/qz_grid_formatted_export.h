#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QWidget;
class TCell;
class TField;
class TQZRXDBGrid;
class TQzColumn;
class TSheet;
class TXLSFile;

// The grid's formatted export to an .xls workbook: a header row in the columns' title looks, the
// records in the columns' looks (with the window's cell-parameter handler), numbers with the decimals
// of their display formats, and, when detailed, the linked detail grids as blocks above, inside and
// below the records. Saved as the first free "Temp<n>.XLS" of the export folder and opened.
class TQzGridFormattedExport {
public:
    TQzGridFormattedExport(TQZRXDBGrid& Grid, bool Detayli);
    ~TQzGridFormattedExport();

    // Writes Base + n + ".XLS" (the first n whose file can be written, at most the numbered-file limit)
    // and returns its name; the grid's shell opens it.
    QString Export(const QString& Base);

    // The table position of the "0.0..." format of a float field's display format: the decimals counted
    // from the "0" and "#" after the first section's decimal point, clamped to 0..9 (0 gives the
    // built-in "0" at position 1); -1 when the format has no decimal point and sections (the cell keeps
    // its default format).
    static int FloatFormatPosition(const QString& DisplayFormat);
    // Where the nine custom formats "0.0" ... "0.000000000" start in the table.
    static constexpr int FirstDecimalFormat = 36;

private:
    struct TStyle;
    void Block(TQZRXDBGrid& Grid, int Col);
    void DetailBlocks(TQZRXDBGrid& Grid, int Kind, int Col);
    void HeaderRow(TQZRXDBGrid& Grid, const std::vector<TQzColumn*>& Columns, int Col);
    void DataCell(TQZRXDBGrid& Grid, TQzColumn& Column, TCell& Cell);
    void ApplyStyle(TCell& Cell, const TStyle& Style);

    TQZRXDBGrid& FGrid;
    bool FDetayli;
    std::unique_ptr<TXLSFile> FFile;
    TSheet* FSheet = nullptr;
    int FRow = 0;
    std::vector<TQZRXDBGrid*> FChain; // the grids being written, so a grid linked to itself stops
    QHash<QString, int> FStyles;      // cell formats made so far, by their look
};
