#include "workbook/model/xls_array_formulas.h"

#include "workbook/core/xls_error.h"

namespace {

bool Intersects(const TRangeRect& A, const std::optional<TRangeRect>& B) {
    return B && IntersectRects(A, *B);
}

bool SameSize(const TRangeRect& A, const TRangeRect& B) {
    return A.RowTo - A.RowFrom == B.RowTo - B.RowFrom &&
           A.ColumnTo - A.ColumnFrom == B.ColumnTo - B.ColumnFrom;
}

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

void TArrayFormulas::CheckShift(const TCellShift& Shift) const {
    for (const TArrayFormula& array : FItems) {
        if (Shift.Slides()) {
            // Rows inserted inside it, or deleted from it but not all of it.
            const bool rows = Shift.Kind == TCellShift::Rows;
            const int from = rows ? array.Area.RowFrom : array.Area.ColumnFrom;
            const int to = rows ? array.Area.RowTo : array.Area.ColumnTo;
            const bool cut = Shift.Dest > Shift.First
                                 ? Shift.First > from && Shift.First <= to
                                 : std::max(from, Shift.Dest) <= std::min(to, Shift.First - 1) &&
                                       (from < Shift.Dest || to > Shift.First - 1);
            if (cut)
                RaisePart(array);
            continue;
        }
        const TRangeRect moved = Shift.Moved();
        if (RectInRect(array.Area, moved))
            continue;
        const auto landing = Shift.Landing();
        if (IntersectRects(array.Area, moved) ||
            (Intersects(array.Area, landing) && !RectInRect(array.Area, *landing)))
            RaisePart(array);
    }
}

void TArrayFormulas::CheckCopy(const TRangeRect& Source, int RowOffset, int ColumnOffset) const {
    const auto landing = OffsetRect(Source, RowOffset, ColumnOffset);
    for (const TArrayFormula& array : FItems)
        if (Intersects(array.Area, landing) && !RectInRect(array.Area, *landing))
            RaisePart(array);
}

void TArrayFormulas::FollowShift(const TCellShift& Shift) {
    const auto landing = Shift.Slides() ? std::nullopt : Shift.Landing();
    for (int i = Count() - 1; i >= 0; --i) {
        TRangeRect& area = FItems[size_t(i)].Area;
        const bool moves = Shift.Slides() || RectInRect(area, Shift.Moved());
        if (!moves && !Intersects(area, landing))
            continue;
        const auto to = moves ? Shift.Apply(area) : std::nullopt;
        // Gone, overwritten, or cut at the sheet's end.
        if (!to || !SameSize(*to, area))
            Delete(i);
        else
            area = *to;
    }
}

void TArrayFormulas::CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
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
