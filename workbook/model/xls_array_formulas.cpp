/*
 * Guards array formulas against edits that would take in part of one, and moves, copies or drops
 * arrays when cells shift or are copied. The Check methods only raise EXLS_PARTOFARRAY and change
 * nothing. FollowShift, CopyBlock and DropWithin change the list without checking.
 */
#include "workbook/model/xls_array_formulas.h"

#include "workbook/core/xls_error.h"

namespace {

// An absent rect, such as a landing off the sheet, intersects nothing.
bool Intersects(const TRangeRect& A, const std::optional<TRangeRect>& B) {
    return B && IntersectRects(A, *B);
}

// Area takes in some of the array's cells, not all of them.
bool Cuts(const TRangeRect& Array, const TRangeRect& Area) {
    return IntersectRects(Array, Area) && !RectInRect(Array, Area);
}

// Compares spans, not positions, so a rect clipped at the sheet's edge shows up as a different
// size.
bool SameSize(const TRangeRect& A, const TRangeRect& B) {
    return A.RowTo - A.RowFrom == B.RowTo - B.RowFrom &&
           A.ColumnTo - A.ColumnFrom == B.ColumnTo - B.ColumnFrom;
}

// Rows are printed 1-based, so rows 0 to 1 read as 1 and 2.
QString AreaText(const TRangeRect& Area) {
    return ColumnIndexToLetters(Area.ColumnFrom) + QString::number(Area.RowFrom + 1) + u':' +
           ColumnIndexToLetters(Area.ColumnTo) + QString::number(Area.RowTo + 1);
}

} // namespace

const TArrayFormula* TArrayFormulas::Find(int Row, int Column) const {
    for (const TArrayFormula& array : FItems)
        if (CellInRect(Row, Column, array.Area))
            return &array;
    return nullptr;
}

void TArrayFormulas::RaisePart(const TArrayFormula& Array) {
    throw EXLSError::CreateFmt(EXLS_PARTOFARRAY, {AreaText(Array.Area)});
}

void TArrayFormulas::CheckWhole(const TRangeRect& Area) const {
    for (const TArrayFormula& array : FItems)
        if (Cuts(array.Area, Area))
            RaisePart(array);
}

void TArrayFormulas::DropWithin(const TRangeRect& Area) {
    std::erase_if(FItems, [&](const TArrayFormula& Array) { return RectInRect(Array.Area, Area); });
}

void TArrayFormulas::CheckShift(const TCellShift& Shift) const {
    if (!Shift.Slides()) {
        // A block moved: an array wholly in it goes along; any other may be cut neither by the cells
        // that leave nor by those the block lands on.
        const TRangeRect moved = Shift.Moved();
        // With no landing, only the cells the block leaves are checked.
        const auto landing = Shift.Landing();
        for (const TArrayFormula& array : FItems)
            if (!RectInRect(array.Area, moved) &&
                (Cuts(array.Area, moved) || (landing && Cuts(array.Area, *landing))))
                RaisePart(array);
        return;
    }
    for (const TArrayFormula& array : FItems) {
        // Rows inserted inside it, or deleted from it but not all of it.
        const bool rows = Shift.Kind == TCellShift::Rows;
        const int from = rows ? array.Area.RowFrom : array.Area.ColumnFrom;
        const int to = rows ? array.Area.RowTo : array.Area.ColumnTo;
        // When Dest > First, lines open at First, which cuts an array only when First is past its
        // first line: an array in rows 5 to 8 is cut by First 6 but moves whole for First 5.
        // Otherwise lines Dest to First-1 go, and that is a cut when they overlap the array
        // without covering it. Deleting rows 3 to 6 cuts rows 5 to 8; deleting rows 4 to 9 removes
        // the array whole.
        const bool cut = Shift.Dest > Shift.First
                             ? Shift.First > from && Shift.First <= to
                             : std::max(from, Shift.Dest) <= std::min(to, Shift.First - 1) &&
                                   (from < Shift.Dest || to > Shift.First - 1);
        if (cut)
            RaisePart(array);
    }
}

void TArrayFormulas::CheckCopy(const TRangeRect& Source, int RowOffset, int ColumnOffset) const {
    if (const auto landing = OffsetRect(Source, RowOffset, ColumnOffset))
        CheckWhole(*landing);
}

void TArrayFormulas::FollowShift(const TCellShift& Shift) {
    // Only a block move has a landing; in a slide every array is passed to Apply.
    const auto landing = Shift.Slides() ? std::nullopt : Shift.Landing();
    // Walks backwards so that Delete does not skip the next array.
    for (int i = Count() - 1; i >= 0; --i) {
        TRangeRect& area = FItems[size_t(i)].Area;
        const bool moves = Shift.Slides() || RectInRect(area, Shift.Moved());
        if (!moves && !Intersects(area, landing))
            continue;
        // An array that stays put but is landed on gets no target, so it goes.
        const auto to = moves ? Shift.Apply(area) : std::nullopt;
        // Gone, overwritten, or cut at the sheet's end.
        if (!to || !SameSize(*to, area))
            Delete(i);
        else
            area = *to;
    }
}

void TArrayFormulas::CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    // Copies are collected before anything is deleted, so an array is read before the landing can
    // remove it. They are appended last, so that removal never takes them.
    std::vector<TArrayFormula> copies;
    for (const TArrayFormula& array : FItems) {
        const auto to =
            RectInRect(array.Area, Source) ? OffsetRect(array.Area, RowOffset, ColumnOffset) : std::nullopt;
        if (!to || !SameSize(*to, array.Area))
            continue;
        TArrayFormula copy = array;
        copy.Area = *to;
        copy.Formula.OffsetRelative(RowOffset, ColumnOffset);
        copies.push_back(std::move(copy));
    }
    const auto landing = OffsetRect(Source, RowOffset, ColumnOffset);
    for (int i = Count() - 1; i >= 0; --i)
        if (Intersects(FItems[size_t(i)].Area, landing))
            Delete(i);
    FItems.insert(FItems.end(), copies.begin(), copies.end());
}
