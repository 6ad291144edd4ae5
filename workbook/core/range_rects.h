#pragma once

#include <QString>
#include <cstdint>
#include <optional>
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

private:
    friend void ShiftRects(TRangeRects&, const TCellShift&);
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
// First..Last moved so that First lands on Dest, or a block of cells moved by an offset. Inserting N
// rows at R is the move of R..65535 to R + N; deleting N rows at R the move of R + N..65535 to R.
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
    // Where the cells of Rect are after the edit: a range that loses rows shrinks, one that rows are
    // inserted into grows, a block moves only when it lies wholly inside the moved cells; nullopt when
    // none of its cells is left. The relative flags stay.
    std::optional<TRangeRect> Apply(const TRangeRect& Rect) const;
    // Whether the edit moves rows (else columns); a block moves both.
    bool MovesRows() const { return Kind != Columns; }
    bool MovesColumns() const { return Kind != Rows; }
};

// Every rectangle follows Shift; those whose cells are all gone are deleted.
void ShiftRects(TRangeRects& Rects, const TCellShift& Shift);
void ShiftRowsInRects(TRangeRects& Rects, int First, int Last, int Dest);
void ShiftColumnsInRects(TRangeRects& Rects, int First, int Last, int Dest);
