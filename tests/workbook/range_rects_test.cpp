#include "workbook/core/range_rects.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct TSpanCase {
    int From, To;
    int NewFrom, NewTo; // -1: deleted
};

// Moves rows First..Last to Dest over one-column rectangles and checks each outcome.
void CheckRowShift(int first, int last, int dest, const std::vector<TSpanCase>& cases) {
    TRangeRects rects;
    for (const auto& c : cases)
        rects.AddRect(c.From, c.To, 0, 0);
    ShiftRowsInRects(rects, first, last, dest);
    int at = 0;
    for (const auto& c : cases) {
        if (c.NewFrom < 0)
            continue;
        ASSERT_LT(at, rects.Count()) << c.From << ".." << c.To;
        EXPECT_EQ(rects.Rect(at).RowFrom, c.NewFrom) << c.From << ".." << c.To;
        EXPECT_EQ(rects.Rect(at).RowTo, c.NewTo) << c.From << ".." << c.To;
        ++at;
    }
    EXPECT_EQ(rects.Count(), at);
}

} // namespace

TEST(RangeRects, ColumnLetters) {
    const struct {
        int column;
        const char* letters;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnIndexToLetters(c.column), c.letters);
        int column = -1;
        EXPECT_TRUE(ColumnLettersToIndex(c.letters, column));
        EXPECT_EQ(column, c.column);
    }
    int column;
    EXPECT_TRUE(ColumnLettersToIndex("iv", column));
    EXPECT_EQ(column, 255);
    for (const char* bad : {"", "A1", "Ä", "$A"})
        EXPECT_FALSE(ColumnLettersToIndex(QString::fromUtf8(bad), column)) << bad;
}

TEST(RangeRects, CellAndRangeReferences) {
    const struct {
        const char* text;
        bool ok;
        int row, column, flags;
    } cells[] = {{"$B$3", true, 2, 1, 3},
                 {"b3", true, 2, 1, 0},
                 {"$B3", true, 2, 1, 1},
                 {"B$3", true, 2, 1, 2},
                 {"IV65536", true, 65535, 255, 0},
                 {"B3X", false, 0, 0, 0},
                 {"B", false, 0, 0, 0},
                 {"3", false, 0, 0, 0},
                 {"B0", false, 0, 0, 0},
                 {"B-1", false, 0, 0, 0},
                 {"B 3", false, 0, 0, 0},
                 {"$$B3", false, 0, 0, 0},
                 {"", false, 0, 0, 0}};
    for (const auto& c : cells) {
        TCellCoord coord;
        ASSERT_EQ(ParseCellRef(c.text, coord), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(coord, (TCellCoord{uint16_t(c.row), uint8_t(c.column), uint8_t(c.flags)})) << c.text;
        }
    }

    TRangeRect rect;
    ASSERT_TRUE(ParseRangeRef("$A$1:c$5", rect));
    EXPECT_EQ(rect, (TRangeRect{0, 4, 0, 2, 3 | 2 << 2}));
    ASSERT_TRUE(ParseRangeRef("D4", rect));
    EXPECT_EQ(rect, (TRangeRect{3, 3, 3, 3, 0}));
    EXPECT_FALSE(ParseRangeRef("A1:B2:C3", rect));
    EXPECT_FALSE(ParseRangeRef("A1:", rect));
}

TEST(RangeRects, RangeLists) {
    const QChar old = XLSListSeparator();
    SetXLSListSeparator(u';');
    TRangeRects rects;
    ASSERT_TRUE(ParseRangeList("A1:B2;d4", rects));
    ASSERT_EQ(rects.Count(), 2);
    EXPECT_EQ(rects.Rect(0), (TRangeRect{0, 1, 0, 1, 0}));
    EXPECT_EQ(rects.Rect(1), (TRangeRect{3, 3, 3, 3, 0}));
    for (const char* bad : {"A1;;B2", "A1;", "A1;X"})
        EXPECT_FALSE(ParseRangeList(bad, rects)) << bad;
    try {
        StrToRangeRects("A1;;B2");
        ADD_FAILURE();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_BADROWCOL);
        EXPECT_EQ(e.Message(), "Invalid row or column number.");
    }
    EXPECT_EQ(StrToRangeRects("C3").Count(), 1);
    SetXLSListSeparator(old);
}

TEST(RangeRects, DeletingRows) {
    // Rows 5..9 go: the move of 10..65535 to 5.
    CheckRowShift(10, 65535, 5,
                  {{6, 8, -1, -1},   // wholly deleted
                   {5, 9, -1, -1},   // exactly the deleted rows
                   {3, 12, 3, 7},    // shortened
                   {20, 21, 15, 16}, // shifted
                   {0, 4, 0, 4},     // above, untouched
                   {3, 6, 3, 4},     // bottom cut off
                   {8, 12, 5, 7},    // top cut off: the surviving rows stay
                   {65535, 65535, 65530, 65530}});
}

TEST(RangeRects, InsertingAndMovingRows) {
    // Three rows inserted at 0: the move of 0..65535 to 3.
    CheckRowShift(0, 65535, 3, {{65534, 65535, -1, -1}, {65530, 65535, 65533, 65535}, {0, 0, 3, 3}});
    // Two rows inserted at 10.
    CheckRowShift(10, 65535, 12, {{5, 9, 5, 9}, {5, 10, 5, 12}, {10, 11, 12, 13}});
}

TEST(RangeRects, MovingRowsSetsThemDownAsABlock) {
    // Row 4 moved to row 16: only what lies wholly in row 4 goes with it.
    CheckRowShift(3, 3, 15,
                  {{3, 3, 15, 15},   // moved
                   {5, 5, 5, 5},     // between: stays
                   {1, 5, 1, 5},     // partly moved: stays
                   {15, 15, 15, 15}, // where it lands: still points there
                   {0, 99, 0, 99}}); // around both
    CheckRowShift(20, 21, 1, {{20, 21, 1, 2}, {0, 9, 0, 9}, {21, 21, 2, 2}});
    // Deleting rows through the last one: what lay in them is gone, a range into them shrinks.
    CheckRowShift(XLSMaxRow + 1, XLSMaxRow, 60000,
                  {{59990, 60010, 59990, 59999}, {60001, 60001, -1, -1}, {5, 6, 5, 6}});
}

// A rule's cells (validations, conditional formats) go as the cells do: a move takes the moved part
// along and takes the rule off the cells the block leaves and lands on; a copy gives it to the copies.
TEST(RangeRects, RuleAreasFollowTheirCells) {
    TRangeRects rule;
    rule.AddRect(2, 7, 3, 3);                        // D3:D8
    rule.AddRect(14, 16, 5, 5);                      // F15:F17
    FollowCells(rule, TCellShift::OfRows(3, 3, 15)); // row 4 to row 16
    EXPECT_EQ(rule.Items(), (std::vector<TRangeRect>{
                                {2, 2, 3, 3}, {4, 7, 3, 3}, {14, 14, 5, 5}, {16, 16, 5, 5}, {15, 15, 3, 3}}));
    TRangeRects block;
    block.AddRect(0, 9, 0, 9);
    FollowCells(block, TCellShift::OfBlock({2, 3, 2, 3}, 0, 20)); // C3:D4 to W3:X4
    EXPECT_EQ(block.Items(), (std::vector<TRangeRect>{
                                 {0, 1, 0, 9}, {2, 3, 0, 1}, {2, 3, 4, 9}, {4, 9, 0, 9}, {2, 3, 22, 23}}));
    TRangeRects copied;
    copied.AddRect(0, 0, 0, 1);               // A1:B1
    copied.AddRect(5, 5, 0, 0);               // A6, where the copy lands
    CopyCells(copied, {0, 0, 0, 0, 0}, 5, 1); // A1 to B6
    EXPECT_EQ(copied.Items(), (std::vector<TRangeRect>{{0, 0, 0, 1}, {5, 5, 0, 0}, {5, 5, 1, 1}}));
    FollowCells(copied, TCellShift::OfRows(0, XLSMaxRow, 2)); // an insert moves every rectangle
    EXPECT_EQ(copied.Rect(0), (TRangeRect{2, 2, 0, 1, 0}));
}

TEST(RangeRects, ColumnsUseTheirOwnLimit) {
    TRangeRects rects;
    rects.AddRect(0, 0, 254, 255);
    rects.AddRect(0, 0, 250, 255);
    ShiftColumnsInRects(rects, 0, 255, 2); // two columns inserted at A
    ASSERT_EQ(rects.Count(), 1);
    EXPECT_EQ(rects.Rect(0).ColumnFrom, 252);
    EXPECT_EQ(rects.Rect(0).ColumnTo, 255);
}

TEST(RangeRects, FindAndShiftBlocks) {
    TRangeRects rects;
    rects.AddRect(0, 10, 0, 10);
    rects.AddRect(5, 6, 5, 6);
    rects.AddRect(20, 30, 0, 0);
    TRangeRect found;
    ASSERT_TRUE(rects.FindRectContainingCellCoord(5, 5, found));
    EXPECT_EQ(found, (TRangeRect{5, 6, 5, 6, 0}));
    EXPECT_FALSE(rects.FindRectContainingCellCoord(15, 0, found));
    rects.DeleteRect(7);
    EXPECT_EQ(rects.Count(), 3);

    TRangeRects copy = rects;
    copy.InternalShift(0, 10, 0, 10, 100, 2, false); // copy the block down and right
    ASSERT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.Rect(3), (TRangeRect{105, 106, 7, 8, 0}));
    EXPECT_EQ(copy.Rect(4), (TRangeRect{100, 110, 2, 12, 0}));

    TRangeRects moved = rects;
    moved.InternalShift(0, 10, 0, 10, 65530, 0, true); // the big one would start past the last row
    ASSERT_EQ(moved.Count(), 3);
    EXPECT_EQ(moved.Rect(0), (TRangeRect{65530, 65535, 0, 10, 0}));
    EXPECT_EQ(moved.Rect(1), (TRangeRect{65535, 65535, 5, 6, 0}));
    moved.InternalShift(65530, 65535, 0, 10, 0, 251, true); // columns past 255 are cut or invalid
    ASSERT_EQ(moved.Count(), 2);
    EXPECT_EQ(moved.Rect(0), (TRangeRect{0, 5, 251, 255, 0}));
    EXPECT_EQ(moved.Rect(1), (TRangeRect{20, 30, 0, 0, 0}));
}
