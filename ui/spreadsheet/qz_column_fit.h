#pragma once

#include <vector>

class TCell;
class TSheet;

// Fits the widths of a sheet's columns to their widest cells, as the workbook library's AutoFit does,
// without measuring every cell: it hears each cell as it is written and keeps, per column and cell
// format, the few cells whose texts are longest and the cells of the largest and smallest numbers;
// only those are measured at the end.
class TQzColumnFit {
public:
    // Call after the cell has its value and format; the length of a text value saves reading it back.
    void Add(const TCell& Cell, int TextLength = -1);
    // Sets the widths of the columns that have cells, and forgets them.
    void Apply(TSheet& Sheet);

    // Texts kept per column and format.
    static constexpr int LongestTexts = 4;

private:
    struct TCandidate {
        int Row = -1;
        double Size = 0; // text length, or the number
    };
    struct TGroup {
        int XF = -1;
        TCandidate Texts[LongestTexts];
        TCandidate Largest, Smallest;
    };
    std::vector<std::vector<TGroup>> FColumns;
};
