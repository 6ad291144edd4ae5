#include "ui/spreadsheet/qz_grid_formatted_export.h"

#include "data/db/field.h"
#include "platform/exception.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"

#include <QFile>
#include <algorithm>

// The look of one cell of the export.
struct TQzGridFormattedExport::TStyle {
    TColor FontColor = 0;
    bool Fill = false;
    TColor Back = 0;
    bool Bold = false;
    QString FontName;
    int Format = -1;

    QString Key() const {
        return QStringLiteral("%1|%2|%3|%4|%5|%6").arg(FontColor).arg(Fill).arg(Back).arg(Bold).arg(Format).arg(FontName);
    }
};

namespace {
// Alternate row colours are a matter of the screen: the export takes the window's handler alone.
class TAlternateColorOff {
public:
    explicit TAlternateColorOff(TQZRXDBGrid& Grid) : FGrid(Grid), FColor(Grid.Qz_AlternateColor()) {
        if (FColor != clNone)
            FGrid.SetQz_AlternateColor(clNone);
    }
    ~TAlternateColorOff() {
        if (FColor != clNone)
            FGrid.SetQz_AlternateColor(FColor);
    }

private:
    TQZRXDBGrid& FGrid;
    TColor FColor;
};

bool IsIntegerField(const TField& Field) {
    return Field.InheritsFrom(TFieldType::ftInteger) || Field.InheritsFrom(TFieldType::ftLargeint);
}
} // namespace

TQzGridFormattedExport::TQzGridFormattedExport(TQZRXDBGrid& Grid, bool Detayli)
    : FGrid(Grid), FDetayli(Detayli), FFile(std::make_unique<TXLSFile>()) {}

TQzGridFormattedExport::~TQzGridFormattedExport() = default;

int TQzGridFormattedExport::FloatFormatPosition(const QString& DisplayFormat) {
    if (!DisplayFormat.contains(QLatin1Char('.')) || !DisplayFormat.contains(QLatin1Char(';')))
        return -1;
    const QString section = DisplayFormat.left(DisplayFormat.indexOf(QLatin1Char(';')));
    const qsizetype point = section.indexOf(QLatin1Char('.'));
    int decimals = 0;
    for (qsizetype i = point + 1; point >= 0 && i < section.size(); ++i) {
        if (section[i] != QLatin1Char('0') && section[i] != QLatin1Char('#'))
            break;
        ++decimals;
    }
    decimals = std::clamp(decimals, 0, 9);
    return decimals == 0 ? 1 : FirstDecimalFormat - 1 + decimals;
}

QString TQzGridFormattedExport::Export(const QString& Base) {
    TWorkbook& book = FFile->Workbook();
    for (int n = 1; n <= 9; ++n) {
        const int position = book.FormatStrings().AddFormat(QStringLiteral("0.") + QString(n, QLatin1Char('0')));
        if (position != FirstDecimalFormat - 1 + n)
            throw Exception(QStringLiteral("Sayı biçimleri beklenen yere eklenemedi (%1).").arg(position));
    }
    FSheet = &book.Sheets()[0];
    {
        TAlternateColorOff alternate(FGrid);
        Block(FGrid, 0);
    }
    FSheet->Columns().AutoFit();
    TQzGridExport::MakeFolder(Base);
    QFile file;
    const QString name = TQzGridExport::OpenNumberedFile(Base, QStringLiteral(".XLS"), file);
    try {
        FFile->SaveToStream(file);
        file.close();
    } catch (...) {
        file.close();
        file.remove();
        throw;
    }
    FGrid.ShellExec(name, QString());
    return name;
}

void TQzGridFormattedExport::ApplyStyle(TCell& Cell, const TStyle& Style) {
    const QString key = Style.Key();
    if (const auto it = FStyles.constFind(key); it != FStyles.constEnd()) {
        Cell.SetXFTableIndex(*it);
        return;
    }
    Cell.SetFontColorRGB(Style.FontColor);
    if (Style.Fill) {
        Cell.SetFillPattern(xlPatternSolid);
        Cell.SetFillPatternBGColorRGB(Style.Back);
        Cell.SetFillPatternFGColorRGB(Style.Back);
    }
    Cell.SetFontBold(Style.Bold);
    Cell.SetFontName(Style.FontName);
    if (Style.Format >= 0)
        Cell.SetFormatStringIndex(Style.Format);
    FStyles.insert(key, Cell.XFTableIndex());
}

void TQzGridFormattedExport::DetailBlocks(TQZRXDBGrid& Grid, int Kind, int Col) {
    if (!FDetayli)
        return;
    TDetailGrids& details = Grid.QZ_DetailGrid();
    for (int i = 0; i < details.Count(); ++i) {
        TDetailGrid& item = details.Items(i);
        if (static_cast<int>(item.GridType) == Kind && item.Grid)
            Block(*item.Grid, Col);
    }
}

void TQzGridFormattedExport::HeaderRow(TQZRXDBGrid& Grid, const std::vector<TQzColumn*>& Columns, int Col) {
    for (size_t i = 0; i < Columns.size(); ++i) {
        const TQzColumnLook& look = Columns[i]->Look;
        TCell* cell = FSheet->Cells().GetCell(FRow, Col + static_cast<int>(i));
        cell->SetValue(look.TitleCaption);
        TStyle style;
        style.FontColor = ColorToRGB(look.TitleFontColor);
        style.Fill = look.TitleColor != clBtnFace;
        style.Back = ColorToRGB(look.TitleColor);
        style.Bold = look.TitleFont.bold();
        style.FontName = look.TitleFont.family();
        ApplyStyle(*cell, style);
    }
    ++FRow;
}

void TQzGridFormattedExport::DataCell(TQZRXDBGrid& Grid, TQzColumn& Column, TCell& Cell) {
    TField& field = *Column.Field();
    QFont font = Column.Look.Font;
    font.setBold(false);
    TColor fontColor = Column.Look.FontColor;
    TColor back = Column.Look.Color;
    if (Grid.OnGetCellParams)
        Grid.OnGetCellParams(&Grid, &field, font, fontColor, back, false);
    TStyle style;
    style.FontColor = ColorToRGB(fontColor);
    style.Fill = back != clWhite && back != clWindow;
    style.Back = ColorToRGB(back);
    style.Bold = font.bold();
    style.FontName = font.family();
    if (field.InheritsFrom(TFieldType::ftFloat)) {
        style.Format = FloatFormatPosition(field.DisplayFormat);
        // A null number stays an empty cell, not a 0.
        if (!field.IsNull())
            Cell.SetValue(field.AsFloat());
    } else if (IsIntegerField(field) && !field.OnGetText) {
        style.Format = 1;
        if (!field.IsNull()) {
            const qint64 value = field.AsLargeInt();
            Cell.SetValue(value >= INT32_MIN && value <= INT32_MAX ? QVariant(static_cast<int>(value))
                                                                     : QVariant(static_cast<double>(value)));
        }
    } else if (field.InheritsFrom(TFieldType::ftMemo)) {
        Cell.SetValue(field.AsString());
    } else {
        Cell.SetValue(field.DisplayText());
    }
    ApplyStyle(Cell, style);
}

void TQzGridFormattedExport::Block(TQZRXDBGrid& Grid, int Col) {
    TDataSet* ds = Grid.DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (std::find(FChain.begin(), FChain.end(), &Grid) != FChain.end())
        return; // a grid among its own details: written once
    FChain.push_back(&Grid);
    DetailBlocks(Grid, static_cast<int>(TQZDBGridDGType::dgtHeader), Col);
    const std::vector<TQzColumn*> columns = TQzGridExport(Grid).VisibleColumns();
    HeaderRow(Grid, columns, Col);
    const QString statement = UiText(QStringLiteral("Excel e Aktarılıyor... "), Grid.QzGenel1());
    TQzGridExport::Walk(Grid, statement, [&](TDataSet&) {
        for (size_t i = 0; i < columns.size(); ++i)
            DataCell(Grid, *columns[i], *FSheet->Cells().GetCell(FRow, Col + static_cast<int>(i)));
        // The details of a record go below it, one column in, so that they cover none of its cells.
        ++FRow;
        DetailBlocks(Grid, static_cast<int>(TQZDBGridDGType::dgtDetail), Col + 1);
    });
    ++FRow;
    DetailBlocks(Grid, static_cast<int>(TQZDBGridDGType::dgtSubTotal), Col);
    FChain.pop_back();
}
