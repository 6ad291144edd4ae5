/*
 * Implements format editing for cells, rows and columns, plus the keyed list in which a collection
 * keeps its stored items. Formats are copy-on-write. A setter loads the item's entry of the shared
 * XF or font table into a buffer and edits it there. Saving the buffer yields the index the item
 * then holds. A field change is remembered under a key built from the old index, the field and the
 * value, so repeating the same edit on the same old index only looks up the result. A real change
 * calls StoreItem, which reaches the owner's ItemChanged and appends the item to the list, and
 * most setters then pass the value on through PropagateFormat.
 */
#include "workbook/model/xls_items.h"

#include "workbook/model/xls_cells.h"
#include "workbook/style/number_format.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// xlBorderAll expands to the four single edges and any other edge stands for itself, so the border
// setters write one edge or all of them with the same loop.
std::vector<TCellBorderIndex> Edges(TCellBorderIndex Edge) {
    if (Edge == xlBorderAll)
        return {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom};
    return {Edge};
}

// Measures the member's byte offset on a value-initialized static probe, so S must be
// default-constructible; the offset tells fields of one struct apart inside a change key.
template <typename S, typename T> uint32_t FieldOffset(T S::*Field) {
    static const S probe{};
    return uint32_t(reinterpret_cast<const char*>(&(probe.*Field)) - reinterpret_cast<const char*>(&probe));
}

// A key for the format table's memory of changes; 0 when the old index is too large to be one.
template <typename S, typename T> uint64_t ChangeKey(int OldIndex, T S::*Field, T Value) {
    // The font flag keeps an XF field and a font field at the same offset from sharing a key.
    constexpr bool font = std::is_same_v<S, TFontData>;
    const uint32_t offset = FieldOffset(Field);
    // The old index must fit the 22 bits from bit 41 to bit 62, and the offset must fit the 8 bits
    // from bit 32 to bit 39.
    if (OldIndex < 0 || OldIndex >= (1 << 22) || offset > 0xFF)
        return 0;
    // Bit 63 is always set, so no real key is 0. Example: OldIndex 5, XF field at offset 3, value
    // 1 gives (1<<63)|(5<<41)|(3<<32)|1.
    return uint64_t(1) << 63 | uint64_t(OldIndex) << 41 | uint64_t(font) << 40 | uint64_t(offset) << 32 |
           uint32_t(Value);
}

} // namespace

void RaiseListIndexError(int Index, const QString& Suffix) {
    // Builds "List index (N) out of bounds" followed by Suffix; declared noreturn.
    throw ERangeError(QStringLiteral("List index (") + QString::number(Index) +
                      QStringLiteral(") out of bounds") + Suffix);
}

// ---- TXLSFormatted

template <typename TItem> TXFData TXLSFormatted<TItem>::XF() const {
    const TVirtualXFTable& table = *Common().XFTable;
    const int index = Self().XFTableIndex();
    // An index the table does not hold reads as a default TXFData, so getters never fail on it.
    return index >= 0 && index < table.Count() ? table.XF(index) : TXFData();
}

template <typename TItem> TFontData TXLSFormatted<TItem>::Font() const {
    const TVirtualFontTable& table = *Common().FontTable;
    const int index = XF().FontIndex;
    // A font index past the table's end reads as the default font data.
    return index < table.Count() ? table.Font(index) : DefaultFontData();
}

template <typename TItem> bool TXLSFormatted<TItem>::ChangeXF(const std::function<bool(TXFData&)>& Change) {
    TVirtualXFTable& table = *Common().XFTable;
    // Change edits the loaded buffer. When it reports no change, nothing is saved and the item
    // keeps its index.
    if (!Change(table.LoadXFToBuffer(Self().XFTableIndex())))
        return false;
    // The raw setter does not call StoreItem; each caller decides whether to store.
    Self().SetRawXFTableIndex(table.SaveChangedBuffer());
    return true;
}

template <typename TItem> bool TXLSFormatted<TItem>::RecallChange(uint64_t Key, bool& Changed) {
    int index = 0;
    // Key 0 means the change cannot be remembered, either because ChangeKey refused it or because
    // the old index lies past the table.
    if (Key == 0 || !Common().XFTable->RecallChange(Key, index))
        return false;
    // The remembered index may equal the current one, as when the field already held the value, so
    // Changed is false then.
    Changed = index != Self().XFTableIndex();
    Self().SetRawXFTableIndex(index);
    return true;
}

template <typename TItem>
template <typename T>
bool TXLSFormatted<TItem>::SetXFField(T TXFData::*Field, T Value) {
    TVirtualXFTable& table = *Common().XFTable;
    const int before = Self().XFTableIndex();
    // Only an index below the table's count gets a key. Past the end, the format loaded is not a
    // table entry and its result must not be reused.
    const uint64_t key = before < table.Count() ? ChangeKey(before, Field, Value) : 0;
    bool changed = false;
    if (RecallChange(key, changed))
        return changed;
    // Gets here only when nothing is remembered for this key.
    changed = ChangeXF([&](TXFData& data) {
        if (data.*Field == Value)
            return false;
        data.*Field = Value;
        return true;
    });
    // The result is remembered even when nothing changed. A repeat of the same request from the
    // same old index is then answered by RecallChange.
    if (key != 0)
        table.RememberChange(key, Self().XFTableIndex());
    return changed;
}

template <typename TItem>
bool TXLSFormatted<TItem>::ChangeFont(const std::function<bool(TFontData&)>& Change) {
    TVirtualFontTable& fonts = *Common().FontTable;
    // The font to edit is the one named by the item's current format, read from the loaded XF
    // buffer.
    const int fontIndex = Common().XFTable->LoadXFToBuffer(Self().XFTableIndex()).FontIndex;
    // When the font is unchanged, the XF is left alone and the item is not stored.
    if (!Change(fonts.LoadFontToBuffer(fontIndex)))
        return false;
    // The new font index goes in through SetXFField, so this step is also remembered under a key
    // of the old XF index and the new font index; the index is narrowed to 16 bits.
    SetXFField(&TXFData::FontIndex, uint16_t(fonts.SaveChangedBuffer()));
    // Stores after every real font change, even when the format index came back unchanged.
    Self().StoreItem();
    return true;
}

template <typename TItem>
template <typename T>
void TXLSFormatted<TItem>::SetFontField(T TFontData::*Field, T Value) {
    TVirtualXFTable& table = *Common().XFTable;
    const int before = Self().XFTableIndex();
    // Remembered only when the old format and its font are entries of their tables. Entries never
    // change, so a change remembered under this key was made under those conditions: the recall is
    // tried first, the check only before a change is remembered.
    uint64_t key = before < table.Count() ? ChangeKey(before, Field, Value) : 0;
    bool changed = false;
    // A recalled result stores the item only when its index moved, which matches what ChangeFont
    // would have done.
    if (RecallChange(key, changed)) {
        if (changed)
            Self().StoreItem();
        return;
    }
    if (key != 0 && table.XF(before).FontIndex >= Common().FontTable->Count())
        key = 0;
    // ChangeFont stores the item itself when the font really changed.
    ChangeFont([&](TFontData& font) {
        if (font.*Field == Value)
            return false;
        font.*Field = Value;
        return true;
    });
    // Records the index reached, unchanged or not, under the old index's key.
    if (key != 0)
        table.RememberChange(key, Self().XFTableIndex());
}

template <typename TItem> void TXLSFormatted<TItem>::SetXFTableIndex(int Value) {
    // Setting the same index does not store the item.
    if (Value == Self().XFTableIndex())
        return;
    Self().SetRawXFTableIndex(Value);
    Self().StoreItem();
}

template <typename TItem> void TXLSFormatted<TItem>::SetFormatStringIndex(int Value) {
    // Checks the value before any edit, so an out-of-range value throws ERangeError and leaves the
    // format as it was.
    if (Value < 0 || Value >= Common().FormatStringsTable->Count())
        RaiseListIndexError(Value);
    if (SetXFField(&TXFData::FormatIndex, uint16_t(Value)))
        Self().StoreItem();
    // Passed on even when nothing changed here, so a row or column also resets cells that hold
    // their own format.
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFormatStringIndex(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFillPattern(TXLPattern Value) {
    // An item is stored only by a real change to a value other than the one excluded in the test.
    // Setting xlPatternNone therefore does not, on its own, add an unstored item to its
    // collection. The setters below follow the same rule.
    if (SetXFField(&TXFData::FillPattern, Value) && Value != xlPatternNone)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFillPattern(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFillPatternFGColorIndex(TXLColorIndex Value) {
    if (SetXFField(&TXFData::FgColor, Value) && Value != 57)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFillPatternFGColorIndex(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFillPatternBGColorIndex(TXLColorIndex Value) {
    if (SetXFField(&TXFData::BgColor, Value) && Value != 58)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFillPatternBGColorIndex(Value); });
}

template <typename TItem> TColor TXLSFormatted<TItem>::FillPatternFGColorRGB() const {
    return Common().Palette->XLSColorIndexToColorRGB(FillPatternFGColorIndex());
}

template <typename TItem> void TXLSFormatted<TItem>::SetFillPatternFGColorRGB(TColor Value) {
    SetFillPatternFGColorIndex(Common().Palette->ColorToXLSColorIndex(Value));
}

template <typename TItem> TColor TXLSFormatted<TItem>::FillPatternBGColorRGB() const {
    return Common().Palette->XLSColorIndexToColorRGB(FillPatternBGColorIndex());
}

template <typename TItem> void TXLSFormatted<TItem>::SetFillPatternBGColorRGB(TColor Value) {
    SetFillPatternBGColorIndex(Common().Palette->ColorToXLSColorIndex(Value));
}

template <typename TItem> void TXLSFormatted<TItem>::SetHAlign(TCellHAlignment Value) {
    if (SetXFField(&TXFData::HAlign, Value) && Value != xlHAlignGeneral)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetHAlign(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetVAlign(TCellVAlignment Value) {
    if (SetXFField(&TXFData::VAlign, Value) && Value != xlVAlignTop)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetVAlign(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetWrap(bool Value) {
    if (SetXFField(&TXFData::Wrap, Value) && Value)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetWrap(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetMerged(bool Value) {
    // Unlike most setters, merge and lock are not passed on to cells.
    if (SetXFField(&TXFData::Merge, Value) && Value)
        Self().StoreItem();
}

template <typename TItem> void TXLSFormatted<TItem>::SetLocked(bool Value) {
    // Only clearing Locked stores the item.
    if (SetXFField(&TXFData::Locked, Value) && !Value)
        Self().StoreItem();
}

template <typename TItem> void TXLSFormatted<TItem>::SetRotation(int Value) {
    // The field keeps the low 8 bits while the store test uses the int. For example, 256 is
    // written as 0 but still counts as nonzero.
    if (SetXFField(&TXFData::Rotation, uint8_t(Value)) && Value != 0)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetRotation(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetIndent(int Value) {
    // Compared as given, kept at most 15: setting 20 twice writes twice.
    const bool changed = ChangeXF([Value](TXFData& data) {
        if (data.Indent == Value)
            return false;
        // Out-of-range values are clamped: -3 is written as 0 and 20 as 15.
        data.Indent = uint8_t(std::clamp(Value, 0, 15));
        return true;
    });
    if (changed && Value != 0)
        Self().StoreItem();
    Self().PropagateFormat([Value](TCell& cell) { cell.SetIndent(Value); });
}

template <typename TItem> TXLColorIndex TXLSFormatted<TItem>::BorderColorIndex(TCellBorderIndex Edge) const {
    TXFData data = XF();
    const TXLColorIndex* color = XFBorderColor(data, Edge);
    // An edge for which XFBorderColor returns null reads as 58.
    return color ? *color : 58;
}

template <typename TItem>
void TXLSFormatted<TItem>::SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value) {
    ChangeXF([Edge, Value](TXFData& data) {
        for (TCellBorderIndex e : Edges(Edge))
            *XFBorderColor(data, e) = Value;
        // Always reports a change, so a format is saved even when the colours already matched.
        return true;
    });
    // Stored on every call, without checking for a real change.
    Self().StoreItem();
    Self().PropagateFormat([Edge, Value](TCell& cell) { cell.SetBorderColorIndex(Edge, Value); });
}

template <typename TItem> TColor TXLSFormatted<TItem>::BorderColorRGB(TCellBorderIndex Edge) const {
    return Common().Palette->XLSColorIndexToColorRGB(BorderColorIndex(Edge));
}

template <typename TItem> void TXLSFormatted<TItem>::SetBorderColorRGB(TCellBorderIndex Edge, TColor Value) {
    SetBorderColorIndex(Edge, Common().Palette->ColorToXLSColorIndex(Value));
}

template <typename TItem> TXLBorderStyle TXLSFormatted<TItem>::BorderStyle(TCellBorderIndex Edge) const {
    TXFData data = XF();
    const TXLBorderStyle* style = XFBorderStyle(data, Edge);
    return style ? *style : bsNone;
}

template <typename TItem>
void TXLSFormatted<TItem>::SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value) {
    ChangeXF([Edge, Value](TXFData& data) {
        for (TCellBorderIndex e : Edges(Edge))
            *XFBorderStyle(data, e) = Value;
        return true;
    });
    Self().StoreItem();
    Self().PropagateFormat([Edge, Value](TCell& cell) { cell.SetBorderStyle(Edge, Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontBold(bool Value) {
    // SetFontField stores the item when needed; only the cells are left to this setter.
    SetFontField(&TFontData::Bold, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontBold(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontItalic(bool Value) {
    SetFontField(&TFontData::Italic, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontItalic(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontUnderline(bool Value) {
    SetFontField(&TFontData::Underline, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontUnderline(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontStrikeOut(bool Value) {
    SetFontField(&TFontData::StrikeOut, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontStrikeOut(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontUnderlineStyle(TXLFontUnderlineStyle Value) {
    SetFontField(&TFontData::UnderlineStyle, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontUnderlineStyle(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontSSStyle(TXLFontSSStyle Value) {
    SetFontField(&TFontData::SSStyle, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontSSStyle(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontColorIndex(TXLColorIndex Value) {
    SetFontField(&TFontData::ColorIndex, Value);
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontColorIndex(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontHeight(int Value) {
    // Goes straight through ChangeFont, so no change is remembered; the height is narrowed to 16
    // bits.
    ChangeFont([Value](TFontData& font) {
        if (font.Height == Value)
            return false;
        font.Height = uint16_t(Value);
        return true;
    });
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontHeight(Value); });
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontName(const QString& Value) {
    // Value is captured by reference, which holds because ChangeFont runs the lambda before
    // returning.
    ChangeFont([&Value](TFontData& font) {
        if (FontNameOf(font) == Value)
            return false;
        ::SetFontName(font, Value);
        return true;
    });
    Self().PropagateFormat([Value](TCell& cell) { cell.SetFontName(Value); });
}

template <typename TItem> TColor TXLSFormatted<TItem>::FontColorRGB() const {
    return Common().Palette->XLSColorIndexToColorRGB(FontColorIndex());
}

template <typename TItem> void TXLSFormatted<TItem>::SetFontColorRGB(TColor Value) {
    SetFontColorIndex(Common().Palette->ColorToXLSColorIndex(Value));
    // Stores the item on every call, on top of any store made by SetFontField.
    Self().StoreItem();
}

// Explicit instantiations, since the template's methods are defined only in this file.
template class TXLSFormatted<TCustomXLSItem>;
template class TXLSFormatted<TCell>;

// ---- TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner), FCommonCellData(ACommonCellData),
      FXFTableIndex(ACommonCellData->XFTable->DefaultIndex()) {}

void TCustomXLSItem::StoreItem() {
    // An item without an owner cannot be stored, so the call does nothing for it.
    if (FOwner)
        FOwner->ItemChanged(this);
}

// ---- TXLSItemList

template <typename TItem> TItem* TXLSItemList<TItem>::GetItemByIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    // ItemsByIndex serves from the pool's slots or from the list, whichever currently holds the
    // items.
    return ItemsByIndex()[Index];
}

template <typename TItem> int TXLSItemList<TItem>::LaidOutIndex(uint32_t Key) const {
    // Laid-out keys rise with the slot index, so a key above the last one cannot be among them.
    if (Key > FLaidOutMaxKey)
        return -1;
    // Binary search over slots 0 to FLaidOut-1. For keys 10, 20 and 30, searching 20 probes middle
    // 1 and returns 1.
    int low = 0, high = FLaidOut - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const uint32_t key = GetItemKey(FLayout->SlotAt(size_t(middle)));
        if (key == Key)
            return middle;
        if (key < Key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

template <typename TItem> void TXLSItemList<TItem>::MakeList() {
    // Without a pool the list and keys already exist.
    if (!FLayout)
        return;
    // One extra place for the append that usually follows the conversion.
    FList.reserve(size_t(FLaidOut) + 1);
    FIndex.Reserve(FLaidOut + 1);
    for (int i = 0; i < FLaidOut; ++i) {
        TItem* item = FLayout->SlotAt(size_t(i));
        FIndex.Insert(GetItemKey(item), i);
        FList.push_back(item);
    }
    // With FLayout null, Count is the list size and lookups go through FIndex; the conversion is
    // one-way.
    FLaidOut = 0;
    FLayout = nullptr;
    FLaidOutNext = nullptr;
}

template <typename TItem> void TXLSItemList<TItem>::AppendToList(TItem* Item, uint32_t Key) {
    // The list is made first, so the new item's index, Count(), comes right after the former
    // slots.
    MakeList();
    FIndex.Insert(Key, Count());
    FList.push_back(Item);
    Item->SetStored(true);
}

template <typename TItem> void TXLSItemList<TItem>::ItemChanged(TItem* Item) {
    // While storing is held back, a changed item stays unstored.
    if (FPreventStoreItems)
        return;
    // Only an item's first change stores it; later changes leave the list alone.
    if (!Item->Stored())
        AppendStored(Item, GetItemKey(Item));
    // A stored item stops being the temporary one, so SetTmpItem will not dispose it later.
    if (FTmpItem == Item)
        FTmpItem = nullptr;
}

template <typename TItem> void TXLSItemList<TItem>::ReserveItems(int ACount) {
    // While the pool's slots stand in for the list, reserving list space would go unused.
    if (FLayout && FList.empty())
        return; // the pool's slots may do
    FList.reserve(size_t(ACount));
    FIndex.Reserve(ACount);
}

template <typename TItem> TItem* TXLSItemList<TItem>::SetTmpItem(TItem* Item) {
    // Passing the current temporary item again keeps it, and passing null disposes it.
    if (FTmpItem && FTmpItem != Item)
        DisposeItem(FTmpItem);
    FTmpItem = Item;
    return Item;
}

template <typename TItem> void TXLSItemList<TItem>::DeleteItem(TItem* Item) {
    // An item that was never stored is neither removed nor disposed.
    if (!Item->Stored())
        return;
    // Slots cannot lose an item from the middle, so the list is made first.
    MakeList();
    const uint32_t key = GetItemKey(Item);
    const int index = FIndex.Find(key);
    if (index >= 0) {
        FIndex.Erase(key);
        FList.erase(size_t(index));
        // After the erase, later items sit one place lower; CloseGap is given the removed
        // position.
        FIndex.CloseGap(index);
    }
    // The item is disposed even if its key was not found in the index.
    DisposeItem(Item);
}

template <typename TItem>
void TXLSItemList<TItem>::RemoveAndRekey(const std::function<bool(TItem*)>& Remove) {
    MakeList();
    // Every item is judged before the list changes: Remove may look at it.
    std::vector<bool> remove(FList.size());
    std::vector<TItem*> doomed;
    for (size_t i = 0; i < FList.size(); ++i)
        if (Remove(FList[i])) {
            remove[i] = true;
            doomed.push_back(FList[i]);
        }
    // Compacts in place, keeping the survivors in their order.
    size_t kept = 0;
    for (size_t i = 0; i < FList.size(); ++i)
        if (!remove[i])
            FList[kept++] = FList[i];
    FList.truncate(kept);
    // Rebuilt from scratch, because positions moved and keys may have changed.
    FIndex.Clear();
    for (size_t i = 0; i < FList.size(); ++i)
        FIndex.Insert(GetItemKey(FList[i]), int(i));
    // Disposed only once the list and index no longer refer to them.
    for (TItem* item : doomed)
        DisposeItem(item);
}

template <typename TItem> void TXLSItemList<TItem>::DestroyAllItems() {
    // Taken before the reset, while the accessor still points at the pool's slots or the list.
    const TItems items = ItemsByIndex();
    for (int i = 0, count = Count(); i < count; ++i)
        DisposeItem(items[i]);
    FLaidOut = 0;
    FLayout = nullptr;
    FLaidOutNext = nullptr;
    FList.clear();
    FIndex.Clear();
    // The temporary item is disposed as well, through SetTmpItem.
    ClearTmpItem();
}

// Instantiated for the row and column items and for cells.
template class TXLSItemList<TCustomXLSItem>;
template class TXLSItemList<TCell>;
