#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// RelativeFlags: bit 0 the column was written with "$", bit 1 the row; bits 2 and 3 the same for
// the last cell of a rectangle.
struct TCellCoord {
    uint16_t Row = 0;
    uint8_t Column = 0;
    uint8_t RelativeFlags = 0;
    bool operator==(const TCellCoord&) const = default;
};

struct TRangeRect {
    uint16_t RowFrom = 0, RowTo = 0;
    uint8_t ColumnFrom = 0, ColumnTo = 0;
    uint8_t RelativeFlags = 0;
    bool operator==(const TRangeRect&) const = default;
};

class TCellCoords {
public:
    int Count() const { return int(FItems.size()); }
    const TCellCoord& Items(int Index) const { return FItems.at(size_t(Index)); }
    void Add(int Row, int Column);
    void Remove(int Ind);
    void AddCellCoords(const TCellCoords& ACellCoords);

private:
    std::vector<TCellCoord> FItems;
};

struct TCellShift;

// Cell rectangles in insertion order.
class TRangeRects {
public:
    int Count() const { return int(FRects.size()); }
    TRangeRect Rect(int Index) const { return FRects.at(size_t(Index)); }
    void AddRect(int RowFrom, int RowTo, int ColumnFrom, int ColumnTo);
    void AddRectRec(const TRangeRect& ARect) { FRects.push_back(ARect); }
    void AddRangeRects(const TRangeRects& ARangeRects);
    void SetRect(int Index, int RowFrom, int RowTo, int ColumnFrom, int ColumnTo);
    void DeleteRect(int Index);
    // The last rectangle in list order that contains the cell.
    bool FindRectContainingCellCoord(int ARow, int AColumn, TRangeRect& ARect) const;
    // Follows a block of cells that is copied or moved; see the source for the rules.
    void InternalShift(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                       int ADestLeftColumn, bool MoveCells);

    const std::vector<TRangeRect>& Items() const { return FRects; }
    void SetItems(std::vector<TRangeRect> Rects) { FRects = std::move(Rects); }

private:
    std::vector<TRangeRect> FRects;
};

bool ColumnLettersToIndex(const QString& Letters, int& Column);
QString ColumnIndexToLetters(int Column);
bool ParseCellRef(const QString& Text, TCellCoord& Coord);
bool ParseRangeRef(const QString& Text, TRangeRect& Rect);
// Pieces split at the library's list separator.
bool ParseRangeList(const QString& Text, TRangeRects& Rects);
// ParseRangeList raising EXLS_BADROWCOL on failure.
TRangeRects StrToRangeRects(const QString& Text);
bool CellInRect(int Row, int Column, const TRangeRect& Rect);

// An edit that moves cells of a sheet, which whatever refers to them follows: rows (or columns)
// First..Last moved so that First lands on Dest, or a block of cells moved by an offset. Rows moved up to
// the sheet's last row make the rest of the sheet slide: inserting N rows at R is the move of R..65535 to
// R + N, deleting N rows at R the move of R + N..65535 to R (First may then lie past the last row). Any
// other move sets the rows down as a block on the rows at Dest, which it overwrites, and leaves the rows
// between as they are, as a cut and paste does.
struct TCellShift {
    enum TKind : uint8_t { Rows, Columns, Block };
    TKind Kind = Rows;
    int First = 0, Last = 0, Dest = 0; // Rows and Columns
    TRangeRect Source;                 // Block: the cells moved, by RowOffset and ColumnOffset
    int RowOffset = 0, ColumnOffset = 0;

    static TCellShift OfRows(int First, int Last, int Dest) { return {Rows, First, Last, Dest, {}, 0, 0}; }
    static TCellShift OfColumns(int First, int Last, int Dest) {
        return {Columns, First, Last, Dest, {}, 0, 0};
    }
    static TCellShift OfBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
        return {Block, 0, 0, 0, Source, RowOffset, ColumnOffset};
    }
    // An insert or a delete: everything from First to the sheet's end moves.
    bool Slides() const;
    // A move that is no insert or delete: the cells moved (rows across every column), their offset ...
    TRangeRect Moved() const;
    int RowDelta() const { return Kind == Block ? RowOffset : Kind == Rows ? Dest - First : 0; }
    int ColumnDelta() const { return Kind == Block ? ColumnOffset : Kind == Columns ? Dest - First : 0; }
    // ... and the cells they land on within the sheet, whose contents they replace; nullopt when none.
    std::optional<TRangeRect> Landing() const;
    // Where a reference to Rect points after the edit. An insert or delete: a range that loses rows
    // shrinks, one that rows are inserted into grows. A move: a reference wholly inside the moved cells
    // goes with them, any other stays where it is. Nullopt when none of its cells is left. The relative
    // flags stay.
    std::optional<TRangeRect> Apply(const TRangeRect& Rect) const;
    // Whether the edit moves rows (columns): a name's relative part in that direction stays.
    bool MovesRows() const { return Kind == Block ? RowOffset != 0 : Kind == Rows; }
    bool MovesColumns() const { return Kind == Block ? ColumnOffset != 0 : Kind == Columns; }
};

// Every rectangle follows Shift as a reference does; those whose cells are all gone are deleted.
void ShiftRects(TRangeRects& Rects, const TCellShift& Shift);
void ShiftRowsInRects(TRangeRects& Rects, int First, int Last, int Dest);
void ShiftColumnsInRects(TRangeRects& Rects, int First, int Last, int Dest);
// The cells a rule applies to (a validation, a conditional format) as the cells themselves go: an insert
// or delete as ShiftRects; a move takes the rule's moved cells along and takes it off the cells the
// block lands on and the cells it leaves.
void FollowCells(TRangeRects& Rects, const TCellShift& Shift);
// The same for cells Source copied by the offset: the copies take the rule, the cells they land on lose
// theirs.
void CopyCells(TRangeRects& Rects, const TRangeRect& Source, int RowOffset, int ColumnOffset);
// The parts of Rect outside Cut, at most four rectangles, appended to Out.
void SubtractRect(const TRangeRect& Rect, const TRangeRect& Cut, std::vector<TRangeRect>& Out);
// The cells two rectangles share; nullopt when none.
std::optional<TRangeRect> IntersectRects(const TRangeRect& A, const TRangeRect& B);
// Whether Inner lies wholly inside Outer.
bool RectInRect(const TRangeRect& Inner, const TRangeRect& Outer);
// Rect moved by the offset and cut to the sheet; nullopt when it leaves the sheet.
std::optional<TRangeRect> OffsetRect(const TRangeRect& Rect, int RowOffset, int ColumnOffset);
