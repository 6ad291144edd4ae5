/*
 * Keeps a sheet's print area and print titles in step with moved cells and copies print settings
 * from another setup. Title rows and columns are inclusive From/To pairs, with -1 meaning none.
 */
#include "workbook/model/page_setup.h"

#include "workbook/core/xls_base.h"

// Sets both ends with no check; -1 in either end makes FollowShift leave the pair alone.
void TPageSetup::PrintTitleRows(int RowFrom, int RowTo) {
    FPrintRowsOnEachPageFrom = RowFrom;
    FPrintRowsOnEachPageTo = RowTo;
}

void TPageSetup::PrintTitleColumns(int ColumnFrom, int ColumnTo) {
    FPrintColumnsOnEachPageFrom = ColumnFrom;
    FPrintColumnsOnEachPageTo = ColumnTo;
}

void TPageSetup::FollowShift(const TCellShift& Shift) {
    ShiftRects(FPrintArea, Shift);
    // Titles are shifted as a band across the whole other axis, so Shift.Apply treats them like
    // any range: title rows 2 to 3 become rows 2 to 3 by columns 0 to XLSMaxColumn. A pair that is
    // already -1, or a shift along the other axis, is left unchanged.
    const auto follow = [&](bool Rows, int& From, int& To) {
        if (From == -1 || To == -1 || !(Rows ? Shift.MovesRows() : Shift.MovesColumns()))
            return;
        const TRangeRect titles = Rows ? TRangeRect{uint16_t(From), uint16_t(To), 0, uint8_t(XLSMaxColumn), 0}
                                       : TRangeRect{0, uint16_t(XLSMaxRow), uint8_t(From), uint8_t(To), 0};
        const auto moved = Shift.Apply(titles);
        // When Apply returns nothing, the title lines are gone and both ends become -1.
        From = !moved ? -1 : Rows ? moved->RowFrom : moved->ColumnFrom;
        To = !moved ? -1 : Rows ? moved->RowTo : moved->ColumnTo;
    };
    follow(true, FPrintRowsOnEachPageFrom, FPrintRowsOnEachPageTo);
    follow(false, FPrintColumnsOnEachPageFrom, FPrintColumnsOnEachPageTo);
}

void TPageSetup::AssignPageSetup(const TPageSetup& Source) {
    // The print area is appended to, not replaced. FSheet is not copied, so the setup stays bound
    // to its own sheet.
    FPrintArea.AssignRange(Source.FPrintArea);
    FPrintRowsOnEachPageFrom = Source.FPrintRowsOnEachPageFrom;
    FPrintRowsOnEachPageTo = Source.FPrintRowsOnEachPageTo;
    FPrintColumnsOnEachPageFrom = Source.FPrintColumnsOnEachPageFrom;
    FPrintColumnsOnEachPageTo = Source.FPrintColumnsOnEachPageTo;
    PaperSize = Source.PaperSize;
    Zoom = Source.Zoom;
    Scale = Source.Scale;
    StartPageNum = Source.StartPageNum;
    FitPagesWidth = Source.FitPagesWidth;
    FitPagesHeight = Source.FitPagesHeight;
    PrintPagesOrder = Source.PrintPagesOrder;
    Orientation = Source.Orientation;
    HeaderMargin = Source.HeaderMargin;
    FooterMargin = Source.FooterMargin;
    TopMargin = Source.TopMargin;
    BottomMargin = Source.BottomMargin;
    LeftMargin = Source.LeftMargin;
    RightMargin = Source.RightMargin;
    BlackAndWhite = Source.BlackAndWhite;
    Draft = Source.Draft;
    PrintGrid = Source.PrintGrid;
    PrintRowColLabels = Source.PrintRowColLabels;
    CenterHorizontally = Source.CenterHorizontally;
    CenterVertically = Source.CenterVertically;
    HeaderText = Source.HeaderText;
    HeaderTextRight = Source.HeaderTextRight;
    HeaderTextLeft = Source.HeaderTextLeft;
    FooterText = Source.FooterText;
    FooterTextRight = Source.FooterTextRight;
    FooterTextLeft = Source.FooterTextLeft;
    RowGroupAtTop = Source.RowGroupAtTop;
    ColumnGroupAtLeft = Source.ColumnGroupAtLeft;
}
