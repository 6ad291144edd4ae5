#pragma once

#include "workbook/core/range_rects.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/xls_array_formulas.h"
#include "workbook/model/xls_cell_validation.h"
#include "workbook/model/xls_cells.h"
#include "workbook/model/xls_comment.h"
#include "workbook/model/xls_cond_formats.h"
#include "workbook/model/xls_images.h"
#include "workbook/model/xls_range.h"
#include "workbook/model/xls_rows_cols.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TWorkbook;

struct TSheetWindowOptions {
    bool DisplayGrids = true;
    bool DisplayRightToLeft = false;
    bool DisplayRowColHeaders = true;
    bool DisplayZero = true;
    TCellCoord FreezePoint; // row 0 and column 0: no frozen panes
    uint8_t ZoomPercent = 100;
    bool PageBreakPreview = false;
};

constexpr uint16_t DefaultSheetProtectMode = 0x4400;

// One worksheet: its cells, row and column records, ranges, page setup, pictures, comments and
// validation rules.
class QIODevice;

class TSheet {
public:
    explicit TSheet(TWorkbook* AWbk);
    ~TSheet();
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    TWorkbook* Workbook() const { return FWbk; }
    TCommonWorkbookCellData* CommonData() const { return FCommonWorkbookCellData; }
    TCells& Cells() { return *FCells; }
    TColumns& Columns() { return *FColumns; }
    TRows& Rows() { return *FRows; }
    TRanges& Ranges() { return *FRanges; }
    TPageSetup& PageSetup() { return *FPageSetup; }
    TCellCoords& PageBreaks() { return FPageBreaks; }
    TXLSImages& Images() { return FImages; }
    TCellValidations& CellValidations() { return FCellValidations; }
    TCellComments& CellComments() { return FCellComments; }
    TArrayFormulas& ArrayFormulas() { return FArrayFormulas; }
    TCondFormats& CondFormats() { return FCondFormats; }

    const QString& Name() const { return FName; }
    // Checked against the workbook's sheet names.
    void SetName(const QString& Value);
    int Index() const { return FIndex; }
    // Who the sheet is, whatever its name or place: never that of another sheet of the workbook,
    // even of one deleted before. What points to a sheet (names, kept formulas) holds this.
    uint32_t Id() const { return FId; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }

    void GroupRows(int ARowFrom, int ARowTo);
    void UnGroupRows(int ARowFrom, int ARowTo);
    void GroupColumns(int AColumnFrom, int AColumnTo);
    void UnGroupColumns(int AColumnFrom, int AColumnTo);

    bool FindMergedRectContainingCellCoord(int ARow, int AColumn, TRangeRect& ARect);
    bool FindMergedRectContainingCell(const TCell& ACell, TRangeRect& ARect);
    // The bounds of the stored cells; false when there are none.
    bool GetUsedRect(TRangeRect& ARect);
    void Freeze(int ARow, int AColumn);
    void UnFreeze();

    // Exports of the used area (nothing at all for a sheet without cells) or of a given rectangle.
    void SaveAsHTML(const QString& AFileName);
    void SaveToStreamAsHTML(QIODevice& AStream);
    void SaveRectAsHTML(const QString& AFileName, const TRangeRect& ARect);
    void SaveRectToStreamAsHTML(QIODevice& AStream, const TRangeRect& ARect);
    void SaveAsTXT(const QString& AFileName, TTXTFileType AFileType);
    void SaveToStreamAsTXT(QIODevice& AStream, TTXTFileType AFileType);
    void SaveRectAsTXT(const QString& AFileName, TTXTFileType AFileType, const TRangeRect& ARect);
    void SaveRectToStreamAsTXT(QIODevice& AStream, TTXTFileType AFileType, const TRangeRect& ARect);

    // Protected with a password or without one (a hash of 0), as a file may be.
    bool IsProtected() const { return FProtected || FProtectPasswordHash != 0; }
    void SetProtected(bool Value) { FProtected = Value; }
    // Whether a protection takes in the scenarios and the drawing objects too: both for a new one.
    bool ProtectsScenarios() const { return FProtectsScenarios; }
    void SetProtectsScenarios(bool Value) { FProtectsScenarios = Value; }
    bool ProtectsObjects() const { return FProtectsObjects; }
    void SetProtectsObjects(bool Value) { FProtectsObjects = Value; }
    uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
    void SetProtectPasswordHash(uint16_t Value) { FProtectPasswordHash = Value; }
    uint16_t ProtectMode() const { return FProtectMode; }
    void SetProtectMode(uint16_t Value) { FProtectMode = Value; }
    void Protect(const QByteArray& APassword) { ProtectWithMode(APassword, DefaultSheetProtectMode); }
    void ProtectWithMode(const QByteArray& APassword, uint16_t AProtectMode);
    // A sheet protected without a password takes the empty one.
    bool UnProtect(const QByteArray& APassword);
    void UnProtectWithoutPassword();

    // Cells moved as Shift says, by MoveCells (which moves the cells and the row or column records), and
    // what refers to them with them: named and merged ranges, the print area and titles, validations,
    // conditional formats, array formulas, comments, and every formula and name of the workbook
    // (TWorkbook::FollowCellShift). An edit that would change part of an array formula raises
    // EXLS_PARTOFARRAY before anything changes.
    void ShiftCells(const TCellShift& Shift, const std::function<void()>& MoveCells);
    // Before the cells of Source are copied by the offset: raises EXLS_PARTOFARRAY when the copies would
    // land on part of an array formula.
    void CheckCellCopy(const TRangeRect& Source, int RowOffset, int ColumnOffset) const;
    // Before the copied cells are written: the arrays wholly in Source are copied and those the copies
    // land on go, so that no cell written lies in part of an array.
    void CopyCellArrays(const TRangeRect& Source, int RowOffset, int ColumnOffset);
    // The cells of Source were copied by the offset: their comments, merged areas, validations and
    // conditional formats go with the copies.
    void CopyCellRules(const TRangeRect& Source, int RowOffset, int ColumnOffset);

    // What every change to the content of cells (a value, a formula, a clear; the spreadsheet component's
    // writes) passes before anything changes: raises EXLS_PARTOFARRAY when Area takes in part of an array
    // formula. Copies and moves of blocks and rows pass the same check of the array formulas.
    void CheckCellsWrite(const TRangeRect& Area) const { FArrayFormulas.CheckWhole(Area); }
    // The check above, before the cells of Area are written or cleared; an array wholly inside goes.
    void BeforeCellsWrite(const TRangeRect& Area);
    // Whether every cell of the array's area is there and holds no formula of its own, only the array's
    // results: what every edit keeps, and what the file's array record needs.
    bool HoldsArray(const TArrayFormula& Array) const;

    // Cells, row and column records, ranges, page setup, page breaks, pictures, array formulas,
    // conditional formats and window options of Source; not its validations, comments, protection,
    // visibility or selection. Named ranges copied within one workbook become local to this sheet.
    void CopyFromSheet(TSheet& Source);

    TSheetWindowOptions WindowOptions;

private:
    friend class TSheets;
    void GroupItems(TCustomRowCols& Items, int AFrom, int ATo, bool Raise);

    TWorkbook* FWbk;
    TCommonWorkbookCellData* FCommonWorkbookCellData;
    std::unique_ptr<TCells> FCells;
    std::unique_ptr<TColumns> FColumns;
    std::unique_ptr<TRows> FRows;
    std::unique_ptr<TRanges> FRanges;
    int FIndex = 0;
    uint32_t FId = 0;
    QString FName;
    std::unique_ptr<TPageSetup> FPageSetup;
    TCellCoords FPageBreaks;
    TXLSImages FImages;
    QByteArray FProtectPassword;
    uint16_t FProtectPasswordHash = 0;
    uint16_t FProtectMode = DefaultSheetProtectMode;
    bool FProtected = false;
    bool FProtectsScenarios = true;
    bool FProtectsObjects = true;
    TCellValidations FCellValidations;
    TCellComments FCellComments;
    TArrayFormulas FArrayFormulas;
    TCondFormats FCondFormats;
    bool FVisible = true;
    bool FSelected = false;
};
