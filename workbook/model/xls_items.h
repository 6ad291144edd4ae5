#pragma once

#include "platform/exception.h"
#include "workbook/core/hash_table.h"
#include "workbook/core/xls_base.h"
#include "workbook/style/xls_font_table.h"
#include "workbook/style/xls_format.h"
#include "workbook/style/xls_xf_table.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

class TFormatStrings;
class TSheet;
class TCustomXLSItems;

// A list index outside the list.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// What every item of a workbook shares; owned by the workbook.
struct TCommonWorkbookCellData {
    TVirtualFontTable* FontTable = nullptr;
    TVirtualXFTable* XFTable = nullptr;
    TFormatStrings* FormatStringsTable = nullptr;
    TXLPalette* Palette = nullptr;
    TXLSProcessingState ProcessingState = psNothing;
};

// Base of cells, rows and columns: an index into the workbook's cell-format table, changed
// copy-on-write. An item joins its collection's stored list on its first real change.
class TCustomXLSItem {
public:
    TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData);
    TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData, int AXFTableIndex)
        : FOwner(AOwner), FCommonCellData(ACommonCellData), FXFTableIndex(AXFTableIndex) {}
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem&) = delete;
    TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

    bool Stored() const { return FStored; }
    TCustomXLSItems* Owner() const { return FOwner; }

    int XFTableIndex() const { return FXFTableIndex; }
    void SetXFTableIndex(int Value);
    int FormatIndex() const { return FXFTableIndex; }
    void SetFormatIndex(int Value) { SetXFTableIndex(Value); }
    int FontTableIndex() const { return XF().FontIndex; }

    int FormatStringIndex() const { return XF().FormatIndex; }
    void SetFormatStringIndex(int Value);
    TXLPattern FillPattern() const { return XF().FillPattern; }
    void SetFillPattern(TXLPattern Value);
    TXLColorIndex FillPatternFGColorIndex() const { return XF().FgColor; }
    void SetFillPatternFGColorIndex(TXLColorIndex Value);
    TXLColorIndex FillPatternBGColorIndex() const { return XF().BgColor; }
    void SetFillPatternBGColorIndex(TXLColorIndex Value);
    TColor FillPatternFGColorRGB() const;
    void SetFillPatternFGColorRGB(TColor Value);
    TColor FillPatternBGColorRGB() const;
    void SetFillPatternBGColorRGB(TColor Value);
    TCellHAlignment HAlign() const { return XF().HAlign; }
    void SetHAlign(TCellHAlignment Value);
    TCellVAlignment VAlign() const { return XF().VAlign; }
    void SetVAlign(TCellVAlignment Value);
    bool Wrap() const { return XF().Wrap; }
    void SetWrap(bool Value);
    bool Merged() const { return XF().Merge; }
    void SetMerged(bool Value);
    bool Locked() const { return XF().Locked; }
    void SetLocked(bool Value);
    int Rotation() const { return XF().Rotation; }
    void SetRotation(int Value);
    int Indent() const { return XF().Indent; }
    void SetIndent(int Value);
    TXLColorIndex BorderColorIndex(TCellBorderIndex Edge) const;
    void SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value);
    TColor BorderColorRGB(TCellBorderIndex Edge) const;
    void SetBorderColorRGB(TCellBorderIndex Edge, TColor Value);
    TXLBorderStyle BorderStyle(TCellBorderIndex Edge) const;
    void SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value);

    bool FontBold() const { return Font().Bold; }
    void SetFontBold(bool Value);
    bool FontItalic() const { return Font().Italic; }
    void SetFontItalic(bool Value);
    bool FontUnderline() const { return Font().Underline; }
    void SetFontUnderline(bool Value);
    bool FontStrikeOut() const { return Font().StrikeOut; }
    void SetFontStrikeOut(bool Value);
    TXLFontUnderlineStyle FontUnderlineStyle() const { return Font().UnderlineStyle; }
    void SetFontUnderlineStyle(TXLFontUnderlineStyle Value);
    TXLFontSSStyle FontSSStyle() const { return Font().SSStyle; }
    void SetFontSSStyle(TXLFontSSStyle Value);
    QString FontName() const { return FontNameOf(Font()); }
    void SetFontName(const QString& Value);
    TXLColorIndex FontColorIndex() const { return Font().ColorIndex; }
    void SetFontColorIndex(TXLColorIndex Value);
    TColor FontColorRGB() const;
    void SetFontColorRGB(TColor Value);
    int FontHeight() const { return Font().Height; }
    void SetFontHeight(int Value);

    TXFData XF() const;
    TFontData Font() const;

protected:
    friend class TCustomXLSItems;
    // Rows and columns pass every format change on to the cells they hold.
    virtual void PropagateFormat(const std::function<void(TCustomXLSItem&)>& Apply) {}
    void StoreItem();
    // Loads the format, lets Change edit it and saves it; false when Change reports no change.
    bool ChangeXF(const std::function<bool(TXFData&)>& Change);
    bool ChangeFont(const std::function<bool(TFontData&)>& Change);
    // Takes a remembered result of a field change; Changed tells whether the index moved.
    bool RecallChange(uint64_t Key, bool& Changed);
    template <typename T> bool SetXFField(T TXFData::*Field, T Value);
    template <typename T> void SetFontField(T TFontData::*Field, T Value, void (TCustomXLSItem::*Setter)(T));

    TCustomXLSItems* FOwner;
    TCommonWorkbookCellData* FCommonCellData;
    int FXFTableIndex;
    bool FStored = false;
};

// Base of the cells, rows and columns of a sheet: the stored items by key, and at most one temporary
// item that a lookup of a missing item made.
class TCustomXLSItems {
public:
    TCustomXLSItems(TSheet* AOwner, TCommonWorkbookCellData* ACommonCellData);
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems&) = delete;
    TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

    TSheet* Sheet() const { return FOwner; }
    TCommonWorkbookCellData* CommonData() const { return FCommonWorkbookCellData; }
    int Count() const { return int(FList.size()); }
    TCustomXLSItem* GetItemByIndex(int Index) const;
    virtual void ItemChanged(TCustomXLSItem* Item);
    // The item's place in the collection, unique among its stored items.
    virtual uint32_t GetItemKey(const TCustomXLSItem* Item) const = 0;
    int IndexOfItem(const TCustomXLSItem* Item) const;
    bool PreventStoreItems() const { return FPreventStoreItems; }
    void SetPreventStoreItems(bool Value) { FPreventStoreItems = Value; }

protected:
    TCustomXLSItem* ItemByKey(uint32_t Key) const {
        const int index = FIndex.Find(Key);
        return index >= 0 ? FList[size_t(index)] : nullptr;
    }
    // Makes Item (owned from now on) the temporary item, destroying the previous one.
    TCustomXLSItem* SetTmpItem(TCustomXLSItem* Item);
    void ClearTmpItem() { SetTmpItem(nullptr); }
    // Adds Item to the stored items under Key, which no stored item has.
    void AppendStored(TCustomXLSItem* Item, uint32_t Key) {
        // A second item with a stored key replaces nothing: lookups keep finding the first.
        FIndex.Insert(Key, Count());
        FList.push_back(Item);
        Item->FStored = true;
    }
    void ReserveItems(int ACount);
    void DeleteItem(TCustomXLSItem* Item);
    // Destroys every stored item for which Remove holds and rebuilds the keys of the rest (their keys may
    // have changed), keeping the list order.
    void RemoveAndRekey(const std::function<bool(TCustomXLSItem*)>& Remove);
    void DestroyAllItems();
    // Items are destroyed through their collection, which may keep them in a pool. A collection that
    // overrides this destroys its items in its own destructor.
    virtual void DisposeItem(TCustomXLSItem* Item) { delete Item; }

    TSheet* FOwner;
    TCustomXLSItem* FTmpItem = nullptr;
    bool FPreventStoreItems = false;
    TCommonWorkbookCellData* FCommonWorkbookCellData;

private:
    // The stored items in the order they were stored, and their indexes by key.
    std::vector<TCustomXLSItem*> FList;
    TIndexMap FIndex;
};

// The message of an index outside a list, as the collections word it.
[[noreturn]] void RaiseListIndexError(int Index, const QString& Suffix = QString());
