#pragma once

#include "workbook/model/xls_items.h"

class TCustomRowCols;
class TCell;

// A row or column record: size, hidden flag, outline level and a format that the cells of the row or
// column take over.
class TCustomRowCol : public TCustomXLSItem {
public:
    TCustomRowCol(TCustomRowCols* AOwner, int AIndex, TCommonWorkbookCellData* ACommonCellData, bool AIsRow);

    int Index() const { return FIndex; }
    int OutlineLevel() const { return FOutlineLevel; }
    bool Changed() const { return FChanged; }
    bool SizeChanged() const { return FSizeChanged; }
    bool Hidden() const { return FHidden; }
    // Only hides; a record is shown again by clearing it.
    void SetHidden(bool Value);
    void IncOutlineLevel();
    void DecOutlineLevel();
    void SetDefaults();
    // Resets the record and deletes the cells of its row or column.
    void Clear();
    // Size, hidden flag and format of Source; the target is stored.
    void AssignRowCol(const TCustomRowCol& Source);

    double Size() const { return FSize; }
    int SizePx() const { return FSizePx; }
    void SetSize(double Value);
    void SetSizePx(int Value);

protected:
    friend class TCustomRowCols;
    void PropagateFormat(const std::function<void(TCell&)>& Apply) override;
    bool IsRow() const { return FIsRow; }
    int SizeToPixels(double Size) const;
    double PixelsToSize(int Px) const;

    uint8_t FOutlineLevel = 0;
    double FSize = 0;
    int FSizePx = 0;
    bool FHidden = false;
    uint16_t FIndex;
    bool FChanged = false;
    bool FSizeChanged = false;
    bool FIsRow;
};

class TRow : public TCustomRowCol {
public:
    TRow(TCustomRowCols* AOwner, int AIndex, TCommonWorkbookCellData* ACommonCellData)
        : TCustomRowCol(AOwner, AIndex, ACommonCellData, true) {}
    double Height() const { return FSize; }
    void SetHeight(double Value) { SetSize(Value); }
    int HeightPx() const { return FSizePx; }
    void SetHeightPx(int Value) { SetSizePx(Value); }
    double VisibleHeight() const { return FHidden ? 0 : FSize; }
    int VisibleHeightPx() const { return FHidden ? 0 : FSizePx; }
    // The height no longer counts as set by hand.
    void AutoFit() { FSizeChanged = false; }
};

class TColumn : public TCustomRowCol {
public:
    TColumn(TCustomRowCols* AOwner, int AIndex, TCommonWorkbookCellData* ACommonCellData)
        : TCustomRowCol(AOwner, AIndex, ACommonCellData, false) {}
    double Width() const { return FSize; }
    void SetWidth(double Value) { SetSize(Value); }
    int WidthPx() const { return FSizePx; }
    void SetWidthPx(int Value) { SetSizePx(Value); }
    double VisibleWidth() const { return FHidden ? 0 : FSize; }
    int VisibleWidthPx() const { return FHidden ? 0 : FSizePx; }
};

// The row or column records of a sheet, found by index.
class TCustomRowCols : public TCustomXLSItems {
public:
    TCustomRowCols(TSheet* AOwner, bool ARows);

    bool IsRows() const { return FRows; }
    int LastIndex() const { return FRows ? XLSMaxRow : XLSMaxColumn; }
    uint32_t GetItemKey(const TCustomXLSItem* Item) const override;
    bool ItemExists(int AIndex) const { return FindRecord(AIndex) != nullptr; }
    TCustomRowCol* RecordByIndex(int Index) const {
        return static_cast<TCustomRowCol*>(GetItemByIndex(Index));
    }

    // Resets the stored records of the span and deletes its cells.
    void ClearItems(int AFrom, int ATo);
    // Copies or moves records From..To so that From lands on Dest, with their cells and what refers to
    // them (TSheet::ShiftCells).
    void MoveOrCopyItems(int AFrom, int ATo, int ADest, bool Move);
    void InsertItems(int AAfter, int ACount) {
        MoveOrCopyItems(AAfter + 1, LastIndex(), AAfter + ACount + 1, true);
    }
    void DeleteItems(int AFrom, int ATo);

protected:
    TCustomRowCol* FindRecord(int AIndex) const;
    TCustomRowCol* GetRecord(int AIndex);

private:
    TCellShift Shift(int AFrom, int ATo, int ADest) const;
    void MoveOrCopyRecordsAndCells(int AFrom, int ATo, int ADest, bool Move);

    bool FRows;
};

class TRows : public TCustomRowCols {
public:
    explicit TRows(TSheet* AOwner) : TCustomRowCols(AOwner, true) {}
    // The stored row or a temporary one (the previous temporary row is destroyed).
    TRow* GetRow(int AIndex) { return static_cast<TRow*>(GetRecord(AIndex)); }
    TRow* FindItem(int AIndex) const { return static_cast<TRow*>(FindRecord(AIndex)); }
    TRow* Items(int Index) const { return static_cast<TRow*>(GetItemByIndex(Index)); }

    void InsertRows(int ARowAfter, int RowCountToInsert) { InsertItems(ARowAfter, RowCountToInsert); }
    void DeleteRows(int ATopRow, int ABottomRow) { DeleteItems(ATopRow, ABottomRow); }
    void CopyRows(int ATopRow, int ABottomRow, int ADestTopRow) {
        MoveOrCopyItems(ATopRow, ABottomRow, ADestTopRow, false);
    }
    void MoveRows(int ATopRow, int ABottomRow, int ADestTopRow) {
        MoveOrCopyItems(ATopRow, ABottomRow, ADestTopRow, true);
    }
    void ClearRows(int ATopRow, int ABottomRow) { ClearItems(ATopRow, ABottomRow); }
};

class TColumns : public TCustomRowCols {
public:
    explicit TColumns(TSheet* AOwner) : TCustomRowCols(AOwner, false) {}
    TColumn* GetColumn(int AIndex) { return static_cast<TColumn*>(GetRecord(AIndex)); }
    TColumn* FindItem(int AIndex) const { return static_cast<TColumn*>(FindRecord(AIndex)); }
    TColumn* Items(int Index) const { return static_cast<TColumn*>(GetItemByIndex(Index)); }

    void InsertColumns(int AColumnAfter, int ColumnCountToInsert) {
        InsertItems(AColumnAfter, ColumnCountToInsert);
    }
    void DeleteColumns(int ALeftColumn, int ARightColumn) { DeleteItems(ALeftColumn, ARightColumn); }
    void CopyColumns(int ALeftColumn, int ARightColumn, int ADestLeftColumn) {
        MoveOrCopyItems(ALeftColumn, ARightColumn, ADestLeftColumn, false);
    }
    void MoveColumns(int ALeftColumn, int ARightColumn, int ADestLeftColumn) {
        MoveOrCopyItems(ALeftColumn, ARightColumn, ADestLeftColumn, true);
    }
    void ClearColumns(int ALeftColumn, int ARightColumn) { ClearItems(ALeftColumn, ARightColumn); }

    // Widens the columns L..R to the widest text of their cells in rows Top..Bottom, at most AMaxWidthPx.
    void AutoFit(int ALeftColumn, int ARightColumn, int ATopRow, int ABottomRow, int AMaxWidthPx);
    void AutoFit(int ALeftColumn, int ARightColumn, int AMaxWidthPx) {
        AutoFit(ALeftColumn, ARightColumn, 0, XLSMaxRow, AMaxWidthPx);
    }
    void AutoFit(int ALeftColumn, int ARightColumn) {
        AutoFit(ALeftColumn, ARightColumn, 0, XLSMaxRow, 10000);
    }
    void AutoFit() { AutoFit(0, XLSMaxColumn, 0, XLSMaxRow, 10000); }
};

// The pixels a cell's displayed text needs, with its run fonts and rotation; 0 for no text, else at
// least 12.
int CellTextWidthPx(const TCell& Cell);
