#include "ui/spreadsheet/qz_grid_formatted_export.h"

#include "data/db/field.h"
#include "foundation/core/utils_log.h"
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
#include <QFileInfo>
#include <algorithm>

namespace {
// How the value of a field is written.
enum TWriteKind { vkFloat, vkInteger, vkMemo, vkDate, vkDisplay, vkBool };

// The longest text a cell of the format holds.
constexpr qsizetype MaxCellText = 32767;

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

// Numbers of every kind, dates and Booleans go as values a spreadsheet can sum and sort (unless a text
// handler of the field's own decides what is shown); other fields as the text the grid shows.
int ValueKindOf(const TField& Field) {
    const TFieldType type = Field.DataType();
    if (Field.InheritsFrom(TFieldType::ftFloat) ||
        (IsNumericType(type) && !IsIntegerType(type) && !Field.OnGetText))
        return vkFloat;
    if ((Field.InheritsFrom(TFieldType::ftInteger) || Field.InheritsFrom(TFieldType::ftLargeint)) &&
        !Field.OnGetText)
        return vkInteger;
    if (Field.InheritsFrom(TFieldType::ftMemo))
        return vkMemo;
    if (IsDateTimeType(type) && !Field.OnGetText)
        return vkDate;
    if (type == TFieldType::ftBoolean && !Field.OnGetText)
        return vkBool;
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

// The look of a data cell from its font and colours: no fill for the window's colours.
TQzGridFormattedExport::TStyle TQzGridFormattedExport::CellStyle(const QFont& Font, TColor FontColor,
                                                                 TColor Back, int Format) {
    TStyle style;
    style.FontColor = ColorToRGB(FontColor);
    style.Fill = Back != clWhite && Back != clWindow;
    style.Back = style.Fill ? ColorToRGB(Back) : 0;
    style.Bold = Font.bold();
    style.FontName = Font.family();
    style.Format = Format;
    return style;
}

// The first of Base1.XLS, Base2.XLS, ... that can be written, as the grid's exports number their files.
QString TQzGridFormattedExport::NumberedBookName(const QString& Base) {
    return TQzGridExport::NumberedFileName(Base, QStringLiteral(".XLS"));
}

TQzGridFormattedExport::TQzGridFormattedExport(TQZRXDBGrid& Grid, bool Detayli)
    : FGrid(Grid), FDetayli(Detayli), FFile(std::make_unique<TXLSFile>()) {}

TQzGridFormattedExport::~TQzGridFormattedExport() = default;

// The decimals of the display format's first section, with or without further sections: "#,##0.00"
// is money with two decimals as much as "#,##0.00;-#,##0.00" is.
int TQzGridFormattedExport::FloatFormatPosition(const QString& DisplayFormat) {
    if (!DisplayFormat.contains(QLatin1Char('.')))
        return -1;
    const qsizetype semicolon = DisplayFormat.indexOf(QLatin1Char(';'));
    const QString section = semicolon < 0 ? DisplayFormat : DisplayFormat.left(semicolon);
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
    FDateFormat = book.FormatStrings().AddFormat(QStringLiteral("dd.mm.yyyy"));
    FDateTimeFormat = book.FormatStrings().AddFormat(QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    FTimeFormat = book.FormatStrings().AddFormat(QStringLiteral("hh:mm:ss"));
    FSheet = &book.Sheets()[0];
    FSheet->SetName(QStringLiteral("Sayfa1")); // the sheets that follow are "Sayfa2", ...
    {
        TAlternateColorOff alternate(FGrid);
        Block(FGrid, 0);
    }
    FFit.Apply(*FSheet);
    TQzGridExport::MakeFolder(Base);
    const QString name = NumberedBookName(Base);
    FFile->SaveAs(name); // an earlier export of the name stays until the new book is whole
    if (FCutCells > 0)
        TUtils::LogError(QStringLiteral("%1: %2 hücre %3 karakterde kesildi (ilki satır %4, sütun %5).")
                             .arg(name)
                             .arg(FCutCells)
                             .arg(MaxCellText)
                             .arg(FFirstCut.x())
                             .arg(FFirstCut.y()));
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
        if (static_cast<int>(item.GridType) != Kind || !item.Grid)
            continue;
        // The walk over the master keeps its controls disabled: a detail that follows the master is
        // brought to the master's record here, so that each record gets its own details.
        if (TDataSet* ds = item.Grid->DataSet(); ds && ds->Active())
            ds->FollowMaster();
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
    const TStyle* style = &State.BaseStyle;
    TStyle handled;
    if (Grid.OnGetCellParams) {
        QFont font = State.Font;
        TColor fontColor = State.Column->Look.FontColor;
        TColor back = State.Column->Look.Color;
        Grid.OnGetCellParams(&Grid, &field, font, fontColor, back, false);
        handled = CellStyle(font, fontColor, back, style->Format);
        style = &handled;
    }
    TCellValue number; // stays empty for a null value, which is written as an empty cell, not a 0
    QString text;
    // A null value is a blank cell, a memo's too, not an empty text.
    const bool blank = field.IsNull() && (State.Kind == vkMemo || field.DisplayText().isEmpty());
    const bool isText = (State.Kind == vkMemo || State.Kind == vkDisplay) && !blank;
    if (isText) {
        text = State.Kind == vkMemo ? field.AsString() : field.DisplayText();
        if (text.size() > MaxCellText) {
            text.truncate(MaxCellText);
            if (FCutCells++ == 0)
                FFirstCut = QPoint(FRow + 1, Col + 1);
        }
    } else if (!field.IsNull()) {
        if (State.Kind == vkFloat || State.Kind == vkDate) {
            number = TCellValue::OfNumber(State.Kind == vkDate ? field.AsDateTime() : field.AsFloat());
        } else if (State.Kind == vkBool) {
            number = TCellValue::OfBool(field.AsBoolean());
        } else {
            const qint64 value = field.AsLargeInt();
            number = value >= INT32_MIN && value <= INT32_MAX ? TCellValue::OfInt(int32_t(value))
                                                              : TCellValue::OfNumber(double(value));
        }
    }
    TCells& cells = FSheet->Cells();
    TCell* cell;
    if (State.LastXF >= 0 && State.LastStyle == *style) {
        // The look of the cell above: the cell is stored at once with its value and that format.
        QVariant other;
        cell = cells.LoadCell(FRow, Col, isText ? cells.ToCellValue(text, other) : number, State.LastXF);
    } else {
        cell = cells.GetCell(FRow, Col);
        if (isText)
            cell->SetValue(text);
        else if (number.Kind == TValueKind::Int)
            cell->SetValue(number.Int);
        else if (number.Kind == TValueKind::Double)
            cell->SetValue(number.Number);
        else if (number.Kind == TValueKind::Bool)
            cell->SetValue(QVariant(number.Bool));
        ApplyStyle(*cell, *style, &State);
    }
    FFit.Add(*cell, isText ? int(text.size()) : -1);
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

int TQzGridFormattedExport::DateFormatOf(TFieldType Type) const {
    if (Type == TFieldType::ftDate)
        return FDateFormat;
    return Type == TFieldType::ftTime ? FTimeFormat : FDateTimeFormat;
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
        TColumnState state;
        state.Column = column;
        state.Field = column->Field();
        state.Font = column->Look.Font;
        state.Kind = ValueKindOf(*state.Field);
        state.Font.setBold(false);
        const int format = state.Kind == vkFloat     ? FloatFormatPosition(state.Field->DisplayFormat)
                           : state.Kind == vkInteger ? 1
                           : state.Kind == vkDate    ? DateFormatOf(state.Field->DataType())
                                                     : -1;
        state.BaseStyle = CellStyle(state.Font, column->Look.FontColor, column->Look.Color, format);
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
