/*
 * Ties a worksheet's cell store, row and column records, ranges, page setup, validations, formats,
 * comments and array formulas together and keeps them in step when cells move. Row and column
 * edits hand a TCellShift and a callback to ShiftCells, which checks array formulas first, takes
 * merge marks off merged areas that will change, runs the callback that moves records and cells,
 * then moves ranges, re-merges and lets the other parts follow. Copies use CheckCellCopy and
 * CopyCellRules instead. Grouping, merged-area lookup, used bounds and protection are kept here
 * too.
 */
#include "workbook/model/xls_sheet.h"

#include "workbook/biff/xls_protect.h"
#include "workbook/model/xls_workbook.h"

#include <algorithm>
#include <vector>

namespace {

// A merged area after the cells moved: an insert or delete moves, grows or shrinks it as a reference;
// a move takes it along when it lies wholly in the moved block, and unmerges it when the block cuts it
// or lands on it.
std::vector<TRangeRect> FollowMerged(const std::vector<TRangeRect>& Rects, const TCellShift& Shift) {
    std::vector<TRangeRect> result;
    const TRangeRect moved = Shift.Moved();
    const auto landing = Shift.Landing();
    for (const TRangeRect& rect : Rects) {
        // Inserts and deletes slide every area through Shift.Apply, which may yield nothing for an
        // area wholly deleted; on a move only areas wholly inside the moved block ride along.
        if (Shift.Slides() || RectInRect(rect, moved)) {
            if (const auto shifted = Shift.Apply(rect))
                result.push_back(*shifted);
        } else if (!IntersectRects(rect, moved) && !(landing && IntersectRects(rect, *landing))) {
            result.push_back(rect);
        }
    }
    return result;
}

} // namespace

TSheet::TSheet(TWorkbook* AWbk)
    : FWbk(AWbk), FCommonWorkbookCellData(&AWbk->CommonData()), FCells(std::make_unique<TCells>(this)),
      FColumns(std::make_unique<TColumns>(this)), FRows(std::make_unique<TRows>(this)),
      FRanges(std::make_unique<TRanges>(this)), FPageSetup(std::make_unique<TPageSetup>(this)),
      FCellValidations(&AWbk->TextSettings()) {}

// Ranges and the page setup reach the cells, so they go first.
TSheet::~TSheet() {
    FPageSetup.reset();
    FRanges.reset();
    FCells.reset();
    FRows.reset();
    FColumns.reset();
}

void TSheet::SetName(const QString& Value) {
    if (FWbk)
        FWbk->Sheets().Rename(*this, Value);
    else
        FName = Value;
}

void TSheet::GroupItems(TCustomRowCols& Items, int AFrom, int ATo, bool Raise) {
    // Each index gets a record from this sheet's GetRow or GetColumn, Items only choosing which;
    // raising stores the record, while lowering one already at level 0 stores nothing.
    for (int index = AFrom; index <= ATo; ++index) {
        TCustomRowCol* record = Items.IsRows() ? static_cast<TCustomRowCol*>(FRows->GetRow(index))
                                               : static_cast<TCustomRowCol*>(FColumns->GetColumn(index));
        if (Raise)
            record->IncOutlineLevel();
        else
            record->DecOutlineLevel();
    }
}

void TSheet::GroupRows(int ARowFrom, int ARowTo) {
    GroupItems(*FRows, ARowFrom, ARowTo, true);
}

void TSheet::UnGroupRows(int ARowFrom, int ARowTo) {
    GroupItems(*FRows, ARowFrom, ARowTo, false);
}

void TSheet::GroupColumns(int AColumnFrom, int AColumnTo) {
    GroupItems(*FColumns, AColumnFrom, AColumnTo, true);
}

void TSheet::UnGroupColumns(int AColumnFrom, int AColumnTo) {
    GroupItems(*FColumns, AColumnFrom, AColumnTo, false);
}

bool TSheet::FindMergedRectContainingCellCoord(int ARow, int AColumn, TRangeRect& ARect) {
    for (int i = 0; i < FRanges->RangesCount(); ++i) {
        const TRange& range = FRanges->Items(i);
        if (!range.Merged())
            continue;
        for (int r = 0; r < range.Count(); ++r)
            if (CellInRect(ARow, AColumn, range.Rect(r))) {
                ARect = range.Rect(r);
                return true;
            }
    }
    return false;
}

bool TSheet::FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect) {
    return FindMergedRectContainingCellCoord(ACell.Row(), ACell.Col(), ARect);
}

bool TSheet::GetUsedRect(TRangeRect& ARect) {
    if (FCells->Count() == 0)
        return false;
    int rowFrom = XLSMaxRow, rowTo = 0, columnFrom = XLSMaxColumn, columnTo = 0;
    const TCells::TItems cells = FCells->ItemsByIndex();
    for (int i = 0, count = FCells->Count(); i < count; ++i) {
        const TCell* cell = cells[i];
        rowFrom = std::min(rowFrom, cell->Row());
        rowTo = std::max(rowTo, cell->Row());
        columnFrom = std::min(columnFrom, cell->Col());
        columnTo = std::max(columnTo, cell->Col());
    }
    ARect = TRangeRect{uint16_t(rowFrom), uint16_t(rowTo), uint8_t(columnFrom), uint8_t(columnTo), 0};
    return true;
}

void TSheet::Freeze(int ARow, int AColumn) {
    WindowOptions.FreezePoint.Row = uint16_t(ARow);
    WindowOptions.FreezePoint.Column = uint8_t(AColumn);
}

void TSheet::UnFreeze() {
    Freeze(0, 0);
}

void TSheet::ProtectWithMode(const QByteArray& APassword, uint16_t AProtectMode) {
    // Hashing comes first so that a refused password leaves the protection state as it was.
    const uint16_t hash = XLSPasswordHash(APassword); // raises for a password that is too long
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
    FProtectMode = AProtectMode;
    FProtected = true;
    FProtectsScenarios = FProtectsObjects = true;
}

bool TSheet::UnProtect(const QByteArray& APassword) {
    // Without a password, unprotecting succeeds only when no hash is set and the password given is
    // empty. The length is checked before hashing so an overlong password returns false instead of
    // raising.
    const bool withoutPassword = FProtectPasswordHash == 0 && APassword.isEmpty();
    if (!withoutPassword &&
        (APassword.size() > MaxPasswordLength || XLSPasswordHash(APassword) != FProtectPasswordHash))
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TSheet::UnProtectWithoutPassword() {
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
    FProtectMode = DefaultSheetProtectMode;
    FProtected = false;
    FProtectsScenarios = FProtectsObjects = true;
}

void TSheet::CopyFromSheet(TSheet& Source) {
    for (int i = 0; i < Source.FCells->Count(); ++i) {
        const TCell* cell = Source.FCells->CellByIndex(i);
        // Cells, then row and column records, are copied into records fetched by the same indices;
        // AssignRowCol cannot unhide, so hidden rows of the target stay hidden.
        FCells->GetCell(cell->Row(), cell->Col())->AssignCellData(*cell);
    }
    for (int i = 0; i < Source.FRows->Count(); ++i) {
        const TRow* row = Source.FRows->Items(i);
        FRows->GetRow(row->Index())->AssignRowCol(*row);
    }
    for (int i = 0; i < Source.FColumns->Count(); ++i) {
        const TColumn* column = Source.FColumns->Items(i);
        FColumns->GetColumn(column->Index())->AssignRowCol(*column);
    }
    // A copy's named ranges within one workbook are its own: the workbook's names stay where they are.
    for (int i = 0; i < Source.FRanges->RangesCount(); ++i) {
        TRange& range = FRanges->Add();
        range.AssignRange(Source.FRanges->Items(i));
        if (Source.FWbk == FWbk)
            range.SetLocalToSheet(true);
    }
    FPageSetup->AssignPageSetup(*Source.FPageSetup);
    FPageBreaks.AddCellCoords(Source.FPageBreaks);
    // Pictures are copied whole, data and pixel placement included, so that pictures held as data are
    // not lost.
    for (int i = 0; i < Source.FImages.Count(); ++i)
        FImages.AddItem(Source.FImages.Items(i).Clone());
    // Array formulas, conditional formats and window options are replaced outright, while images,
    // ranges and page breaks are added to what the sheet holds.
    FArrayFormulas = Source.FArrayFormulas;
    FCondFormats = Source.FCondFormats;
    WindowOptions = Source.WindowOptions;
}

void TSheet::ShiftCells(const TCellShift& Shift, const std::function<void()>& MoveCells) {
    // Array formulas are checked first, before any merge mark, record or cell changes.
    FArrayFormulas.CheckShift(Shift);
    // Merged areas that change lose their marks before their cells go and get them where they land.
    std::vector<std::pair<TRange*, std::vector<TRangeRect>>> merged;
    for (int i = 0; i < FRanges->RangesCount(); ++i) {
        TRange& range = FRanges->Items(i);
        if (!range.Merged())
            continue;
        std::vector<TRangeRect> rects = FollowMerged(range.Items(), Shift);
        if (rects == range.Items())
            continue;
        // Marks come off while the cells are still at their old place, so the callback carries no
        // stale merge flags along.
        range.UnMergeCells();
        merged.emplace_back(&range, std::move(rects));
    }
    MoveCells();
    // Every range not marked merged, including those just unmarked, goes through ShiftRects after
    // the cells moved; the unmarked ones then get FollowMerged's areas in place of that result.
    for (int i = 0; i < FRanges->RangesCount(); ++i)
        if (!FRanges->Items(i).Merged())
            ShiftRects(FRanges->Items(i), Shift);
    for (auto& [range, rects] : merged) {
        range->SetItems(std::move(rects));
        // MergeCells marks the range merged again and flags the cells now stored in the new areas,
        // even when every area was dropped.
        range->MergeCells();
    }
    FPageSetup->FollowShift(Shift);
    // Runs backwards so Delete(v) does not skip the next validation; one whose cells all went is
    // removed.
    for (int v = FCellValidations.Count() - 1; v >= 0; --v) {
        FollowCells(FCellValidations.Items(v).Rects, Shift);
        if (FCellValidations.Items(v).Rects.Count() == 0)
            FCellValidations.Delete(v);
    }
    FCondFormats.FollowShift(Shift);
    FArrayFormulas.FollowShift(Shift);
    FCellComments.FollowShift(Shift);
    FWbk->FollowCellShift(*this, Shift);
}

void TSheet::CheckCellCopy(const TRangeRect& Source, int RowOffset, int ColumnOffset) const {
    FArrayFormulas.CheckCopy(Source, RowOffset, ColumnOffset);
}

void TSheet::CopyCellRules(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    FCellComments.CopyBlock(Source, RowOffset, ColumnOffset);
    for (int i = 0; i < FRanges->RangesCount(); ++i) {
        TRange& range = FRanges->Items(i);
        if (!range.Merged())
            continue;
        // Each merged range is reshaped by InternalShift from the source block to its destination,
        // then MergeCells flags the cells stored there.
        range.InternalShift(Source.RowFrom, Source.RowTo, Source.ColumnFrom, Source.ColumnTo,
                            Source.RowFrom + RowOffset, Source.ColumnFrom + ColumnOffset, false);
        range.MergeCells();
    }
    for (int v = FCellValidations.Count() - 1; v >= 0; --v) {
        CopyCells(FCellValidations.Items(v).Rects, Source, RowOffset, ColumnOffset);
        if (FCellValidations.Items(v).Rects.Count() == 0)
            FCellValidations.Delete(v);
    }
    FCondFormats.CopyBlock(Source, RowOffset, ColumnOffset);
}

void TSheet::CopyCellArrays(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    FArrayFormulas.CopyBlock(Source, RowOffset, ColumnOffset);
}

void TSheet::BeforeCellsWrite(const TRangeRect& Area) {
    // The check runs before any array formula in the area is dropped.
    CheckCellsWrite(Area);
    FArrayFormulas.DropWithin(Area);
}

bool TSheet::HoldsArray(const TArrayFormula& Array) const {
    const TRangeRect& area = Array.Area;
    // Every cell of the area must be stored, and none may hold texts together with a formula or
    // kept formula; one missing cell in a 2x2 area gives false.
    for (int row = area.RowFrom; row <= area.RowTo; ++row)
        for (int column = area.ColumnFrom; column <= area.ColumnTo; ++column) {
            const TCell* cell = FCells->FindCell(row, column);
            if (!cell || (cell->HasTexts() && (!cell->Formula().isEmpty() || cell->KeptFormula())))
                return false;
        }
    return true;
}
