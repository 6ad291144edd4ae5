#include "workbook/core/range_rects.h"

#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"

#include <QStringList>
#include <optional>

namespace {

struct TSpan {
    int From, To;
};

// One axis of a move; nullopt deletes the rectangle.
std::optional<TSpan> ShiftSpan(TSpan span, int first, int last, int dest, int limit) {
    const int d = dest - first;
    const int l = dest + last - first;
    const bool fromMoved = span.From >= first && span.From <= last;
    const bool toMoved = span.To >= first && span.To <= last;
    if (fromMoved) {
        span.From = std::max(0, span.From + d);
        if (span.From > limit)
            return std::nullopt;
    }
    if (toMoved) {
        span.To += d;
        if (span.To < 0)
            return std::nullopt;
        span.To = std::min(span.To, limit);
        // Rows cut off the top by a delete: what survives starts where the moved rows land.
        if (!fromMoved && dest < first && span.From >= dest && span.From < first)
            span.From = dest;
    }
    if (!fromMoved && !toMoved) {
        if (dest >= span.From && dest <= span.To) {
            if (dest == 0)
                return std::nullopt;
            span.To = dest - 1;
        }
        if (l >= span.From && l <= span.To) {
            if (l == limit)
                return std::nullopt;
            span.From = l + 1;
        }
        const int lo = std::min(dest, first), hi = std::max(dest, first);
        if (span.From >= lo && span.From <= hi && span.To >= lo && span.To <= hi)
            return std::nullopt;
    }
    if (span.To < span.From)
        return std::nullopt;
    return span;
}

// Both ends of a shifted span, or nullopt when the shift leaves the sheet.
std::optional<TSpan> OffsetSpan(TSpan span, int offset, int limit) {
    span.From += offset;
    span.To += offset;
    if (span.From > limit || span.To < 0)
        return std::nullopt;
    return TSpan{std::max(0, span.From), std::min(limit, span.To)};
}

bool ParseRowNumber(const QString& digits, int& row) {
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
    FItems.push_back({uint16_t(Row), uint8_t(Column), 0});
}

void TCellCoords::Remove(int Ind) {
    if (Ind >= 0 && Ind < Count())
        FItems.erase(FItems.begin() + Ind);
}

void TCellCoords::AddCellCoords(const TCellCoords& ACellCoords) {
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
    for (int i = Count() - 1; i >= 0; --i) {
        const TRangeRect rect = FRects[size_t(i)];
        if (rect.RowFrom < ATopRow || rect.RowTo > ABottomRow || rect.ColumnFrom < ALeftColumn ||
            rect.ColumnTo > ARightColumn)
            continue;
        const auto rows = OffsetSpan({rect.RowFrom, rect.RowTo}, ADestTopRow - ATopRow, XLSMaxRow);
        const auto columns =
            OffsetSpan({rect.ColumnFrom, rect.ColumnTo}, ADestLeftColumn - ALeftColumn, XLSMaxColumn);
        TRangeRect shifted = rect;
        if (rows && columns) {
            shifted.RowFrom = uint16_t(rows->From);
            shifted.RowTo = uint16_t(rows->To);
            shifted.ColumnFrom = uint8_t(columns->From);
            shifted.ColumnTo = uint8_t(columns->To);
        }
        if (MoveCells) {
            if (rows && columns)
                FRects[size_t(i)] = shifted;
            else
                DeleteRect(i);
        } else if (rows && columns) {
            FRects.push_back(shifted);
        }
    }
}

std::optional<TRangeRect> TCellShift::Apply(const TRangeRect& Rect) const {
    TRangeRect result = Rect;
    if (Kind == Block) {
        if (Rect.RowFrom < Source.RowFrom || Rect.RowTo > Source.RowTo ||
            Rect.ColumnFrom < Source.ColumnFrom || Rect.ColumnTo > Source.ColumnTo)
            return result;
        const auto rows = OffsetSpan({Rect.RowFrom, Rect.RowTo}, RowOffset, XLSMaxRow);
        const auto columns = OffsetSpan({Rect.ColumnFrom, Rect.ColumnTo}, ColumnOffset, XLSMaxColumn);
        if (!rows || !columns)
            return std::nullopt;
        result.RowFrom = uint16_t(rows->From);
        result.RowTo = uint16_t(rows->To);
        result.ColumnFrom = uint8_t(columns->From);
        result.ColumnTo = uint8_t(columns->To);
        return result;
    }
    if (Kind == Rows) {
        const auto span = ShiftSpan({Rect.RowFrom, Rect.RowTo}, First, Last, Dest, XLSMaxRow);
        if (!span)
            return std::nullopt;
        result.RowFrom = uint16_t(span->From);
        result.RowTo = uint16_t(span->To);
        return result;
    }
    const auto span = ShiftSpan({Rect.ColumnFrom, Rect.ColumnTo}, First, Last, Dest, XLSMaxColumn);
    if (!span)
        return std::nullopt;
    result.ColumnFrom = uint8_t(span->From);
    result.ColumnTo = uint8_t(span->To);
    return result;
}

void ShiftRects(TRangeRects& Rects, const TCellShift& Shift) {
    for (int i = Rects.Count() - 1; i >= 0; --i) {
        const auto shifted = Shift.Apply(Rects.FRects[size_t(i)]);
        if (shifted)
            Rects.FRects[size_t(i)] = *shifted;
        else
            Rects.DeleteRect(i);
    }
}

void ShiftRowsInRects(TRangeRects& Rects, int First, int Last, int Dest) {
    ShiftRects(Rects, TCellShift::OfRows(First, Last, Dest));
}

void ShiftColumnsInRects(TRangeRects& Rects, int First, int Last, int Dest) {
    ShiftRects(Rects, TCellShift::OfColumns(First, Last, Dest));
}

// ---- reference text

bool ColumnLettersToIndex(const QString& Letters, int& Column) {
    if (Letters.isEmpty())
        return false;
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
    for (int n = Column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

bool ParseCellRef(const QString& Text, TCellCoord& Coord) {
    const QString text = Text.toUpper();
    qsizetype i = 0;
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
    Rect = {first.Row, last.Row, first.Column, last.Column,
            uint8_t(first.RelativeFlags | (parts.size() == 2 ? last.RelativeFlags << 2 : 0))};
    return true;
}

bool ParseRangeList(const QString& Text, TRangeRects& Rects) {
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
    if (!ParseRangeList(Text, rects))
        throw EXLSError(EXLS_BADROWCOL);
    return rects;
}

bool CellInRect(int Row, int Column, const TRangeRect& Rect) {
    return Row >= Rect.RowFrom && Row <= Rect.RowTo && Column >= Rect.ColumnFrom && Column <= Rect.ColumnTo;
}
