/*
 * Keeps lists of cell rectangles and cell coordinates (rows in 16 bits, columns in 8, plus a byte
 * of flags), follows them when cells move, and reads them from A1-style reference text. A
 * TCellShift describes one move: whole rows, whole columns or a block. Apply maps a single
 * rectangle, ShiftRects rebuilds a list from it, and FollowCells and CopyCells cut and re-add the
 * parts a move affects. Reading goes ParseCellRef, then ParseRangeRef, then ParseRangeList, and
 * StrToRangeRects throws when the text does not parse.
 */
#include "workbook/core/range_rects.h"

#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <optional>

namespace {

struct TSpan {
    int From, To;
};

// One axis of an insert or a delete: rows from First on move to Dest; those between Dest and First go
// when Dest is the lower. Nullopt deletes the rectangle.
std::optional<TSpan> SlideSpan(TSpan span, int first, int dest, int limit) {
    // Insert: with first 3 and dest 5 (n = 2), the span 5..8 becomes 7..10. The end is clipped to
    // limit, and a span pushed wholly past limit is dropped.
    if (dest >= first) { // dest - first rows inserted at first
        const int n = dest - first;
        if (span.From >= first)
            span.From += n;
        if (span.To >= first)
            span.To = std::min(limit, span.To + n);
        if (span.From > limit)
            return std::nullopt;
        return span;
    }
    // Delete: with first 10 and dest 6 (n = 4), 4..12 becomes 4..8 and 8..15 becomes 6..11. The
    // span 7..8 maps to 6..5, lies wholly in the deleted rows and is dropped.
    const int n = first - dest; // rows dest..first-1 deleted
    const auto map = [&](int row, bool start) {
        return row < dest ? row : row < first ? (start ? dest : dest - 1) : row - n;
    };
    span = {map(span.From, true), map(span.To, false)};
    if (span.To < span.From)
        return std::nullopt;
    return span;
}

// Both ends of a shifted span, or nullopt when the shift leaves the sheet.
std::optional<TSpan> OffsetSpan(TSpan span, int offset, int limit) {
    span.From += offset;
    span.To += offset;
    // A span only partly off the sheet is clipped to 0..limit instead of dropped.
    if (span.From > limit || span.To < 0)
        return std::nullopt;
    return TSpan{std::max(0, span.From), std::min(limit, span.To)};
}

bool ParseRowNumber(const QString& digits, int& row) {
    // At most nine digits, so value * 10 cannot overflow an int. The number is 1-based and is
    // stored 0-based.
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    // Row 0 does not exist; it would wrap to the last row.
    if (value < 1)
        return false;
    row = value - 1;
    return true;
}

} // namespace

// ---- TCellCoords

void TCellCoords::Add(int Row, int Column) {
    // The casts keep only the low 16 and 8 bits, and the flags start at 0.
    FItems.push_back({uint16_t(Row), uint8_t(Column), 0});
}

void TCellCoords::Remove(int Ind) {
    // An index out of range is ignored.
    if (Ind >= 0 && Ind < Count())
        FItems.erase(FItems.begin() + Ind);
}

void TCellCoords::AddCellCoords(const TCellCoords& ACellCoords) {
    // The copy lets a list be appended to itself, since inserting from its own range could
    // reallocate under the source.
    const auto copy = ACellCoords.FItems;
    FItems.insert(FItems.end(), copy.begin(), copy.end());
}

// ---- TRangeRects

void TRangeRects::AddRect(int RowFrom, int RowTo, int ColumnFrom, int ColumnTo) {
    FRects.push_back({uint16_t(RowFrom), uint16_t(RowTo), uint8_t(ColumnFrom), uint8_t(ColumnTo), 0});
}

void TRangeRects::AddRangeRects(const TRangeRects& ARangeRects) {
    const auto copy = ARangeRects.FRects;
    FRects.insert(FRects.end(), copy.begin(), copy.end());
}

void TRangeRects::SetRect(int Index, int RowFrom, int RowTo, int ColumnFrom, int ColumnTo) {
    // at() throws std::out_of_range for a bad Index. The rect's flags are kept.
    TRangeRect& rect = FRects.at(size_t(Index));
    rect.RowFrom = uint16_t(RowFrom);
    rect.RowTo = uint16_t(RowTo);
    rect.ColumnFrom = uint8_t(ColumnFrom);
    rect.ColumnTo = uint8_t(ColumnTo);
}

void TRangeRects::DeleteRect(int Index) {
    if (Index >= 0 && Index < Count())
        FRects.erase(FRects.begin() + Index);
}

bool TRangeRects::FindRectContainingCellCoord(int ARow, int AColumn, TRangeRect& ARect) const {
    // Every rectangle is tested, so when several hold the cell, the last one is returned.
    bool found = false;
    for (const TRangeRect& rect : FRects)
        if (CellInRect(ARow, AColumn, rect)) {
            ARect = rect;
            found = true;
        }
    return found;
}

void TRangeRects::InternalShift(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn,
                                int ADestTopRow, int ADestLeftColumn, bool MoveCells) {
    // Walked from the end, so DeleteRect(i) does not skip an entry, and copies pushed at the end
    // are not visited again. Only rectangles wholly inside the block are moved or copied.
    // OffsetRect clips those partly pushed off, and drops those pushed wholly off.
    const TRangeRect block{uint16_t(ATopRow), uint16_t(ABottomRow), uint8_t(ALeftColumn),
                           uint8_t(ARightColumn), 0};
    for (int i = Count() - 1; i >= 0; --i) {
        if (!RectInRect(FRects[size_t(i)], block))
            continue;
        const auto shifted =
            OffsetRect(FRects[size_t(i)], ADestTopRow - ATopRow, ADestLeftColumn - ALeftColumn);
        if (MoveCells) {
            if (shifted)
                FRects[size_t(i)] = *shifted;
            else
                DeleteRect(i);
        } else if (shifted) {
            FRects.push_back(*shifted);
        }
    }
}

bool TCellShift::Slides() const {
    // A shift of whole rows or columns that reaches the sheet's last one is an insert or delete.
    // Its rectangles slide rather than move.
    return Kind != Block && Last >= (Kind == Rows ? XLSMaxRow : XLSMaxColumn);
}

TRangeRect TCellShift::Moved() const {
    if (Kind == Block)
        return Source;
    // Whole rows span every column, and whole columns every row.
    if (Kind == Rows)
        return {uint16_t(std::clamp(First, 0, XLSMaxRow)), uint16_t(std::clamp(Last, 0, XLSMaxRow)), 0,
                uint8_t(XLSMaxColumn), 0};
    return {0, uint16_t(XLSMaxRow), uint8_t(std::clamp(First, 0, XLSMaxColumn)),
            uint8_t(std::clamp(Last, 0, XLSMaxColumn)), 0};
}

std::optional<TRangeRect> TCellShift::Landing() const {
    // Nullopt when the moved cells land wholly off the sheet.
    return OffsetRect(Moved(), RowDelta(), ColumnDelta());
}

std::optional<TRangeRect> TCellShift::Apply(const TRangeRect& Rect) const {
    // Without sliding, only a rectangle wholly inside the moved cells moves with them; any other
    // stays as it is. With sliding, the one axis goes through SlideSpan and the other is kept.
    if (!Slides())
        return RectInRect(Rect, Moved()) ? OffsetRect(Rect, RowDelta(), ColumnDelta()) : Rect;
    TRangeRect result = Rect;
    if (Kind == Rows) {
        const auto span = SlideSpan({Rect.RowFrom, Rect.RowTo}, First, Dest, XLSMaxRow);
        if (!span)
            return std::nullopt;
        result.RowFrom = uint16_t(span->From);
        result.RowTo = uint16_t(span->To);
        return result;
    }
    const auto span = SlideSpan({Rect.ColumnFrom, Rect.ColumnTo}, First, Dest, XLSMaxColumn);
    if (!span)
        return std::nullopt;
    result.ColumnFrom = uint8_t(span->From);
    result.ColumnTo = uint8_t(span->To);
    return result;
}

void ShiftRects(TRangeRects& Rects, const TCellShift& Shift) {
    // Order is kept, and rectangles the shift removes are left out.
    std::vector<TRangeRect> rects;
    for (const TRangeRect& rect : Rects.Items())
        if (const auto shifted = Shift.Apply(rect))
            rects.push_back(*shifted);
    Rects.SetItems(std::move(rects));
}

void ShiftRowsInRects(TRangeRects& Rects, int First, int Last, int Dest) {
    ShiftRects(Rects, TCellShift::OfRows(First, Last, Dest));
}

void ShiftColumnsInRects(TRangeRects& Rects, int First, int Last, int Dest) {
    ShiftRects(Rects, TCellShift::OfColumns(First, Last, Dest));
}

namespace {

// The rule's rectangles without the cells of the cuts, with Added appended.
void CutAndAdd(TRangeRects& Rects, std::initializer_list<std::optional<TRangeRect>> Cuts,
               const std::vector<TRangeRect>& Added) {
    std::vector<TRangeRect> rects = Rects.Items();
    // The cuts apply one after another. A nullopt cut, such as a landing off the sheet, cuts
    // nothing.
    for (const auto& cut : Cuts) {
        if (!cut)
            continue;
        std::vector<TRangeRect> left;
        for (const TRangeRect& rect : rects)
            SubtractRect(rect, *cut, left);
        rects = std::move(left);
    }
    rects.insert(rects.end(), Added.begin(), Added.end());
    Rects.SetItems(std::move(rects));
}

// The parts of the rectangles inside Source, moved by the offset.
std::vector<TRangeRect> MovedParts(const TRangeRects& Rects, const TRangeRect& Source, int RowOffset,
                                   int ColumnOffset) {
    std::vector<TRangeRect> moved;
    for (const TRangeRect& rect : Rects.Items())
        if (const auto inside = IntersectRects(rect, Source))
            if (const auto to = OffsetRect(*inside, RowOffset, ColumnOffset))
                moved.push_back(*to);
    return moved;
}

} // namespace

void FollowCells(TRangeRects& Rects, const TCellShift& Shift) {
    // The arguments are evaluated before CutAndAdd runs, so MovedParts sees the rectangles before
    // the cuts. The cells left at the source and those overwritten at the landing lose their old
    // rectangles, and the moved parts are appended.
    if (Shift.Slides())
        return ShiftRects(Rects, Shift);
    const TRangeRect moved = Shift.Moved();
    CutAndAdd(Rects, {moved, Shift.Landing()},
              MovedParts(Rects, moved, Shift.RowDelta(), Shift.ColumnDelta()));
}

void CopyCells(TRangeRects& Rects, const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    // Unlike FollowCells, only the landing is cut, so the source keeps its rectangles.
    CutAndAdd(Rects, {OffsetRect(Source, RowOffset, ColumnOffset)},
              MovedParts(Rects, Source, RowOffset, ColumnOffset));
}

// The pieces go above, beside (left, right) and below the cut, so that the first piece holds the
// rectangle's first cell when it is left: a rule's formula counts from that cell.
void SubtractRect(const TRangeRect& Rect, const TRangeRect& Cut, std::vector<TRangeRect>& Out) {
    // Example: Rect rows 0..9, columns 0..9, minus Cut rows 3..5, columns 2..4, gives 0..2 x 0..9,
    // 3..5 x 0..1, 3..5 x 5..9 and 6..9 x 0..9. Above and below span the full width; left and
    // right span only the common rows. Each piece keeps Rect's flags.
    const auto common = IntersectRects(Rect, Cut);
    if (!common) {
        Out.push_back(Rect);
        return;
    }
    if (common->RowFrom > Rect.RowFrom) {
        TRangeRect above = Rect;
        above.RowTo = uint16_t(common->RowFrom - 1);
        Out.push_back(above);
    }
    TRangeRect beside = Rect;
    beside.RowFrom = common->RowFrom;
    beside.RowTo = common->RowTo;
    if (common->ColumnFrom > Rect.ColumnFrom) {
        TRangeRect left = beside;
        left.ColumnTo = uint8_t(common->ColumnFrom - 1);
        Out.push_back(left);
    }
    if (common->ColumnTo < Rect.ColumnTo) {
        TRangeRect right = beside;
        right.ColumnFrom = uint8_t(common->ColumnTo + 1);
        Out.push_back(right);
    }
    if (common->RowTo < Rect.RowTo) {
        TRangeRect below = Rect;
        below.RowFrom = uint16_t(common->RowTo + 1);
        Out.push_back(below);
    }
}

std::optional<TRangeRect> IntersectRects(const TRangeRect& A, const TRangeRect& B) {
    // The common part takes A's flags.
    TRangeRect common = A;
    common.RowFrom = std::max(A.RowFrom, B.RowFrom);
    common.RowTo = std::min(A.RowTo, B.RowTo);
    common.ColumnFrom = std::max(A.ColumnFrom, B.ColumnFrom);
    common.ColumnTo = std::min(A.ColumnTo, B.ColumnTo);
    if (common.RowFrom > common.RowTo || common.ColumnFrom > common.ColumnTo)
        return std::nullopt;
    return common;
}

bool RectInRect(const TRangeRect& Inner, const TRangeRect& Outer) {
    return Inner.RowFrom >= Outer.RowFrom && Inner.RowTo <= Outer.RowTo &&
           Inner.ColumnFrom >= Outer.ColumnFrom && Inner.ColumnTo <= Outer.ColumnTo;
}

std::optional<TRangeRect> OffsetRect(const TRangeRect& Rect, int RowOffset, int ColumnOffset) {
    // Each axis is clipped to the sheet, and the rectangle is dropped only when either axis leaves
    // it entirely.
    const auto rows = OffsetSpan({Rect.RowFrom, Rect.RowTo}, RowOffset, XLSMaxRow);
    const auto columns = OffsetSpan({Rect.ColumnFrom, Rect.ColumnTo}, ColumnOffset, XLSMaxColumn);
    if (!rows || !columns)
        return std::nullopt;
    TRangeRect result = Rect;
    result.RowFrom = uint16_t(rows->From);
    result.RowTo = uint16_t(rows->To);
    result.ColumnFrom = uint8_t(columns->From);
    result.ColumnTo = uint8_t(columns->To);
    return result;
}

// ---- reference text

bool ColumnLettersToIndex(const QString& Letters, int& Column) {
    if (Letters.isEmpty())
        return false;
    // Bijective base 26: "A" is 0, "Z" is 25 and "AA" is 26. Lower case is accepted through
    // toUpper.
    uint32_t value = 0;
    for (QChar c : Letters.toUpper()) {
        if (c < u'A' || c > u'Z')
            return false;
        value = value * 26 + uint32_t(c.unicode() - u'A' + 1);
    }
    Column = int(value - 1);
    return true;
}

QString ColumnIndexToLetters(int Column) {
    QString letters;
    // Inverse of ColumnLettersToIndex: for Column 27, n = 28 gives 'B', then n = 1 gives 'A',
    // making "AB". A Column below 0 gives an empty string.
    for (int n = Column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

bool ParseCellRef(const QString& Text, TCellCoord& Coord) {
    const QString text = Text.toUpper();
    qsizetype i = 0;
    // Bit 1 is set by a '$' before the letters and bit 2 by a '$' before the digits, so "$B$3"
    // gives column 1, row 2 and flags 3.
    uint8_t flags = 0;
    if (i < text.size() && text[i] == u'$') {
        flags |= 1;
        ++i;
    }
    const qsizetype lettersAt = i;
    while (i < text.size() && text[i] >= u'A' && text[i] <= u'Z')
        ++i;
    int column = 0;
    if (!ColumnLettersToIndex(text.mid(lettersAt, i - lettersAt), column))
        return false;
    if (i < text.size() && text[i] == u'$') {
        flags |= 2;
        ++i;
    }
    int row = 0;
    // Any character after the digits makes ParseRowNumber fail.
    if (!ParseRowNumber(text.mid(i), row))
        return false;
    Coord = {uint16_t(row), uint8_t(column), flags};
    return true;
}

bool ParseRangeRef(const QString& Text, TRangeRect& Rect) {
    const QStringList parts = Text.split(u':');
    if (parts.size() > 2)
        return false;
    TCellCoord first, last;
    if (!ParseCellRef(parts[0], first))
        return false;
    last = first;
    if (parts.size() == 2 && !ParseCellRef(parts[1], last))
        return false;
    // A single cell gives a one-cell rectangle. Only with two parts are the second cell's flags
    // shifted into bits 3 and 4.
    Rect = {first.Row, last.Row, first.Column, last.Column,
            uint8_t(first.RelativeFlags | (parts.size() == 2 ? last.RelativeFlags << 2 : 0))};
    return true;
}

bool ParseRangeList(const QString& Text, TRangeRects& Rects) {
    // Built apart, so Rects is left unchanged when any piece fails.
    TRangeRects result;
    for (const QString& piece : Text.toUpper().split(XLSListSeparator())) {
        TRangeRect rect;
        if (!ParseRangeRef(piece, rect))
            return false;
        result.AddRectRec(rect);
    }
    Rects = result;
    return true;
}

TRangeRects StrToRangeRects(const QString& Text) {
    TRangeRects rects;
    // Fails on empty text too, since splitting it yields one empty piece.
    if (!ParseRangeList(Text, rects))
        throw EXLSError(EXLS_BADROWCOL);
    return rects;
}

bool CellInRect(int Row, int Column, const TRangeRect& Rect) {
    // Both ends are inclusive.
    return Row >= Rect.RowFrom && Row <= Rect.RowTo && Column >= Rect.ColumnFrom && Column <= Rect.ColumnTo;
}
