#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/formula/kept_formula.h"

#include <cstdint>
#include <vector>

// An array formula: one formula whose results fill the cells of Area. It is held as the tokens of the
// file it was read from (its ARRAY record), with its references following the edits of the workbook;
// the cells of the area hold the results, and their own formula records point to the first cell.
struct TArrayFormula {
    TRangeRect Area;
    uint16_t Flags = 0; // the record's options (recalculate always, on load)
    TKeptFormula Formula;
};

// The array formulas of a sheet. An edit may move, copy or overwrite an array whole, never a part of it,
// as spreadsheet programs refuse to: an edit that would raises EXLS_PARTOFARRAY before anything changes.
class TArrayFormulas {
public:
    int Count() const { return int(FItems.size()); }
    TArrayFormula& Items(int Index) { return FItems.at(size_t(Index)); }
    const TArrayFormula& Items(int Index) const { return FItems.at(size_t(Index)); }
    void Add(TArrayFormula Formula) { FItems.push_back(std::move(Formula)); }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }
    // The array whose area holds the cell, or nullptr.
    const TArrayFormula* Find(int Row, int Column) const;

    // The one check of every change to what cells hold (a value or formula written, cells cleared, a copy
    // or a moved block landing on them, a block moved away from them): raises EXLS_PARTOFARRAY when Area
    // takes in part of an array, not all of it.
    void CheckWhole(const TRangeRect& Area) const;
    // The arrays wholly inside Area go: their cells are overwritten or cleared.
    void DropWithin(const TRangeRect& Area);
    void CheckShift(const TCellShift& Shift) const;
    void CheckCopy(const TRangeRect& Source, int RowOffset, int ColumnOffset) const;
    // An array in the moved cells goes with them (its area; its references follow with the workbook's
    // formulas), one that rows are inserted above or below moves, one whose cells are all deleted or
    // overwritten goes.
    void FollowShift(const TCellShift& Shift);
    // Arrays wholly in Source are copied by the offset with their relative references; those the copies
    // land on go.
    void CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset);

    [[noreturn]] static void RaisePart(const TArrayFormula& Array);

private:
    std::vector<TArrayFormula> FItems;
};
