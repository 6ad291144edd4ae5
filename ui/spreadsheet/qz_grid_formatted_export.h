#pragma once

#include "data/db/field_type.h"
#include "ui/spreadsheet/qz_column_fit.h"

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCell;
class TField;
class TQZRXDBGrid;
class TQzColumn;
class TSheet;
class TXLSFile;

// The grid's formatted export to an .xls workbook: a header row in the columns' title looks, the
// records in the columns' looks (with the window's cell-parameter handler), numbers with the decimals
// of their display formats, and, when detailed, the linked detail grids as blocks above, inside and
// below the records. Records past a sheet's last row go on on further sheets under their header row
// again. Saved as the first free "Temp<n>.XLS" of the export folder and opened.
class TQzGridFormattedExport {
public:
    TQzGridFormattedExport(TQZRXDBGrid& Grid, bool Detayli);
    ~TQzGridFormattedExport();

    // Writes Base + n + ".XLS" (the first n whose file can be written, at most the numbered-file limit)
    // and returns its name; the grid's shell opens it.
    QString Export(const QString& Base);

    // The table position of the "0.0..." format of a float field's display format: the decimals counted
    // from the "0" and "#" after the first section's decimal point, clamped to 0..9 (0 gives the
    // built-in "0" at position 1); -1 when the format lacks a decimal point or sections (the cell keeps
    // its default format).
    static int FloatFormatPosition(const QString& DisplayFormat);
    // Where the nine custom formats "0.0" ... "0.000000000" start in the table.
    static constexpr int FirstDecimalFormat = 36;

    // The look of one cell.
    struct TStyle {
        uint32_t FontColor = 0;
        bool Fill = false;
        uint32_t Back = 0;
        bool Bold = false;
        int Format = -1;
        QString FontName;
        bool operator==(const TStyle&) const = default;
    };

private:
    // What a column of a block keeps while its records are written.
    struct TColumnState {
        TQzColumn* Column = nullptr;
        TField* Field = nullptr;
        QFont Font;       // the column's font without bold
        int Kind = 0;     // how the value is written
        TStyle BaseStyle; // the look without the window's handler
        TStyle LastStyle;
        int LastXF = -1;
    };
    static TStyle CellStyle(const QFont& Font, uint32_t FontColor, uint32_t Back, int Format);
    static QString NumberedBookName(const QString& Base);
    void Block(TQZRXDBGrid& Grid, int Col);
    void DetailBlocks(TQZRXDBGrid& Grid, int Kind, int Col);
    void HeaderRow(const std::vector<TQzColumn*>& Columns, int Col);
    // A sheet holds 65,536 rows: past them the export goes on on a new sheet (true when it did).
    bool NewSheetIfFull();
    void DataCell(TQZRXDBGrid& Grid, TColumnState& State, int Col);
    // The format of a date, date-time or time column.
    int DateFormatOf(TFieldType Type) const;
    // Gives the cell the look, reusing the cell format of an earlier cell of the same look.
    void ApplyStyle(TCell& Cell, const TStyle& Style, TColumnState* State);
    // Every record from the first, with progress; the window stays live.
    void Walk(TQZRXDBGrid& Grid, const std::function<void()>& Record);

    TQZRXDBGrid& FGrid;
    bool FDetayli;
    std::unique_ptr<TXLSFile> FFile;
    TSheet* FSheet = nullptr;
    int FRow = 0;
    int FDateFormat = -1, FDateTimeFormat = -1, FTimeFormat = -1;
    int FCutCells = 0; // texts cut to the cell's limit, and where the first was (row, column)
    QPoint FFirstCut;
    std::vector<TQZRXDBGrid*> FChain; // the grids being written, so a grid linked to itself stops
    QHash<QString, int> FStyles;      // cell formats made so far, by their look
    TQzColumnFit FFit;
};
