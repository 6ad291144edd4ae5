/*
 * Writes the grid's visible columns and records into the first sheet of an .xls workbook. Export
 * writes the header row and works out one format index per column before the records are walked.
 * The walk's callback then fills one row per record, reusing those indices by column position.
 * CellValue gives each field a typed value, and NumberFormat and DateFormat supply the format
 * strings.
 */
#include "ui/grid/qz_grid_workbook_export.h"

#include "data/db/field.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_workbook.h"

#include <QApplication>
#include <QFile>

namespace {
// A null field gives an invalid variant, which Export skips, so the cell stays empty; integers go
// out as doubles, and any other type falls back to the grid's cell text.
QVariant CellValue(const TField& Field) {
    if (Field.IsNull())
        return {};
    const TFieldType type = Field.DataType();
    if (IsIntegerType(type))
        return static_cast<double>(Field.AsLargeInt());
    if (IsFloatType(type))
        return Field.AsFloat();
    if (IsDateTimeType(type))
        return VarFromDate(Field.AsDateTime());
    if (type == TFieldType::ftBoolean)
        return Field.AsBoolean();
    return TQzGridExport::CellText(Field);
}

// Any date-time type other than a pure date or a pure time gets both the date and the time.
QString DateFormat(const TField& Field) {
    switch (Field.DataType()) {
    case TFieldType::ftDate:
        return QStringLiteral("dd.mm.yyyy");
    case TFieldType::ftTime:
        return QStringLiteral("hh:mm:ss");
    default:
        return QStringLiteral("dd.mm.yyyy hh:mm");
    }
}

// Restores the cursor on every way out of its scope, including an exception.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// The decimals of the display format (after its first ".", up to a ";"), with thousands grouping.
QString TQzGridWorkbookExport::NumberFormat(const TField& Field) {
    const QString format = Field.DisplayFormat;
    if (format.isEmpty())
        return {};
    // Example: "#,##0.00;-#,##0.00" keeps at most ten characters after the dot, "00;-#,##0.", cut
    // at the ";" to "00", giving "#,##0.00"; a format without a dot gives "#,##0".
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    QString decimals = dot >= 0 ? format.mid(dot + 1, 10) : QString();
    decimals = decimals.left(decimals.indexOf(QLatin1Char(';')) >= 0 ? decimals.indexOf(QLatin1Char(';'))
                                                                     : decimals.size());
    return decimals.isEmpty() ? QStringLiteral("#,##0") : QStringLiteral("#,##0.") + decimals;
}

QString TQzGridWorkbookExport::Export(const QString& DosyaAdi) {
    if (!FGrid.DataSetActive())
        return {};
    TQzGridExport::MakeFolder(DosyaAdi);
    TQzGridExport texts(FGrid);
    const std::vector<TQzColumn*> columns = texts.VisibleColumns();
    TXLSFile xls;
    TWorkbook& book = xls.Workbook();
    TCells& cells = book.Sheets()[0].Cells();
    // One entry per column, in the same order: an index into the workbook's format strings, or -1
    // where the column keeps the general format.
    std::vector<int> formats;
    for (size_t c = 0; c < columns.size(); ++c) {
        const TField& field = *columns[c]->Field();
        TCell* title = cells.GetCell(0, static_cast<int>(c));
        title->SetValue(columns[c]->Look.TitleCaption);
        title->SetFontBold(true);
        title->SetHAlign(xlHAlignCenter);
        QString format;
        if (IsNumericType(field.DataType()))
            format = NumberFormat(field);
        else if (IsDateTimeType(field.DataType()))
            format = DateFormat(field);
        formats.push_back(format.isEmpty() ? -1 : book.FormatStrings().AddFormat(format));
    }
    TWaitCursor wait;
    // Row 0 holds the titles, so records start at row 1; row advances for every record walked,
    // even one whose fields are all null.
    int row = 1;
    TQZRXDBGrid& grid = FGrid;
    TQzGridExport::Walk(grid, UiText(QStringLiteral("Excel e Aktarılıyor... "), grid.QzGenel1()),
                        [&](TDataSet&) {
                            for (size_t c = 0; c < columns.size(); ++c) {
                                const QVariant value = CellValue(*columns[c]->Field());
                                if (!value.isValid())
                                    continue;
                                TCell* cell = cells.GetCell(row, static_cast<int>(c));
                                cell->SetValue(value);
                                if (formats[c] >= 0)
                                    cell->SetFormatStringIndex(formats[c]);
                            }
                            ++row;
                        });
    // AutoFit takes a first and a last column, so an empty column list would give -1 as the last.
    if (!columns.empty())
        book.Sheets()[0].Columns().AutoFit(0, static_cast<int>(columns.size()) - 1);
    const QString file = DosyaAdi + QStringLiteral("0.XLS");
    xls.SaveAs(file); // replaces the last export only once the new one is whole
    grid.ShellExec(file, QString());
    return file;
}
