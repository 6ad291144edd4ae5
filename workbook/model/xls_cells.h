#pragma once

#include "workbook/core/item_pool.h"
#include "workbook/model/xls_hyperlink.h"
#include "workbook/model/xls_items.h"

#include <QVariant>
#include <memory>

class TCells;

// A cell's optional texts as tagged values: F formula, H hyperlink (raw UTF-16), L hyperlink type, R run
// format. Most cells have none, so the bytes live behind a pointer that stays empty until a text is set:
// a sheet of a million cells is that much smaller.
class TTaggedTexts {
public:
    TTaggedTexts() = default;
    TTaggedTexts(const TTaggedTexts& Other) : FBytes(Copy(Other)) {}
    TTaggedTexts& operator=(const TTaggedTexts& Other) {
        if (this != &Other)
            FBytes = Copy(Other);
        return *this;
    }
    TTaggedTexts(TTaggedTexts&&) noexcept = default;
    TTaggedTexts& operator=(TTaggedTexts&&) noexcept = default;

    bool IsEmpty() const { return !FBytes; }
    QByteArray Get(const QByteArray& Tag) const;
    void Set(const QByteArray& Tag, const QByteArray& Value);

private:
    static std::unique_ptr<QByteArray> Copy(const TTaggedTexts& Other) {
        return Other.FBytes ? std::make_unique<QByteArray>(*Other.FBytes) : nullptr;
    }
    std::unique_ptr<QByteArray> FBytes; // never empty when set
};

struct TCellData {
    QVariant Value;
    TTaggedTexts StringData;
    uint16_t Row = 0;
    uint16_t Col = 0;
};

// One cell: a value, optional texts and a format. A cell that a lookup made stays temporary until it
// gets a value or a format.
class TCell final : public TCustomXLSItem {
public:
    TCell(TCells* AOwner, int ARow, int ACol, TCommonWorkbookCellData* ACommonCellData);
    // A cell as a file holds it: value and format taken as they are.
    TCell(TCells* AOwner, int ARow, int ACol, TCommonWorkbookCellData* ACommonCellData, QVariant&& AValue,
          int AXFTableIndex);

    int Row() const { return FData.Row; }
    int Col() const { return FData.Col; }
    const TCellData& Data() const { return FData; }

    // A stored cell is removed and destroyed (the caller's pointer is dead afterwards).
    void Clear();

    const QVariant& Value() const { return FData.Value; }
    void SetValue(const QVariant& V);
    void SetValue(QVariant&& V);
    QString Formula() const;
    void SetFormula(const QString& Value);
    QString Hyperlink() const;
    void SetHyperlink(const QString& Value);
    TCellHyperlinkType HyperlinkType() const;
    void SetHyperlinkType(TCellHyperlinkType Value);
    QString RichFormat() const;
    void SetRichFormat(const QString& Value);
    QString ValueAsString() const;

    // Value, texts and format of Source; stored when Source is.
    void AssignCellData(const TCell& Source);

private:
    friend class TCells;
    void InheritRowColumnFormat();
    void SetTaggedText(const QByteArray& Tag, const QString& Value);

    TCellData FData;
};

// The cells of a sheet, found by (row, column).
class TCells : public TCustomXLSItems {
public:
    explicit TCells(TSheet* AOwner);
    ~TCells() override;

    uint32_t GetItemKey(const TCustomXLSItem* Item) const override;
    // The stored cell or a temporary one, which lives until the next lookup of a missing cell.
    TCell* GetCell(int ARow, int ACol);
    // Stores a cell with a value and format as a file holds them, taken as they are, without checks and
    // without a format from its row or column; a cell stored there already takes them over. A negative
    // AXFTableIndex keeps the cell's format.
    TCell* LoadCell(int ARow, int ACol, QVariant&& AValue, int AXFTableIndex);
    // Room for ACount cells without growing.
    void Reserve(int ACount) { ReserveItems(ACount); }
    TCell* FindCell(int ARow, int ACol) const;
    TCell* CellByIndex(int Index) const { return static_cast<TCell*>(GetItemByIndex(Index)); }
    void DeleteCell(TCell* Cell) { DeleteItem(Cell); }

    void ClearCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn);
    void MoveCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                        int ADestLeftColumn);
    void CopyCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                        int ADestLeftColumn);
    // The routine behind both; rows and columns call it with ShiftMerged off when moving.
    void MoveOrCopyCells(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                         int ADestLeftColumn, bool Move, bool ShiftMerged);

protected:
    void DisposeItem(TCustomXLSItem* Item) override { FPool.Destroy(static_cast<TCell*>(Item)); }

private:
    TItemPool<TCell> FPool;
};

// The key of a cell position among a sheet's cells.
inline uint32_t CellKey(int Row, int Col) {
    return uint32_t(Row & 0xFFFF) << 16 | uint32_t(Col & 0xFFFF);
}
