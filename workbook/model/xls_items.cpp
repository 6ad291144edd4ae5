#include "workbook/model/xls_items.h"

#include "workbook/style/number_format.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

std::vector<TCellBorderIndex> Edges(TCellBorderIndex Edge) {
    if (Edge == xlBorderAll)
        return {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom};
    return {Edge};
}

} // namespace

void RaiseListIndexError(int Index, const QString& Suffix) {
    throw ERangeError(QStringLiteral("List index (") + QString::number(Index) +
                      QStringLiteral(") out of bounds") + Suffix);
}

// ---- TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner), FCommonCellData(ACommonCellData),
      FXFTableIndex(ACommonCellData->XFTable->DefaultIndex()) {}

TXFData TCustomXLSItem::XF() const {
    const TVirtualXFTable& table = *FCommonCellData->XFTable;
    return FXFTableIndex >= 0 && FXFTableIndex < table.Count() ? table.XF(FXFTableIndex) : TXFData();
}

TFontData TCustomXLSItem::Font() const {
    const TVirtualFontTable& table = *FCommonCellData->FontTable;
    const int index = XF().FontIndex;
    return index < table.Count() ? table.Font(index) : DefaultFontData();
}

void TCustomXLSItem::StoreItem() {
    if (FOwner)
        FOwner->ItemChanged(this);
}

bool TCustomXLSItem::ChangeXF(const std::function<bool(TXFData&)>& Change) {
    TVirtualXFTable& table = *FCommonCellData->XFTable;
    if (!Change(table.LoadXFToBuffer(FXFTableIndex)))
        return false;
    FXFTableIndex = table.SaveChangedBuffer();
    return true;
}

template <typename S, typename T> uint32_t FieldOffset(T S::*Field) {
    static const S probe{};
    return uint32_t(reinterpret_cast<const char*>(&(probe.*Field)) - reinterpret_cast<const char*>(&probe));
}

// A key for the format table's memory of changes; 0 when the old index is too large to be one.
template <typename S, typename T> uint64_t ChangeKey(int OldIndex, T S::*Field, T Value) {
    constexpr bool font = std::is_same_v<S, TFontData>;
    const uint32_t offset = FieldOffset(Field);
    if (OldIndex < 0 || OldIndex >= (1 << 22) || offset > 0xFF)
        return 0;
    return uint64_t(1) << 63 | uint64_t(OldIndex) << 41 | uint64_t(font) << 40 | uint64_t(offset) << 32 |
           uint32_t(Value);
}

bool TCustomXLSItem::RecallChange(uint64_t Key, bool& Changed) {
    int index = 0;
    if (Key == 0 || !FCommonCellData->XFTable->RecallChange(Key, index))
        return false;
    Changed = index != FXFTableIndex;
    FXFTableIndex = index;
    return true;
}

template <typename T> bool TCustomXLSItem::SetXFField(T TXFData::*Field, T Value) {
    TVirtualXFTable& table = *FCommonCellData->XFTable;
    const int before = FXFTableIndex;
    const uint64_t key = before < table.Count() ? ChangeKey(before, Field, Value) : 0;
    bool changed = false;
    if (RecallChange(key, changed))
        return changed;
    changed = ChangeXF([&](TXFData& data) {
        if (data.*Field == Value)
            return false;
        data.*Field = Value;
        return true;
    });
    if (key != 0)
        table.RememberChange(key, FXFTableIndex);
    return changed;
}

bool TCustomXLSItem::ChangeFont(const std::function<bool(TFontData&)>& Change) {
    TVirtualFontTable& fonts = *FCommonCellData->FontTable;
    const int fontIndex = FCommonCellData->XFTable->LoadXFToBuffer(FXFTableIndex).FontIndex;
    if (!Change(fonts.LoadFontToBuffer(fontIndex)))
        return false;
    SetXFField(&TXFData::FontIndex, uint16_t(fonts.SaveChangedBuffer()));
    StoreItem();
    return true;
}

template <typename T>
void TCustomXLSItem::SetFontField(T TFontData::*Field, T Value, void (TCustomXLSItem::*Setter)(T)) {
    TVirtualXFTable& table = *FCommonCellData->XFTable;
    const int before = FXFTableIndex;
    // Remembered only when the old format and its font are entries of their tables.
    const uint64_t key =
        before < table.Count() && table.XF(before).FontIndex < FCommonCellData->FontTable->Count()
            ? ChangeKey(before, Field, Value)
            : 0;
    bool changed = false;
    if (RecallChange(key, changed)) {
        if (changed)
            StoreItem();
    } else {
        ChangeFont([&](TFontData& font) {
            if (font.*Field == Value)
                return false;
            font.*Field = Value;
            return true;
        });
        if (key != 0)
            table.RememberChange(key, FXFTableIndex);
    }
    PropagateFormat([Value, Setter](TCustomXLSItem& item) { (item.*Setter)(Value); });
}

void TCustomXLSItem::SetXFTableIndex(int Value) {
    if (Value == FXFTableIndex)
        return;
    FXFTableIndex = Value;
    StoreItem();
}

void TCustomXLSItem::SetFormatStringIndex(int Value) {
    if (Value < 0 || Value >= FCommonCellData->FormatStringsTable->Count())
        RaiseListIndexError(Value);
    if (SetXFField(&TXFData::FormatIndex, uint16_t(Value)))
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFormatStringIndex(Value); });
}

void TCustomXLSItem::SetFillPattern(TXLPattern Value) {
    if (SetXFField(&TXFData::FillPattern, Value) && Value != xlPatternNone)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFillPattern(Value); });
}

void TCustomXLSItem::SetFillPatternFGColorIndex(TXLColorIndex Value) {
    if (SetXFField(&TXFData::FgColor, Value) && Value != 57)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFillPatternFGColorIndex(Value); });
}

void TCustomXLSItem::SetFillPatternBGColorIndex(TXLColorIndex Value) {
    if (SetXFField(&TXFData::BgColor, Value) && Value != 58)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFillPatternBGColorIndex(Value); });
}

TColor TCustomXLSItem::FillPatternFGColorRGB() const {
    return FCommonCellData->Palette->XLSColorIndexToColorRGB(FillPatternFGColorIndex());
}

void TCustomXLSItem::SetFillPatternFGColorRGB(TColor Value) {
    SetFillPatternFGColorIndex(FCommonCellData->Palette->ColorToXLSColorIndex(Value));
}

TColor TCustomXLSItem::FillPatternBGColorRGB() const {
    return FCommonCellData->Palette->XLSColorIndexToColorRGB(FillPatternBGColorIndex());
}

void TCustomXLSItem::SetFillPatternBGColorRGB(TColor Value) {
    SetFillPatternBGColorIndex(FCommonCellData->Palette->ColorToXLSColorIndex(Value));
}

void TCustomXLSItem::SetHAlign(TCellHAlignment Value) {
    if (SetXFField(&TXFData::HAlign, Value) && Value != xlHAlignGeneral)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetHAlign(Value); });
}

void TCustomXLSItem::SetVAlign(TCellVAlignment Value) {
    if (SetXFField(&TXFData::VAlign, Value) && Value != xlVAlignTop)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetVAlign(Value); });
}

void TCustomXLSItem::SetWrap(bool Value) {
    if (SetXFField(&TXFData::Wrap, Value) && Value)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetWrap(Value); });
}

void TCustomXLSItem::SetMerged(bool Value) {
    if (SetXFField(&TXFData::Merge, Value) && Value)
        StoreItem();
}

void TCustomXLSItem::SetLocked(bool Value) {
    if (SetXFField(&TXFData::Locked, Value) && !Value)
        StoreItem();
}

void TCustomXLSItem::SetRotation(int Value) {
    if (SetXFField(&TXFData::Rotation, uint8_t(Value)) && Value != 0)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetRotation(Value); });
}

void TCustomXLSItem::SetIndent(int Value) {
    // Compared as given, kept at most 15: setting 20 twice writes twice.
    const bool changed = ChangeXF([Value](TXFData& data) {
        if (data.Indent == Value)
            return false;
        data.Indent = uint8_t(std::clamp(Value, 0, 15));
        return true;
    });
    if (changed && Value != 0)
        StoreItem();
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetIndent(Value); });
}

TXLColorIndex TCustomXLSItem::BorderColorIndex(TCellBorderIndex Edge) const {
    TXFData data = XF();
    const TXLColorIndex* color = XFBorderColor(data, Edge);
    return color ? *color : 58;
}

void TCustomXLSItem::SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value) {
    ChangeXF([Edge, Value](TXFData& data) {
        for (TCellBorderIndex e : Edges(Edge))
            *XFBorderColor(data, e) = Value;
        return true;
    });
    StoreItem();
    PropagateFormat([Edge, Value](TCustomXLSItem& item) { item.SetBorderColorIndex(Edge, Value); });
}

TColor TCustomXLSItem::BorderColorRGB(TCellBorderIndex Edge) const {
    return FCommonCellData->Palette->XLSColorIndexToColorRGB(BorderColorIndex(Edge));
}

void TCustomXLSItem::SetBorderColorRGB(TCellBorderIndex Edge, TColor Value) {
    SetBorderColorIndex(Edge, FCommonCellData->Palette->ColorToXLSColorIndex(Value));
}

TXLBorderStyle TCustomXLSItem::BorderStyle(TCellBorderIndex Edge) const {
    TXFData data = XF();
    const TXLBorderStyle* style = XFBorderStyle(data, Edge);
    return style ? *style : bsNone;
}

void TCustomXLSItem::SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value) {
    ChangeXF([Edge, Value](TXFData& data) {
        for (TCellBorderIndex e : Edges(Edge))
            *XFBorderStyle(data, e) = Value;
        return true;
    });
    StoreItem();
    PropagateFormat([Edge, Value](TCustomXLSItem& item) { item.SetBorderStyle(Edge, Value); });
}

void TCustomXLSItem::SetFontBold(bool Value) {
    SetFontField(&TFontData::Bold, Value, &TCustomXLSItem::SetFontBold);
}

void TCustomXLSItem::SetFontItalic(bool Value) {
    SetFontField(&TFontData::Italic, Value, &TCustomXLSItem::SetFontItalic);
}

void TCustomXLSItem::SetFontUnderline(bool Value) {
    SetFontField(&TFontData::Underline, Value, &TCustomXLSItem::SetFontUnderline);
}

void TCustomXLSItem::SetFontStrikeOut(bool Value) {
    SetFontField(&TFontData::StrikeOut, Value, &TCustomXLSItem::SetFontStrikeOut);
}

void TCustomXLSItem::SetFontUnderlineStyle(TXLFontUnderlineStyle Value) {
    SetFontField(&TFontData::UnderlineStyle, Value, &TCustomXLSItem::SetFontUnderlineStyle);
}

void TCustomXLSItem::SetFontSSStyle(TXLFontSSStyle Value) {
    SetFontField(&TFontData::SSStyle, Value, &TCustomXLSItem::SetFontSSStyle);
}

void TCustomXLSItem::SetFontColorIndex(TXLColorIndex Value) {
    SetFontField(&TFontData::ColorIndex, Value, &TCustomXLSItem::SetFontColorIndex);
}

void TCustomXLSItem::SetFontHeight(int Value) {
    ChangeFont([Value](TFontData& font) {
        if (font.Height == Value)
            return false;
        font.Height = uint16_t(Value);
        return true;
    });
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFontHeight(Value); });
}

void TCustomXLSItem::SetFontName(const QString& Value) {
    ChangeFont([&Value](TFontData& font) {
        if (FontNameOf(font) == Value)
            return false;
        ::SetFontName(font, Value);
        return true;
    });
    PropagateFormat([Value](TCustomXLSItem& item) { item.SetFontName(Value); });
}

TColor TCustomXLSItem::FontColorRGB() const {
    return FCommonCellData->Palette->XLSColorIndexToColorRGB(FontColorIndex());
}

void TCustomXLSItem::SetFontColorRGB(TColor Value) {
    SetFontColorIndex(FCommonCellData->Palette->ColorToXLSColorIndex(Value));
    StoreItem();
}

// ---- TCustomXLSItems

TCustomXLSItems::TCustomXLSItems(TSheet* AOwner, TCommonWorkbookCellData* ACommonCellData)
    : FOwner(AOwner), FCommonWorkbookCellData(ACommonCellData) {}

TCustomXLSItems::~TCustomXLSItems() {
    DestroyAllItems();
}

void TCustomXLSItems::DestroyAllItems() {
    for (TCustomXLSItem* item : FList)
        DisposeItem(item);
    FList.clear();
    FIndex.Clear();
    ClearTmpItem();
}

TCustomXLSItem* TCustomXLSItems::GetItemByIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FList[size_t(Index)];
}

void TCustomXLSItems::ItemChanged(TCustomXLSItem* Item) {
    if (FPreventStoreItems)
        return;
    if (!Item->FStored)
        AppendStored(Item, GetItemKey(Item));
    if (FTmpItem == Item)
        FTmpItem = nullptr;
}

void TCustomXLSItems::ReserveItems(int ACount) {
    FList.reserve(size_t(ACount));
    FIndex.Reserve(ACount);
}

int TCustomXLSItems::IndexOfItem(const TCustomXLSItem* Item) const {
    return FIndex.Find(GetItemKey(Item));
}

TCustomXLSItem* TCustomXLSItems::SetTmpItem(TCustomXLSItem* Item) {
    if (FTmpItem && FTmpItem != Item)
        DisposeItem(FTmpItem);
    FTmpItem = Item;
    return Item;
}

void TCustomXLSItems::DeleteItem(TCustomXLSItem* Item) {
    if (!Item->FStored)
        return;
    const uint32_t key = GetItemKey(Item);
    const int index = FIndex.Find(key);
    if (index >= 0) {
        FIndex.Erase(key);
        FList.erase(FList.begin() + index);
        FIndex.CloseGap(index);
    }
    DisposeItem(Item);
}

void TCustomXLSItems::RemoveAndRekey(const std::function<bool(TCustomXLSItem*)>& Remove) {
    std::vector<TCustomXLSItem*> kept, doomed;
    for (TCustomXLSItem* item : FList)
        (Remove(item) ? doomed : kept).push_back(item);
    FList = std::move(kept);
    FIndex.Clear();
    for (size_t i = 0; i < FList.size(); ++i)
        FIndex.Insert(GetItemKey(FList[i]), int(i));
    for (TCustomXLSItem* item : doomed)
        DisposeItem(item);
}
