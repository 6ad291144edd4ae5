#include "workbook/model/page_setup.h"

#include "workbook/core/xls_base.h"

void TPageSetup::PrintTitleRows(int RowFrom, int RowTo) {
    FPrintRowsOnEachPageFrom = RowFrom;
    FPrintRowsOnEachPageTo = RowTo;
}

void TPageSetup::PrintTitleColumns(int ColumnFrom, int ColumnTo) {
    FPrintColumnsOnEachPageFrom = ColumnFrom;
    FPrintColumnsOnEachPageTo = ColumnTo;
}

void TPageSetup::FollowShift(bool Rows, int First, int Last, int Dest) {
    const auto shift = [&](TRangeRects& Rects) {
        if (Rows)
            ShiftRowsInRects(Rects, First, Last, Dest);
        else
            ShiftColumnsInRects(Rects, First, Last, Dest);
    };
    shift(FPrintArea);
    int& from = Rows ? FPrintRowsOnEachPageFrom : FPrintColumnsOnEachPageFrom;
    int& to = Rows ? FPrintRowsOnEachPageTo : FPrintColumnsOnEachPageTo;
    if (from == -1 || to == -1)
        return;
    TRangeRects titles;
    if (Rows)
        titles.AddRect(from, to, 0, XLSMaxColumn);
    else
        titles.AddRect(0, XLSMaxRow, from, to);
    shift(titles);
    if (titles.Count() == 0) {
        from = to = -1;
        return;
    }
    const TRangeRect rect = titles.Rect(0);
    from = Rows ? rect.RowFrom : rect.ColumnFrom;
    to = Rows ? rect.RowTo : rect.ColumnTo;
}

void TPageSetup::AssignPageSetup(const TPageSetup& Source) {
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
