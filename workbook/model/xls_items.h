#pragma once

#include "platform/exception.h"
#include "workbook/core/grow_array.h"
#include "workbook/core/hash_table.h"
#include "workbook/core/item_pool.h"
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
class TCell;
class TStringPool;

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
    TStringPool* Strings = nullptr; // the texts of the cells
    TXLSProcessingState ProcessingState = psNothing;
};

// The format of a cell, row or column: an index into the workbook's cell-format table, changed
// copy-on-write. TItem gives the index and the workbook's tables (XFTableIndex, SetRawXFTableIndex,
// CommonData), stores itself on a real change (StoreItem) and passes format changes on to the cells
// it holds (PropagateFormat, which a cell ignores).
template <typename TItem> class TXLSFormatted {
public:
    void SetXFTableIndex(int Value);
    int FormatIndex() const { return Self().XFTableIndex(); }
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
    TXLSFormatted() = default;
    ~TXLSFormatted() = default;

private:
    TItem& Self() { return static_cast<TItem&>(*this); }
    const TItem& Self() const { return static_cast<const TItem&>(*this); }
    TCommonWorkbookCellData& Common() const { return *Self().CommonData(); }
    // Loads the format, lets Change edit it and saves it; false when Change reports no change.
    bool ChangeXF(const std::function<bool(TXFData&)>& Change);
    bool ChangeFont(const std::function<bool(TFontData&)>& Change);
    // Takes a remembered result of a field change; Changed tells whether the index moved.
    bool RecallChange(uint64_t Key, bool& Changed);
    template <typename T> bool SetXFField(T TXFData::*Field, T Value);
    template <typename T> void SetFontField(T TFontData::*Field, T Value);
};

// A row or column record's base: the format and the collection that stores it.
class TCustomXLSItems;

class TCustomXLSItem : public TXLSFormatted<TCustomXLSItem> {
public:
    TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData);
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem&) = delete;
    TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

    bool Stored() const { return FStored; }
    TCustomXLSItems* Owner() const { return FOwner; }
    TCommonWorkbookCellData* CommonData() const { return FCommonCellData; }
    int XFTableIndex() const { return FXFTableIndex; }

protected:
    friend class TXLSFormatted<TCustomXLSItem>;
    template <typename> friend class TXLSItemList;
    void SetRawXFTableIndex(int Value) { FXFTableIndex = Value; }
    void SetStored(bool Value) { FStored = Value; }
    void StoreItem();
    // Rows and columns pass every format change on to the cells they hold.
    virtual void PropagateFormat(const std::function<void(TCell&)>& Apply) {}

    TCustomXLSItems* FOwner;
    TCommonWorkbookCellData* FCommonCellData;
    int FXFTableIndex;
    bool FStored = false;
};

// The stored items of a collection in the order they were stored, found by a key, and at most one
// temporary item that a lookup of a missing item made. The collection owns them all.
// Items made by a pool (cells) are kept without a list or keys while every stored item is the pool's
// next slot and comes after the others in key order, as when a sheet is read or filled row by row: the
// pool's slots are then the list, in key order, and a lookup searches them. The first item stored
// otherwise, or removed, makes the list and keys from them, and the collection keeps those from then on.
template <typename TItem> class TXLSItemList {
public:
    TXLSItemList() = default;
    virtual ~TXLSItemList() = default;
    TXLSItemList(const TXLSItemList&) = delete;
    TXLSItemList& operator=(const TXLSItemList&) = delete;

    int Count() const { return FLaidOut + int(FList.size()); }
    // The stored item at Index; ERangeError outside the list.
    TItem* GetItemByIndex(int Index) const;
    // Makes Item a stored member (unless storing is held back).
    void ItemChanged(TItem* Item);
    // The item's place in the collection, unique among its stored items.
    virtual uint32_t GetItemKey(const TItem* Item) const = 0;
    int IndexOfItem(const TItem* Item) const { return IndexOfKey(GetItemKey(Item)); }
    bool PreventStoreItems() const { return FPreventStoreItems; }
    void SetPreventStoreItems(bool Value) { FPreventStoreItems = Value; }

    // The stored items by index, without a check, for those that walk them all; valid until an item is
    // stored or removed.
    class TItems {
    public:
        TItem* operator[](int Index) const { return FList ? FList[Index] : FLayout->SlotAt(size_t(Index)); }

    private:
        friend class TXLSItemList;
        TItems(TItem* const* AList, const TItemPool<TItem>* ALayout) : FList(AList), FLayout(ALayout) {}
        TItem* const* FList;
        const TItemPool<TItem>* FLayout;
    };
    TItems ItemsByIndex() const {
        return FLaidOut > 0 ? TItems(nullptr, FLayout) : TItems(FList.data(), nullptr);
    }
    // Apply on every stored item in order, the quickest way through them all; Apply must not store or
    // remove items.
    template <typename F> void ForEachItem(F&& Apply) const {
        if (FLaidOut > 0)
            FLayout->ForEachSlot(size_t(FLaidOut), Apply);
        else
            for (TItem* item : FList)
                Apply(item);
    }

protected:
    // The pool whose slots may stand in for the list; set before the first item is stored.
    void SetLayout(const TItemPool<TItem>* APool) { FLayout = APool; }
    TItem* ItemByKey(uint32_t Key) const {
        const int index = IndexOfKey(Key);
        return index < 0 ? nullptr : FLaidOut > 0 ? FLayout->SlotAt(size_t(index)) : FList[size_t(index)];
    }
    int IndexOfKey(uint32_t Key) const { return FLaidOut > 0 ? LaidOutIndex(Key) : FIndex.Find(Key); }
    // Makes Item (owned from now on) the temporary item, destroying the previous one.
    TItem* SetTmpItem(TItem* Item);
    void ClearTmpItem() { SetTmpItem(nullptr); }
    // Adds Item to the stored items under Key, which no stored item has.
    void AppendStored(TItem* Item, uint32_t Key) {
        if (FLayout)
            MakeList();
        // A second item with a stored key replaces nothing: lookups keep finding the first.
        FIndex.Insert(Key, Count());
        FList.push_back(Item);
        Item->SetStored(true);
    }
    // Whether an item stored under Key now lands at the end of the sorted run of keys, the common
    // case of a sheet filled or read row by row; AppendInRun then stores it without a look elsewhere.
    bool CanAppendInRun(uint32_t Key) const {
        return FLayout ? FLaidOut == 0 || Key > FLaidOutMaxKey : FIndex.ExtendsRun(Key, Count());
    }
    // Inline for the cells of a sheet read or filled in order: the item is the pool's next slot.
    [[gnu::always_inline]] void AppendInRun(TItem* Item, uint32_t Key) {
        if (FLayout && IsNextLaidOut(Item))
            LayOutNext(Item, Key);
        else
            AppendToList(Item, Key);
    }
    // Whether an item made in Slot would be the next of the laid-out items, and the key the next one must
    // pass (-1 when there are none yet).
    bool LaysOutNext(const TItem* Slot) const { return FLayout && IsNextLaidOut(Slot); }
    int64_t LaidOutMaxKey() const { return FLaidOut == 0 ? -1 : int64_t(FLaidOutMaxKey); }
    // ACount items made in the slots from the one LaysOutNext told of on, stored under rising keys up to
    // AMaxKey; ANext is the slot after them when it is on the same page.
    void AddLaidOut(int ACount, uint32_t AMaxKey, TItem* ANext) {
        FLaidOut += ACount;
        FLaidOutMaxKey = AMaxKey;
        FLaidOutNext = ANext;
    }
    // Stores an item made in the next slot.
    void LayOutNext(TItem* Item, uint32_t Key) {
        FLaidOutNext = TItemPool<TItem>::SlotAfter(Item, size_t(FLaidOut));
        ++FLaidOut;
        FLaidOutMaxKey = Key;
        Item->SetStored(true);
    }
    // The stored items in their order, for those that walk them all: the list, made if the pool's slots
    // stood in for it.
    TItem* const* Items() const {
        if (FLayout)
            const_cast<TXLSItemList*>(this)->MakeList();
        return FList.data();
    }
    void ReserveItems(int ACount);
    void DeleteItem(TItem* Item);
    // Destroys every stored item for which Remove holds and rebuilds the keys of the rest (their keys may
    // have changed), keeping the list order.
    void RemoveAndRekey(const std::function<bool(TItem*)>& Remove);
    // Destroys every item; a collection calls it in its own destructor, while what DisposeItem needs
    // is still there.
    void DestroyAllItems();
    virtual void DisposeItem(TItem* Item) = 0;

    TItem* FTmpItem = nullptr;
    bool FPreventStoreItems = false;

private:
    // The index of the laid-out item with Key, found by binary search over the slots, or -1.
    int LaidOutIndex(uint32_t Key) const;
    // From now on the list and keys: made from the slots that stood in for them.
    void MakeList();
    bool IsNextLaidOut(const TItem* Slot) const {
        return Slot == (FLaidOutNext ? FLaidOutNext : FLayout->SlotAt(size_t(FLaidOut)));
    }
    // AppendInRun for an item that is not the pool's next slot.
    void AppendToList(TItem* Item, uint32_t Key);

    TGrowArray<TItem*> FList;
    TIndexMap FIndex;
    const TItemPool<TItem>* FLayout = nullptr; // while its slots may stand in for the list
    int FLaidOut = 0;                          // the stored items that are the pool's first slots
    uint32_t FLaidOutMaxKey = 0;               // the key of the last of them
    TItem* FLaidOutNext = nullptr;             // the slot after them, when known
};

// Base of the row and column records of a sheet.
class TCustomXLSItems : public TXLSItemList<TCustomXLSItem> {
public:
    TCustomXLSItems(TSheet* AOwner, TCommonWorkbookCellData* ACommonCellData)
        : FOwner(AOwner), FCommonWorkbookCellData(ACommonCellData) {}
    ~TCustomXLSItems() override { DestroyAllItems(); }

    TSheet* Sheet() const { return FOwner; }
    TCommonWorkbookCellData* CommonData() const { return FCommonWorkbookCellData; }

protected:
    void DisposeItem(TCustomXLSItem* Item) override { delete Item; }

    TSheet* FOwner;
    TCommonWorkbookCellData* FCommonWorkbookCellData;
};

// The message of an index outside a list, as the collections word it.
[[noreturn]] void RaiseListIndexError(int Index, const QString& Suffix = QString());
