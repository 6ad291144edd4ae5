#include "workbook/model/xls_cells.h"

#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"
#include "workbook/model/xls_range.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/style/number_format.h"

#include <unordered_set>
#include <vector>

namespace {

const QByteArray TagFormula("F");
const QByteArray TagHyperlink("H");
const QByteArray TagHyperlinkType("L");
const QByteArray TagRichFormat("R");
constexpr int MaxCellTextLength = 65535;

template <typename T> T PickRowValue(T Row, T Column, T Neutral) {
    return Row == Neutral ? Column : Row;
}

qsizetype TextLength(const QVariant& V) {
    return VarType(V) == QMetaType::QByteArray ? static_cast<const QByteArray*>(V.constData())->size()
                                               : static_cast<const QString*>(V.constData())->size();
}

} // namespace

// ---- TTaggedTexts

QByteArray TTaggedTexts::Get(const QByteArray& Tag) const {
    return FBytes ? GetTaggedValue(*FBytes, Tag) : QByteArray();
}

void TTaggedTexts::Set(const QByteArray& Tag, const QByteArray& Value) {
    QByteArray bytes = SetTaggedValue(FBytes ? *FBytes : QByteArray(), Tag, Value);
    FBytes = bytes.isEmpty() ? nullptr : std::make_unique<QByteArray>(std::move(bytes));
}

// ---- TCell

TCell::TCell(TCells* AOwner, int ARow, int ACol, TCommonWorkbookCellData* ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData) {
    FData.Row = uint16_t(ARow);
    FData.Col = uint16_t(ACol);
    if (ACommonCellData->ProcessingState != psReading)
        InheritRowColumnFormat();
}

TCell::TCell(TCells* AOwner, int ARow, int ACol, TCommonWorkbookCellData* ACommonCellData, QVariant&& AValue,
             int AXFTableIndex)
    : TCustomXLSItem(AOwner, ACommonCellData,
                     AXFTableIndex >= 0 ? AXFTableIndex : ACommonCellData->XFTable->DefaultIndex()),
      FData{std::move(AValue), {}, uint16_t(ARow), uint16_t(ACol)} {}

void TCell::InheritRowColumnFormat() {
    TSheet* sheet = FOwner ? FOwner->Sheet() : nullptr;
    if (!sheet)
        return;
    TVirtualXFTable& xfs = *FCommonCellData->XFTable;
    TVirtualFontTable& fonts = *FCommonCellData->FontTable;
    const int defaultIndex = xfs.DefaultIndex();
    const TRow* row = sheet->Rows().FindItem(FData.Row);
    const TColumn* column = sheet->Columns().FindItem(FData.Col);
    const int r = row ? row->XFTableIndex() : defaultIndex;
    const int c = column ? column->XFTableIndex() : defaultIndex;
    if (r == defaultIndex || c == defaultIndex) {
        FXFTableIndex = c == defaultIndex ? r : c;
        return;
    }
    // Both carry a format: take the row's attribute unless it is neutral, then the column's.
    const TXFData rx = xfs.XF(r), cx = xfs.XF(c);
    const TFontData rf = fonts.Font(rx.FontIndex), cf = fonts.Font(cx.FontIndex);
    TXFData x = xfs.XF(defaultIndex);
    for (TCellBorderIndex edge : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
        TXFData rxe = rx, cxe = cx;
        *XFBorderColor(x, edge) = PickRowValue(*XFBorderColor(rxe, edge), *XFBorderColor(cxe, edge), 58);
        *XFBorderStyle(x, edge) = PickRowValue(*XFBorderStyle(rxe, edge), *XFBorderStyle(cxe, edge), bsNone);
    }
    x.BgColor = PickRowValue(rx.BgColor, cx.BgColor, 58);
    x.FgColor = PickRowValue(rx.FgColor, cx.FgColor, 57);
    x.FillPattern = PickRowValue(rx.FillPattern, cx.FillPattern, xlPatternNone);
    x.FormatIndex = PickRowValue(rx.FormatIndex, cx.FormatIndex, uint16_t(0));
    x.HAlign = PickRowValue(rx.HAlign, cx.HAlign, xlHAlignGeneral);
    x.VAlign = PickRowValue(rx.VAlign, cx.VAlign, xlVAlignTop);
    x.Rotation = PickRowValue(rx.Rotation, cx.Rotation, uint8_t(0));
    x.Indent = PickRowValue(rx.Indent, cx.Indent, uint8_t(0));
    x.Wrap = rx.Wrap || cx.Wrap;

    TFontData& font = fonts.LoadFontToBuffer(x.FontIndex);
    font.UnderlineStyle = PickRowValue(rf.UnderlineStyle, cf.UnderlineStyle, xlFontUnderlineNone);
    font.SSStyle = PickRowValue(rf.SSStyle, cf.SSStyle, xlFontSSNone);
    const QString rowName = FontNameOf(rf);
    ::SetFontName(font, rowName == u"Arial" ? FontNameOf(cf) : rowName);
    font.ColorIndex = PickRowValue(rf.ColorIndex, cf.ColorIndex, 57);
    font.Height = PickRowValue(rf.Height, cf.Height, uint16_t(10));
    font.Bold = rf.Bold || cf.Bold;
    font.Italic = rf.Italic || cf.Italic;
    font.Underline = rf.Underline || cf.Underline;
    font.StrikeOut = rf.StrikeOut || cf.StrikeOut;
    x.FontIndex = uint16_t(fonts.SaveChangedBuffer());

    xfs.LoadXFToBuffer(defaultIndex) = x;
    FXFTableIndex = xfs.SaveChangedBuffer();
}

void TCell::Clear() {
    if (FStored && FOwner)
        static_cast<TCells*>(FOwner)->DeleteCell(this);
}

void TCell::SetValue(const QVariant& V) {
    SetValue(QVariant(V));
}

void TCell::SetValue(QVariant&& V) {
    if (!VarIsCellType(V) || (VarIsStr(V) && TextLength(V) > MaxCellTextLength))
        throw EXLSError(EXLS_BADCELLVALUE);
    if (VarIsDate(V) && !VarIsDate(FData.Value) && FormatStringIndex() == 0)
        SetFormatStringIndex(13); // the built-in short date
    FData.Value = std::move(V);
    if (!VarIsNull(FData.Value))
        StoreItem();
}

void TCell::SetTaggedText(const QByteArray& Tag, const QString& Value) {
    const QByteArray bytes = Value.toUtf8();
    if (FData.StringData.Get(Tag) == bytes)
        return;
    FData.StringData.Set(Tag, bytes);
    StoreItem();
}

QString TCell::Formula() const {
    if (FData.StringData.IsEmpty())
        return QString();
    return QString::fromUtf8(FData.StringData.Get(TagFormula));
}

void TCell::SetFormula(const QString& Value) {
    SetTaggedText(TagFormula, Value);
}

QString TCell::RichFormat() const {
    if (FData.StringData.IsEmpty())
        return QString();
    return QString::fromUtf8(FData.StringData.Get(TagRichFormat));
}

void TCell::SetRichFormat(const QString& Value) {
    SetTaggedText(TagRichFormat, Value);
}

QString TCell::Hyperlink() const {
    if (FData.StringData.IsEmpty())
        return QString();
    return RawBytesToWide(FData.StringData.Get(TagHyperlink));
}

void TCell::SetHyperlink(const QString& Value) {
    const QByteArray raw = WideToRawBytes(Value);
    if (raw == FData.StringData.Get(TagHyperlink))
        return;
    FData.StringData.Set(TagHyperlink, raw);
    SetFontColorIndex(5);
    SetFontUnderline(true);
    if (VarIsEmpty(FData.Value))
        SetValue(Value);
    StoreItem();
}

TCellHyperlinkType TCell::HyperlinkType() const {
    const QByteArray tag = FData.StringData.Get(TagHyperlinkType);
    return tag.isEmpty() ? hltAuto : TCellHyperlinkType(uint8_t(tag[0]));
}

void TCell::SetHyperlinkType(TCellHyperlinkType Value) {
    FData.StringData.Set(TagHyperlinkType, QByteArray(1, char(Value)));
}

QString TCell::ValueAsString() const {
    const TFormatStrings& formats = *FCommonCellData->FormatStringsTable;
    const int index = FormatStringIndex();
    if (index < 0 || index >= formats.Count())
        return FormatCellValue(FData.Value, 0, QString());
    const TNumberFormat format = formats.Format(index);
    const bool ownText = FCommonCellData->ProcessingState == psDataFromFile || IsCustomFormatId(format.ifmt);
    return FormatCellValue(FData.Value, format.ifmt, ownText ? format.FormatString : QString());
}

void TCell::AssignCellData(const TCell& Source) {
    FData.Value = Source.FData.Value;
    FData.StringData = Source.FData.StringData;
    FXFTableIndex = Source.FXFTableIndex;
    if (Source.Stored())
        StoreItem();
}

// ---- TCells

TCells::TCells(TSheet* AOwner) : TCustomXLSItems(AOwner, AOwner->CommonData()) {}

TCells::~TCells() {
    DestroyAllItems(); // while the pool is still there
}

uint32_t TCells::GetItemKey(const TCustomXLSItem* Item) const {
    const auto* cell = static_cast<const TCell*>(Item);
    return CellKey(cell->Row(), cell->Col());
}

TCell* TCells::FindCell(int ARow, int ACol) const {
    return static_cast<TCell*>(ItemByKey(CellKey(ARow, ACol)));
}

TCell* TCells::GetCell(int ARow, int ACol) {
    if (!ValidColumn(ACol) || !ValidRow(ARow))
        throw EXLSError(EXLS_BADROWCOL);
    if (TCell* stored = FindCell(ARow, ACol))
        return stored;
    ClearTmpItem();
    return static_cast<TCell*>(SetTmpItem(FPool.Create(this, ARow, ACol, FCommonWorkbookCellData)));
}

TCell* TCells::LoadCell(int ARow, int ACol, QVariant&& AValue, int AXFTableIndex) {
    if (!ValidColumn(ACol) || !ValidRow(ARow))
        throw EXLSError(EXLS_BADROWCOL);
    const uint32_t key = CellKey(ARow, ACol);
    if (auto* stored = static_cast<TCell*>(ItemByKey(key))) {
        stored->FData.Value = std::move(AValue);
        if (AXFTableIndex >= 0)
            stored->FXFTableIndex = AXFTableIndex;
        return stored;
    }
    TCell* cell = FPool.Create(this, ARow, ACol, FCommonWorkbookCellData, std::move(AValue), AXFTableIndex);
    AppendStored(cell, key);
    return cell;
}

void TCells::ClearCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn) {
    RemoveAndRekey([&](TCustomXLSItem* item) {
        const auto* cell = static_cast<TCell*>(item);
        return cell->Row() >= ATopRow && cell->Row() <= ABottomRow && cell->Col() >= ALeftColumn &&
               cell->Col() <= ARightColumn;
    });
}

void TCells::MoveCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                            int ADestLeftColumn) {
    MoveOrCopyCells(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, true, true);
}

void TCells::CopyCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                            int ADestLeftColumn) {
    MoveOrCopyCells(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, false,
                    true);
}

void TCells::MoveOrCopyCells(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                             int ADestLeftColumn, bool Move, bool ShiftMerged) {
    if (ARightColumn < ALeftColumn || ABottomRow < ATopRow ||
        (ADestTopRow == ATopRow && ADestLeftColumn == ALeftColumn))
        return;
    const int rowOffset = ADestTopRow - ATopRow;
    const int columnOffset = ADestLeftColumn - ALeftColumn;
    const TRangeRect source{uint16_t(ATopRow), uint16_t(ABottomRow), uint8_t(ALeftColumn),
                            uint8_t(ARightColumn), 0};
    std::vector<TCell*> sources;
    for (int i = 0; i < Count(); ++i) {
        TCell* cell = CellByIndex(i);
        if (CellInRect(cell->Row(), cell->Col(), source))
            sources.push_back(cell);
    }
    ClearTmpItem();
    if (Move) {
        // Work out every target first, so that cells moving onto each other's places are told apart from
        // cells that are overwritten.
        std::unordered_set<const TCustomXLSItem*> moved(sources.begin(), sources.end());
        std::unordered_set<const TCustomXLSItem*> doomed;
        std::unordered_set<uint32_t> targets;
        for (TCell* cell : sources) {
            const int row = cell->Row() + rowOffset, column = cell->Col() + columnOffset;
            if (ValidRow(row) && ValidColumn(column))
                targets.insert(CellKey(row, column));
            else
                doomed.insert(cell);
        }
        for (int i = 0; i < Count(); ++i) {
            TCell* cell = CellByIndex(i);
            if (!moved.count(cell) && targets.count(GetItemKey(cell)))
                doomed.insert(cell);
        }
        for (TCell* cell : sources)
            if (!doomed.count(cell)) {
                cell->FData.Row = uint16_t(cell->Row() + rowOffset);
                cell->FData.Col = uint16_t(cell->Col() + columnOffset);
            }
        RemoveAndRekey([&](TCustomXLSItem* item) { return doomed.count(item) > 0; });
    } else {
        // Copy from a snapshot, so that overlapping blocks read every source before it is overwritten.
        struct TSnapshot {
            int Row, Col, XF;
            TCellData Data;
        };
        std::vector<TSnapshot> snapshot;
        for (TCell* cell : sources)
            snapshot.push_back({cell->Row(), cell->Col(), cell->XFTableIndex(), cell->FData});
        for (const TSnapshot& s : snapshot) {
            const int row = s.Row + rowOffset, column = s.Col + columnOffset;
            if (!ValidRow(row) || !ValidColumn(column))
                continue;
            TCell* target = GetCell(row, column);
            target->FData.Value = s.Data.Value;
            target->FData.StringData = s.Data.StringData;
            target->FXFTableIndex = s.XF;
            target->StoreItem();
        }
    }
    if (ShiftMerged && FOwner)
        for (int i = 0; i < FOwner->Ranges().RangesCount(); ++i) {
            TRange& range = FOwner->Ranges().Items(i);
            if (!range.Merged())
                continue;
            range.InternalShift(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn,
                                Move);
            range.MergeCells();
        }
}
