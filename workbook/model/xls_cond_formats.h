#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/formula/kept_formula.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

// A rule of a conditional format, as its CF record holds it: what it tests, the format it applies (the
// record's format block, kept as the file's bytes) and up to two formulas, kept as the file's tokens. A
// relative part of a formula's reference is an offset from the cell the rule is applied to, which moves
// with that cell; a fixed part follows the edits of the workbook, as a name's does.
struct TCondFormatRule {
    uint8_t Type = 1;     // 1: the cell's value is compared; 2: a formula is true
    uint8_t Operator = 0; // the comparison, for type 1
    QByteArray Format;
    std::optional<TKeptFormula> Formula1, Formula2;
};

// A conditional format: the cells it applies to and its rules, in their order.
struct TCondFormat {
    TRangeRects Areas;
    uint16_t Flags = 1; // recalculate always; the number the file gave it is not kept
    std::vector<TCondFormatRule> Rules;
    // The rectangle around all the areas.
    TRangeRect Bounds() const;
};

// The conditional formats of a sheet.
class TCondFormats {
public:
    int Count() const { return int(FItems.size()); }
    TCondFormat& Items(int Index) { return FItems.at(size_t(Index)); }
    const TCondFormat& Items(int Index) const { return FItems.at(size_t(Index)); }
    TCondFormat& Add() { return FItems.emplace_back(); }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }

    // The formats' cells go as the cells do (FollowCells); a format left without cells goes.
    void FollowShift(const TCellShift& Shift);
    void CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset);

private:
    void DropEmpty();

    std::vector<TCondFormat> FItems;
};
