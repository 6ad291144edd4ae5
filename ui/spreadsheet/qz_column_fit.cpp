/*
 * Collects width candidates while cells are written and measures only those in Apply. Within a
 * column, groups are keyed by XF index, so cells of different formats compete separately. Each
 * group keeps up to LongestTexts longest texts plus the rows of its largest and smallest numbers.
 * Apply measures each candidate's current cell, takes the widest pixel width capped at 10000, sets
 * it on the column and clears everything.
 */
#include "ui/spreadsheet/qz_column_fit.h"

#include "workbook/core/xls_value.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"

#include <algorithm>

void TQzColumnFit::Add(const TCell& Cell, int TextLength) {
    const int col = Cell.Col();
    // Columns grow on demand. Columns in between get empty group lists, which Apply passes over.
    if (col >= int(FColumns.size()))
        FColumns.resize(size_t(col) + 1);
    std::vector<TGroup>& groups = FColumns[size_t(col)];
    const int xf = Cell.XFTableIndex();
    auto group = std::find_if(groups.begin(), groups.end(), [xf](const TGroup& g) { return g.XF == xf; });
    if (group == groups.end()) {
        groups.push_back({});
        group = groups.end() - 1;
        group->XF = xf;
    }
    const int row = Cell.Row();
    switch (Cell.ValueKind()) {
    case TValueKind::Int:
    case TValueKind::Double:
    case TValueKind::Date: {
        const TCellValue raw = Cell.RawValue();
        // Ints are widened to double so that ints, doubles and dates compare on one scale.
        const double value = raw.Kind == TValueKind::Int ? double(raw.Int) : raw.Number;
        // Row < 0 marks an unused slot, so the first number fills both Largest and Smallest.
        if (group->Largest.Row < 0 || value > group->Largest.Size)
            group->Largest = {row, value};
        if (group->Smallest.Row < 0 || value < group->Smallest.Size)
            group->Smallest = {row, value};
        break;
    }
    case TValueKind::Empty:
    case TValueKind::Null:
        break;
    default: {
        // Texts (and the rare other values) by the length of what they show.
        const double length = TextLength >= 0 ? TextLength : double(Cell.ValueAsString().size());
        // Finds the slot to replace: empty slots sort first, then the shortest. Slots 5, 9, empty,
        // 3 give the empty slot. When all four hold 5, 9, 7, 3, a length of 8 replaces the 3,
        // while a length of 2 is dropped.
        TCandidate* shortest = std::min_element(
            std::begin(group->Texts), std::end(group->Texts), [](const TCandidate& a, const TCandidate& b) {
                return a.Row < 0 ? b.Row >= 0 : (b.Row >= 0 && a.Size < b.Size);
            });
        if (shortest->Row < 0 || length > shortest->Size)
            *shortest = {row, length};
        break;
    }
    }
}

void TQzColumnFit::Apply(TSheet& Sheet) {
    for (size_t col = 0; col < FColumns.size(); ++col) {
        int best = 0;
        auto measure = [&](const TCandidate& Candidate) {
            if (Candidate.Row < 0)
                return;
            // Each candidate is looked up again by row and column, so a cell gone since Add is
            // skipped. Text lengths only choose the candidates; the pixel width decides.
            if (const TCell* cell = Sheet.Cells().FindCell(Candidate.Row, int(col)))
                best = std::max(best, std::min(CellTextWidthPx(*cell), 10000));
        };
        for (const TGroup& group : FColumns[col]) {
            for (const TCandidate& text : group.Texts)
                measure(text);
            measure(group.Largest);
            measure(group.Smallest);
        }
        // A column whose candidates all measure 0 keeps its width.
        if (best > 0)
            Sheet.Columns().GetColumn(int(col))->SetWidthPx(best);
    }
    FColumns.clear();
}
