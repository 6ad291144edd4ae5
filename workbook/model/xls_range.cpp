/*
 * Holds a sheet's list of cell rectangles, inherited from TRangeRects, and writes values, formats,
 * borders and merge flags into the sheet's cells through them. Most setters go through
 * ForEachCell, which asks the sheet's cell store for every cell of every rectangle and so creates
 * cells that are missing. Value, formula and hyperlink setters go through SetFirstOrAll instead,
 * which on a merged range writes a single cell. Merging and unmerging visit only stored cells and
 * toggle FMerged, and TRanges owns a sheet's ranges through unique_ptr.
 */
#include "workbook/model/xls_range.h"

#include "workbook/core/xls_error.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"

TRange::TRange(TSheet* ASheet, const QString& ARangeA1Ref) : FSheet(ASheet) {
    const TXLSTextScope scope(ASheet->Workbook()->TextSettings()); // a list of areas in the book's separator
    TRangeRects rects;
    if (ParseRangeList(ARangeA1Ref, rects))
        AddRangeRects(rects);
}

void TRange::SetName(const QString& Value) {
    // Only the space character is refused: an empty name or one holding a tab passes, and on a
    // refusal FName keeps its old value.
    if (Value.contains(u' '))
        throw EXLSError::CreateFmt(EXLS_INVALIDNAME, {Value});
    FName = Value;
}

void TRange::ForEachCell(const std::function<void(TCell&, const TRangeRect&, int, int)>& Apply) {
    // Rectangles are visited in list order, rows outer and columns inner: rows 1..2 and columns
    // 1..2 give (1,1), (1,2), (2,1), (2,2); a cell in two overlapping rectangles is visited twice.
    for (int i = 0; i < Count(); ++i) {
        const TRangeRect rect = Rect(i);
        for (int row = rect.RowFrom; row <= rect.RowTo; ++row)
            for (int column = rect.ColumnFrom; column <= rect.ColumnTo; ++column)
                Apply(*FSheet->Cells().GetCell(row, column), rect, row, column);
    }
}

void TRange::ForEachCell(const std::function<void(TCell&)>& Apply) {
    ForEachCell([&Apply](TCell& cell, const TRangeRect&, int, int) { Apply(cell); });
}

void TRange::SetFirstOrAll(const std::function<void(TCell&)>& Apply) {
    // Empty() is checked first because Rect(0) needs a rectangle; an empty merged range falls
    // through to ForEachCell, which then visits nothing. With several rectangles, only the
    // top-left cell of the first one is written.
    if (FMerged && !Empty()) {
        const TRangeRect first = Rect(0);
        Apply(*FSheet->Cells().GetCell(first.RowFrom, first.ColumnFrom));
        return;
    }
    ForEachCell(Apply);
}

int TRange::PaletteIndex(TColor Color) const {
    // The RGB border setters pass through this, so borders are always stored as an index from the
    // workbook palette.
    return FSheet->Workbook()->Palette().ColorToXLSColorIndex(Color);
}

void TRange::SetValue(const QVariant& Value) {
    // Value, formula and hyperlink setters use SetFirstOrAll, while the formatting setters below
    // use ForEachCell and so format every cell of a merged area.
    SetFirstOrAll([&](TCell& cell) { cell.SetValue(Value); });
}

void TRange::SetFormula(const QString& Value) {
    SetFirstOrAll([&](TCell& cell) { cell.SetFormula(Value); });
}

void TRange::SetHyperlink(const QString& Value) {
    SetFirstOrAll([&](TCell& cell) { cell.SetHyperlink(Value); });
}

void TRange::SetHyperlinkType(TCellHyperlinkType Value) {
    SetFirstOrAll([&](TCell& cell) { cell.SetHyperlinkType(Value); });
}

void TRange::SetFillPatternBGColorIndex(TXLColorIndex Value) {
    ForEachCell([&](TCell& cell) { cell.SetFillPatternBGColorIndex(Value); });
}

void TRange::SetFillPatternFGColorIndex(TXLColorIndex Value) {
    ForEachCell([&](TCell& cell) { cell.SetFillPatternFGColorIndex(Value); });
}

void TRange::SetFillPatternBGColorRGB(TColor Value) {
    ForEachCell([&](TCell& cell) { cell.SetFillPatternBGColorRGB(Value); });
}

void TRange::SetFillPatternFGColorRGB(TColor Value) {
    ForEachCell([&](TCell& cell) { cell.SetFillPatternFGColorRGB(Value); });
}

void TRange::SetFillPattern(TXLPattern Value) {
    ForEachCell([&](TCell& cell) { cell.SetFillPattern(Value); });
}

void TRange::SetFontBold(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontBold(Value); });
}

void TRange::SetFontItalic(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontItalic(Value); });
}

void TRange::SetFontUnderline(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontUnderline(Value); });
}

void TRange::SetFontStrikeOut(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontStrikeOut(Value); });
}

void TRange::SetFontUnderlineStyle(TXLFontUnderlineStyle Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontUnderlineStyle(Value); });
}

void TRange::SetFontSSStyle(TXLFontSSStyle Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontSSStyle(Value); });
}

void TRange::SetFontName(const QString& Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontName(Value); });
}

void TRange::SetFontColorIndex(TXLColorIndex Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontColorIndex(Value); });
}

void TRange::SetFontColorRGB(TColor Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontColorRGB(Value); });
}

void TRange::SetFontHeight(int Value) {
    ForEachCell([&](TCell& cell) { cell.SetFontHeight(Value); });
}

void TRange::SetFormatStringIndex(int Value) {
    ForEachCell([&](TCell& cell) { cell.SetFormatStringIndex(Value); });
}

void TRange::SetHAlign(TCellHAlignment Value) {
    ForEachCell([&](TCell& cell) { cell.SetHAlign(Value); });
}

void TRange::SetVAlign(TCellVAlignment Value) {
    ForEachCell([&](TCell& cell) { cell.SetVAlign(Value); });
}

void TRange::SetWrap(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetWrap(Value); });
}

void TRange::SetRotation(int Value) {
    ForEachCell([&](TCell& cell) { cell.SetRotation(Value); });
}

void TRange::SetIndent(int Value) {
    ForEachCell([&](TCell& cell) { cell.SetIndent(Value); });
}

void TRange::SetLocked(bool Value) {
    ForEachCell([&](TCell& cell) { cell.SetLocked(Value); });
}

void TRange::Clear() {
    for (int i = 0; i < Count(); ++i) {
        const TRangeRect rect = Rect(i);
        // Each rectangle is cleared in one call to the cell store; the rectangles, name and merged
        // flag of the range stay as they were.
        FSheet->Cells().ClearCellsRange(rect.RowFrom, rect.RowTo, rect.ColumnFrom, rect.ColumnTo);
    }
}

// Only the cells there are take the flag: a merged area of a whole column must not make 65,536 cells.
void TRange::MergeCells() {
    // FMerged is set even when the range has no rectangles; the flag, not the cells, is what
    // SetFirstOrAll and the sheet's merged-area lookups read.
    FMerged = true;
    for (int i = 0; i < Count(); ++i)
        FSheet->Cells().ForEachStoredCell(Rect(i), [](TCell& cell) { cell.SetMerged(true); });
}

void TRange::UnMergeCells() {
    FMerged = false;
    for (int i = 0; i < Count(); ++i)
        FSheet->Cells().ForEachStoredCell(Rect(i), [](TCell& cell) { cell.SetMerged(false); });
}

void TRange::BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle) {
    // Each rectangle gets its own outline, and a corner cell takes two edges: for rows 2..4 and
    // columns 1..3, cell (2,1) gets top and left, while (3,2) gets none yet is still created by
    // the walk.
    ForEachCell([&](TCell& cell, const TRangeRect& rect, int row, int column) {
        const auto edge = [&](TCellBorderIndex e) {
            cell.SetBorderStyle(e, AStyle);
            cell.SetBorderColorIndex(e, AColorIndex);
        };
        if (row == rect.RowFrom)
            edge(xlBorderTop);
        if (row == rect.RowTo)
            edge(xlBorderBottom);
        if (column == rect.ColumnFrom)
            edge(xlBorderLeft);
        if (column == rect.ColumnTo)
            edge(xlBorderRight);
    });
}

void TRange::BordersOutlineRGB(TColor AColorRGB, TXLBorderStyle AStyle) {
    BordersOutline(PaletteIndex(AColorRGB), AStyle);
}

void TRange::BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex Edge) {
    if (Edge == xlBorderAll) {
        BordersOutline(AColorIndex, AStyle);
        return;
    }
    for (int i = 0; i < Count(); ++i) {
        const TRangeRect rect = Rect(i);
        int rowFrom = rect.RowFrom, rowTo = rect.RowTo, columnFrom = rect.ColumnFrom,
            columnTo = rect.ColumnTo;
        // The rectangle is narrowed to one edge line: for Left on columns 1..3 only column 1 is
        // walked, over all rows. Bottom and any other value fall to default, which keeps only the
        // last row.
        switch (Edge) {
        case xlBorderLeft:
            columnTo = columnFrom;
            break;
        case xlBorderRight:
            columnFrom = columnTo;
            break;
        case xlBorderTop:
            rowTo = rowFrom;
            break;
        default:
            rowFrom = rowTo;
            break;
        }
        for (int row = rowFrom; row <= rowTo; ++row)
            for (int column = columnFrom; column <= columnTo; ++column) {
                TCell* cell = FSheet->Cells().GetCell(row, column);
                cell->SetBorderStyle(Edge, AStyle);
                cell->SetBorderColorIndex(Edge, AColorIndex);
            }
    }
}

void TRange::BordersEdgeRGB(TColor AColorRGB, TXLBorderStyle AStyle, TCellBorderIndex Edge) {
    BordersEdge(PaletteIndex(AColorRGB), AStyle, Edge);
}

void TRange::AssignRange(const TRange& Source) {
    // Only FMerged is copied: no cell gets its merged flag here, so a caller that wants flagged
    // cells calls MergeCells afterwards.
    FName = Source.FName;
    FLocalToSheet = Source.FLocalToSheet;
    FMerged = Source.FMerged;
    AddRangeRects(Source);
}

// ---- TRanges

TRange& TRanges::Add() {
    // Each range lives behind a unique_ptr, so the reference returned stays valid when later
    // pushes reallocate FItems.
    FItems.push_back(std::make_unique<TRange>(FSheet));
    return *FItems.back();
}

TRange& TRanges::AddFromA1Ref(const QString& ARangeA1Ref) {
    FItems.push_back(std::make_unique<TRange>(FSheet, ARangeA1Ref));
    return *FItems.back();
}

TRange& TRanges::Items(int Index) const {
    // An out-of-range index goes to RaiseListIndexError; the method is const yet hands out a
    // mutable range, since constness does not reach through the unique_ptr.
    if (Index < 0 || Index >= RangesCount())
        RaiseListIndexError(Index);
    return *FItems[size_t(Index)];
}
