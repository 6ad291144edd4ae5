#include "ui/spreadsheet/qz_grid_formatted_export.h"

#include "data/db/field.h"
#include "platform/exception.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_export_progress.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

namespace {
// How the value of a field is written.
enum TValueKind { vkFloat, vkInteger, vkMemo, vkDisplay };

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

int ValueKindOf(const TField& Field) {
    if (Field.InheritsFrom(TFieldType::ftFloat))
        return vkFloat;
    if ((Field.InheritsFrom(TFieldType::ftInteger) || Field.InheritsFrom(TFieldType::ftLargeint)) &&
        !Field.OnGetText)
        return vkInteger;
    if (Field.InheritsFrom(TFieldType::ftMemo))
        return vkMemo;
    return vkDisplay;
}

QString StyleKey(const TQzGridFormattedExport::TStyle& Style) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(Style.FontColor)
        .arg(Style.Fill)
        .arg(Style.Back)
        .arg(Style.Bold)
        .arg(Style.Format)
        .arg(Style.FontName);
}

// Pumping the window after every record costs more than writing it: a few times a second is enough.
constexpr int PumpEveryMs = 40;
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
        const int position =
            book.FormatStrings().AddFormat(QStringLiteral("0.") + QString(n, QLatin1Char('0')));
        if (position != FirstDecimalFormat - 1 + n)
            throw Exception(QStringLiteral("Sayı biçimleri beklenen yere eklenemedi (%1).").arg(position));
    }
    FSheet = &book.Sheets()[0];
    {
        TAlternateColorOff alternate(FGrid);
        Block(FGrid, 0);
    }
    FFit.Apply(*FSheet);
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

void TQzGridFormattedExport::ApplyStyle(TCell& Cell, const TStyle& Style, TColumnState* State) {
    if (State && State->LastXF >= 0 && State->LastStyle == Style) {
        Cell.SetXFTableIndex(State->LastXF);
        return;
    }
    const QString key = StyleKey(Style);
    if (const auto it = FStyles.constFind(key); it != FStyles.constEnd()) {
        Cell.SetXFTableIndex(*it);
    } else {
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
    if (State) {
        State->LastStyle = Style;
        State->LastXF = Cell.XFTableIndex();
    }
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

bool TQzGridFormattedExport::NewSheetIfFull() {
    if (FRow <= XLSMaxRow)
        return false;
    FFit.Apply(*FSheet);
    TSheets& sheets = FFile->Workbook().Sheets();
    FSheet = &sheets.Add(QStringLiteral("Sayfa%1").arg(sheets.Count() + 1));
    FRow = 0;
    return true;
}

void TQzGridFormattedExport::HeaderRow(const std::vector<TQzColumn*>& Columns, int Col) {
    NewSheetIfFull();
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
        ApplyStyle(*cell, style, nullptr);
        FFit.Add(*cell, int(look.TitleCaption.size()));
    }
    ++FRow;
}

void TQzGridFormattedExport::DataCell(TQZRXDBGrid& Grid, TColumnState& State, int Col) {
    TField& field = *State.Field;
    QFont font = State.Font;
    TColor fontColor = State.Column->Look.FontColor;
    TColor back = State.Column->Look.Color;
    if (Grid.OnGetCellParams)
        Grid.OnGetCellParams(&Grid, &field, font, fontColor, back, false);
    TStyle style;
    style.FontColor = ColorToRGB(fontColor);
    style.Fill = back != clWhite && back != clWindow;
    style.Back = style.Fill ? ColorToRGB(back) : 0;
    style.Bold = font.bold();
    style.FontName = font.family();
    QVariant value;
    int textLength = -1;
    switch (State.Kind) {
    case vkFloat:
        style.Format = State.Format;
        if (!field.IsNull()) // a null number stays an empty cell, not a 0
            value = field.AsFloat();
        break;
    case vkInteger:
        style.Format = 1;
        if (!field.IsNull()) {
            const qint64 number = field.AsLargeInt();
            value = number >= INT32_MIN && number <= INT32_MAX ? QVariant(static_cast<int>(number))
                                                               : QVariant(static_cast<double>(number));
        }
        break;
    default: {
        const QString text = State.Kind == vkMemo ? field.AsString() : field.DisplayText();
        textLength = int(text.size());
        value = text;
        break;
    }
    }
    TCells& cells = FSheet->Cells();
    TCell* cell;
    if (State.LastXF >= 0 && State.LastStyle == style) {
        // The look of the cell above: the cell is stored at once with its value and that format.
        QVariant other;
        cell = cells.LoadCell(FRow, Col, value.isValid() ? cells.ToCellValue(value, other) : TCellValue(),
                              State.LastXF);
    } else {
        cell = cells.GetCell(FRow, Col);
        if (value.isValid())
            cell->SetValue(value);
        ApplyStyle(*cell, style, &State);
    }
    FFit.Add(*cell, textLength);
}

void TQzGridFormattedExport::Walk(TQZRXDBGrid& Grid, const std::function<void()>& Record) {
    TDataSet* ds = Grid.DataSet();
    TQzExportProgress progress(Grid.StatusBar,
                               UiText(QStringLiteral("Excel e Aktarılıyor... "), Grid.QzGenel1()),
                               ds->RecordCount());
    TQzDataSetWalk walk(&Grid, ds, TQzDataSetWalk::CallAfterScroll);
    QElapsedTimer clock;
    clock.start();
    ds->First();
    while (!ds->Eof()) {
        Record();
        ds->Next();
        progress.Step();
        if (clock.elapsed() >= PumpEveryMs) {
            clock.restart();
            if (!walk.Pump())
                Abort(); // the window closed: nothing is written and nothing of it is touched again
        }
    }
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
    std::vector<TColumnState> states;
    for (TQzColumn* column : columns) {
        TColumnState state{column, column->Field(), column->Look.Font, ValueKindOf(*column->Field()), -1, {},
                           -1};
        state.Font.setBold(false);
        if (state.Kind == vkFloat)
            state.Format = FloatFormatPosition(state.Field->DisplayFormat);
        states.push_back(std::move(state));
    }
    HeaderRow(columns, Col);
    Walk(Grid, [&] {
        if (NewSheetIfFull())
            HeaderRow(columns, Col);
        for (size_t i = 0; i < states.size(); ++i)
            DataCell(Grid, states[i], Col + static_cast<int>(i));
        // The details of a record go below it, one column in, so that they cover none of its cells.
        ++FRow;
        DetailBlocks(Grid, static_cast<int>(TQZDBGridDGType::dgtDetail), Col + 1);
    });
    ++FRow;
    DetailBlocks(Grid, static_cast<int>(TQZDBGridDGType::dgtSubTotal), Col);
    FChain.pop_back();
}
