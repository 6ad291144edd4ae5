/*
 * Holds how one sheet is printed. Page, margin, header and footer settings are plain public
 * fields. The print area and the title rows and columns are private, so that FollowShift can move
 * them with the cells. The print area is a range of the sheet given to the constructor, and
 * AssignPageSetup never rebinds it.
 */
#pragma once

#include "workbook/model/xls_range.h"
#include "workbook/style/xls_format.h"

#include <QString>
#include <cstdint>

// How a sheet is printed.
class TPageSetup {
public:
    explicit TPageSetup(TSheet* ASheet) : FSheet(ASheet), FPrintArea(ASheet) {}

    TRange& PrintArea() { return FPrintArea; }
    const TRange& PrintArea() const { return FPrintArea; }
    int PrintRowsOnEachPageFrom() const { return FPrintRowsOnEachPageFrom; }
    // Each setter changes one end only, with no check against the other end.
    void SetPrintRowsOnEachPageFrom(int Value) { FPrintRowsOnEachPageFrom = Value; }
    int PrintRowsOnEachPageTo() const { return FPrintRowsOnEachPageTo; }
    void SetPrintRowsOnEachPageTo(int Value) { FPrintRowsOnEachPageTo = Value; }
    int PrintColumnsOnEachPageFrom() const { return FPrintColumnsOnEachPageFrom; }
    void SetPrintColumnsOnEachPageFrom(int Value) { FPrintColumnsOnEachPageFrom = Value; }
    int PrintColumnsOnEachPageTo() const { return FPrintColumnsOnEachPageTo; }
    void SetPrintColumnsOnEachPageTo(int Value) { FPrintColumnsOnEachPageTo = Value; }
    void PrintTitleRows(int RowFrom, int RowTo);
    void PrintTitleColumns(int ColumnFrom, int ColumnTo);
    // The print area and the print titles follow moved cells as named ranges do; titles whose rows or
    // columns are all gone are dropped.
    void FollowShift(const TCellShift& Shift);
    // Appends the source's print area and copies every other setting.
    void AssignPageSetup(const TPageSetup& Source);

    // AssignPageSetup copies these fields one by one, so a field added here must be added there
    // too.
    TXLPaperSize PaperSize = xlPaperDefault;
    bool Zoom = true;
    uint16_t Scale = 100;
    uint16_t StartPageNum = 65535;
    uint16_t FitPagesWidth = 1;
    uint16_t FitPagesHeight = 1;
    TXLSPrintOrder PrintPagesOrder = xlDownOver;
    TXLSPageOrientation Orientation = xlPortrait;
    double HeaderMargin = 0.5;
    double FooterMargin = 0.5;
    double TopMargin = 1.0;
    double BottomMargin = 1.0;
    double LeftMargin = 0.8;
    double RightMargin = 0.8;
    bool BlackAndWhite = false;
    bool Draft = false;
    bool PrintGrid = false;
    bool PrintRowColLabels = false;
    bool CenterHorizontally = false;
    bool CenterVertically = false;
    QString HeaderText, HeaderTextRight, HeaderTextLeft;
    QString FooterText, FooterTextRight, FooterTextLeft;
    bool RowGroupAtTop = false;
    bool ColumnGroupAtLeft = false;

private:
    TSheet* FSheet;
    TRange FPrintArea;
    // Inclusive title lines; -1 for none. FollowShift skips a pair when either of its ends is -1.
    int FPrintRowsOnEachPageFrom = -1;
    int FPrintRowsOnEachPageTo = -1;
    int FPrintColumnsOnEachPageFrom = -1;
    int FPrintColumnsOnEachPageTo = -1;
};
