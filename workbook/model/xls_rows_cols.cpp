/*
 * Keeps a sheet's row and column records, each holding a size in points or character widths with
 * its pixel equivalent, a hidden flag, an outline level and a format index. TCustomRowCols finds
 * records by a 16-bit key; GetRecord returns a stored record or a fresh temporary one, and setters
 * call StoreItem after each change. Clearing, deleting, inserting, moving and copying rewrite the
 * records and then have the cell store clear or move the cells, moves and deletes running inside
 * TSheet::ShiftCells. CellTextWidthPx and TColumns::AutoFit measure cell text to set column
 * widths.
 */
#include "workbook/model/xls_rows_cols.h"

#include "platform/rounding.h"
#include "workbook/core/xls_error.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_range.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/rich_text.h"
#include "workbook/style/text_measure.h"

#include <QSet>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

uint32_t RowColKey(int Index) {
    // Keeps the low 16 bits, so index 0x10005 would share key 5 with index 5; GetRecord checks the
    // index range before looking up.
    return uint32_t(Index & 0xFFFF);
}

} // namespace

// ---- TCustomRowCol

TCustomRowCol::TCustomRowCol(TCustomRowCols* AOwner, int AIndex, TCommonWorkbookCellData* ACommonCellData,
                             bool AIsRow)
    : TCustomXLSItem(AOwner, ACommonCellData), FIndex(uint16_t(AIndex)), FIsRow(AIsRow) {
    // A new record starts at the default size, shown, with the workbook's default format;
    // SetDefaults leaves the outline level and change flags alone, so a cleared record keeps them.
    SetDefaults();
}

int TCustomRowCol::SizeToPixels(double Size) const {
    return int(Round(IsRow() ? PointsToPixels(Size) : ColumnCharsToPixels(Size)));
}

double TCustomRowCol::PixelsToSize(int Px) const {
    return IsRow() ? PixelsToPoints(Px) : PixelsToColumnChars(Px);
}

void TCustomRowCol::SetDefaults() {
    const auto& units = XLSScreenUnits();
    FSizePx = IsRow() ? units.DefaultRowHeightPx : units.DefaultColumnWidthPx;
    FSize = PixelsToSize(FSizePx);
    FHidden = false;
    FXFTableIndex = FCommonCellData->XFTable->DefaultIndex();
}

void TCustomRowCol::SetSize(double Value) {
    // Exact double comparison: an unchanged value neither marks the record changed nor stores it;
    // otherwise the pixel size is recomputed and rounded from the new value.
    if (Value == FSize)
        return;
    FSize = Value;
    FSizePx = SizeToPixels(Value);
    FChanged = FSizeChanged = true;
    StoreItem();
}

void TCustomRowCol::SetSizePx(int Value) {
    if (Value == FSizePx)
        return;
    FSizePx = Value;
    FSize = PixelsToSize(Value);
    FChanged = FSizeChanged = true;
    StoreItem();
}

void TCustomRowCol::SetHidden(bool Value) {
    if (!Value)
        return;
    FHidden = true;
    FChanged = true;
    StoreItem();
}

void TCustomRowCol::IncOutlineLevel() {
    if (FOutlineLevel >= 7)
        return;
    ++FOutlineLevel;
    FChanged = true;
    StoreItem();
}

void TCustomRowCol::DecOutlineLevel() {
    if (FOutlineLevel == 0)
        return;
    --FOutlineLevel;
    FChanged = true;
    StoreItem();
}

void TCustomRowCol::Clear() {
    if (auto* owner = static_cast<TCustomRowCols*>(FOwner))
        owner->ClearItems(FIndex, FIndex);
}

void TCustomRowCol::AssignRowCol(const TCustomRowCol& Source) {
    // SetHidden(false) is ignored, so a hidden target stays hidden when Source is shown, and the
    // outline level is not copied. The final StoreItem stores the target even when size and hidden
    // flag were already equal.
    SetSize(Source.FSize);
    SetHidden(Source.FHidden);
    FXFTableIndex = Source.FXFTableIndex;
    StoreItem();
}

void TCustomRowCol::PropagateFormat(const std::function<void(TCell&)>& Apply) {
    TSheet* sheet = FOwner ? FOwner->Sheet() : nullptr;
    if (!sheet)
        return;
    const bool row = IsRow();
    TCells& cells = sheet->Cells();
    for (int i = 0; i < cells.Count(); ++i) {
        TCell* cell = cells.CellByIndex(i);
        if ((row ? cell->Row() : cell->Col()) == FIndex)
            Apply(*cell);
    }
}

// ---- TCustomRowCols

TCustomRowCols::TCustomRowCols(TSheet* AOwner, bool ARows)
    : TCustomXLSItems(AOwner, AOwner->CommonData()), FRows(ARows) {}

uint32_t TCustomRowCols::GetItemKey(const TCustomXLSItem* Item) const {
    return RowColKey(static_cast<const TCustomRowCol*>(Item)->Index());
}

TCustomRowCol* TCustomRowCols::FindRecord(int AIndex) const {
    return static_cast<TCustomRowCol*>(ItemByKey(RowColKey(AIndex)));
}

TCustomRowCol* TCustomRowCols::GetRecord(int AIndex) {
    if (AIndex < 0 || AIndex > LastIndex())
        throw EXLSError(EXLS_BADROWCOL);
    if (TCustomRowCol* stored = FindRecord(AIndex))
        return stored;
    ClearTmpItem();
    std::unique_ptr<TCustomRowCol> item;
    if (FRows)
        item = std::make_unique<TRow>(this, AIndex, FCommonWorkbookCellData);
    else
        item = std::make_unique<TColumn>(this, AIndex, FCommonWorkbookCellData);
    return static_cast<TCustomRowCol*>(SetTmpItem(item.release()));
}

void TCustomRowCols::ClearItems(int AFrom, int ATo) {
    if (ATo < AFrom)
        return;
    if (FOwner) { // first: a clear of part of an array formula is refused before anything changes
        if (FRows)
            FOwner->Cells().ClearCellsRange(AFrom, ATo, 0, XLSMaxColumn);
        else
            FOwner->Cells().ClearCellsRange(0, XLSMaxRow, AFrom, ATo);
    }
    for (int i = 0; i < Count(); ++i) {
        TCustomRowCol* record = RecordByIndex(i);
        if (record->Index() >= AFrom && record->Index() <= ATo)
            record->SetDefaults();
    }
}

TCellShift TCustomRowCols::Shift(int AFrom, int ATo, int ADest) const {
    return FRows ? TCellShift::OfRows(AFrom, ATo, ADest) : TCellShift::OfColumns(AFrom, ATo, ADest);
}

void TCustomRowCols::DeleteItems(int AFrom, int ATo) {
    ATo = std::min(ATo, LastIndex());
    if (ATo < AFrom)
        return;
    const auto edit = [&] {
        // Deleting rows 3..5: records and cells of 3..5 are cleared, then 6..Last moves up to 3,
        // and the move removes the records left at Last-2..Last.
        ClearItems(AFrom, ATo);
        MoveOrCopyRecordsAndCells(ATo + 1, LastIndex(), AFrom, true);
    };
    if (!FOwner)
        return edit();
    // Rows deleted up to the last are a shift too: what pointed into them goes.
    FOwner->ShiftCells(Shift(ATo + 1, LastIndex(), AFrom), edit);
}

void TCustomRowCols::MoveOrCopyItems(int AFrom, int ATo, int ADest, bool Move) {
    if (ATo < AFrom || ADest == AFrom)
        return;
    // A copy never goes through ShiftCells, so this array-formula check in CheckCellCopy is the
    // only one it gets.
    if (!Move && FOwner) { // before the records change
        const TCellShift copy = Shift(AFrom, ATo, ADest);
        FOwner->CheckCellCopy(copy.Moved(), copy.RowDelta(), copy.ColumnDelta());
    }
    if (!Move || !FOwner)
        return MoveOrCopyRecordsAndCells(AFrom, ATo, ADest, Move);
    FOwner->ShiftCells(Shift(AFrom, ATo, ADest), [&] { MoveOrCopyRecordsAndCells(AFrom, ATo, ADest, true); });
}

void TCustomRowCols::MoveOrCopyRecordsAndCells(int AFrom, int ATo, int ADest, bool Move) {
    if (ATo < AFrom || ADest == AFrom)
        return;
    // Sources are read into snapshots before any target is written because the spans can overlap:
    // moving 2..4 to 3 would otherwise overwrite record 3 before it is read.
    const int offset = ADest - AFrom;
    const int destLast = ADest + (ATo - AFrom);
    if (Count() > 0) {
        struct TSnapshot {
            int Index;
            double Size;
            bool Hidden;
            int XF;
        };
        std::vector<TSnapshot> sources;
        QSet<int> doomed;
        for (int i = 0; i < Count(); ++i) {
            const TCustomRowCol* record = RecordByIndex(i);
            const int index = record->Index();
            // In a move, records already in the destination span but not in the source are marked
            // for removal, unless a source lands on them below.
            if (index >= AFrom && index <= ATo)
                sources.push_back({index, record->Size(), record->Hidden(), record->XFTableIndex()});
            else if (Move && index >= ADest && index <= destLast)
                doomed.insert(index);
        }
        QSet<int> written;
        for (const TSnapshot& s : sources) {
            const int target = s.Index + offset;
            // Targets past either end are skipped; on a move their source is then removed, so an
            // insert drops the records pushed past the last index.
            if (target < 0 || target > LastIndex())
                continue;
            TCustomRowCol* record = GetRecord(target);
            record->SetSize(s.Size);
            record->SetHidden(s.Hidden);
            record->FXFTableIndex = s.XF;
            record->StoreItem();
            written.insert(target);
            doomed.remove(target);
        }
        if (Move)
            for (const TSnapshot& s : sources)
                if (!written.contains(s.Index))
                    doomed.insert(s.Index);
        if (!doomed.isEmpty())
            RemoveAndRekey([&](TCustomXLSItem* item) {
                return doomed.contains(static_cast<TCustomRowCol*>(item)->Index());
            });
    }
    if (!FOwner)
        return;
    if (FRows)
        FOwner->Cells().MoveOrCopyCells(AFrom, ATo, 0, XLSMaxColumn, ADest, 0, Move);
    else
        FOwner->Cells().MoveOrCopyCells(0, XLSMaxRow, AFrom, ATo, 0, ADest, Move);
}

// ---- AutoFit

int CellTextWidthPx(const TCell& Cell) {
    const QString text = Cell.ValueAsString();
    if (text.isEmpty())
        return 0;
    TVirtualFontTable& fonts = *Cell.CommonData()->FontTable;
    const int cellFont = Cell.FontTableIndex();
    int width = 0, height = 0;
    auto measure = [&](int from, int to, int font) { // 1-based, inclusive
        from = std::max(from, 1);
        to = std::min<int>(to, int(text.size()));
        if (to < from)
            return;
        const QSize size = MeasureText(text.mid(from - 1, to - from + 1), font, fonts);
        width += size.width();
        height = std::max(height, size.height());
    };
    int next = 1;
    // Runs are taken in order; one starting before next overlaps an earlier run and is skipped.
    // For 10 characters with runs 3..5 and 8..9, the pieces are 1..2 in the cell font, 3..5 in its
    // run font, 6..7, 8..9, then 10.
    for (const TRunFormatEntry& run : ParseRunFormat(Cell.RichFormat())) {
        if (run.First < next)
            continue;
        measure(next, run.First - 1, cellFont);
        measure(run.First, run.Last, ApplyRunFormat(run.Spec, cellFont, fonts));
        next = std::max(next, run.Last + 1);
    }
    measure(next, int(text.size()), cellFont);

    // For width 100 over 10 characters: 100 × 1.035466 + 100 × 0.6 / 10 = 109.5466, rounded to 110
    // when the rotation is 0.
    const double h = width * 1.035466 + width * 0.6 / double(text.size());
    const int theta = Cell.Rotation();
    qint64 result;
    // At 90 degrees the line height counts, at 0 the width, and any other angle mixes both: at 45
    // with h 109.5 and height 16, 0.7071 × 110 + 0.7071 × 24 gives 95.
    if (theta == 90) {
        result = Round(height * 1.5);
    } else if (theta == 0) {
        result = Round(h);
    } else {
        const double radians = theta * std::numbers::pi / 180;
        result =
            Round(std::cos(radians) * double(Round(h)) + std::sin(radians) * double(Round(height * 1.5)));
    }
    return int(std::max<qint64>(result, 12));
}

void TColumns::AutoFit(int ALeftColumn, int ARightColumn, int ATopRow, int ABottomRow, int AMaxWidthPx) {
    if (!FOwner)
        return;
    std::array<int, XLSMaxColumn + 1> current{}, best{};
    for (int c = 0; c <= XLSMaxColumn; ++c) {
        const TColumn* column = FindItem(c);
        current[size_t(c)] = column ? column->WidthPx() : XLSScreenUnits().DefaultColumnWidthPx;
    }
    TCells& cells = FOwner->Cells();
    for (int i = 0; i < cells.Count(); ++i) {
        const TCell* cell = cells.CellByIndex(i);
        if (cell->Col() < ALeftColumn || cell->Col() > ARightColumn || cell->Row() < ATopRow ||
            cell->Row() > ABottomRow)
            continue;
        int width = CellTextWidthPx(*cell);
        TRangeRect merged;
        // A cell is left out when its text wraps and is wider than its column now, when it carries
        // the merged flag, or when it lies in a merged range; that last lookup runs only for cells
        // with text.
        if ((cell->Wrap() && current[size_t(cell->Col())] < width) || cell->Merged() ||
            (width > 0 && FOwner->FindMergedRectContainingCell(*cell, merged)))
            width = 0;
        if (width > 0)
            best[size_t(cell->Col())] = std::max(best[size_t(cell->Col())], std::min(width, AMaxWidthPx));
    }
    // Columns with no measured cell keep their width; the others are set to the best width even
    // when it is narrower than before.
    for (int c = 0; c <= XLSMaxColumn; ++c)
        if (best[size_t(c)] > 0)
            GetColumn(c)->SetWidthPx(best[size_t(c)]);
}
