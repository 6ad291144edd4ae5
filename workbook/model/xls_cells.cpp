/*
 * Keeps a sheet's cells. Each TCell packs position, value kind, format index and value bits into
 * 16 bytes. Formula, hyperlink, rich-format and kept-formula texts, and values of uncommon types,
 * live in TCells' FExtras map keyed by the cell pointer; the cell's HasTexts flag tells whether to
 * look there. Text values are handles into the workbook's shared string pool, so every handle a
 * cell or content takes must later be released, as ReleaseValue, failed loads and dropped copies
 * do. Setters call BeforeWrite before changing anything and end with StoreItem. GetCell returns a
 * stored cell, or a single temporary one for an empty position. TCells also clears, moves and
 * copies rectangular blocks together with the owning sheet.
 */
#include "workbook/model/xls_cells.h"

#include "workbook/core/string_pool.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/model/xls_range.h"
#include "workbook/model/xls_rows_cols.h"
#include "workbook/model/xls_sheet.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/number_format.h"

#include <unordered_set>
#include <vector>

namespace {

// One-byte keys inside a cell's tagged text blob. A formula is kept under F or under T, never
// under both.
const QByteArray TagFormula("F");
const QByteArray TagHyperlink("H");
const QByteArray TagHyperlinkType("L");
const QByteArray TagHyperlinkArea("A");
const QByteArray TagRichFormat("R");
const QByteArray TagKeptFormula("T");
// The largest text a cell accepts; SetText and SetValue throw EXLS_BADCELLVALUE above it.
constexpr int MaxCellTextLength = 65535;

// The cell layout is held at 16 bytes, so adding a field to TCell breaks the build.
static_assert(sizeof(TCell) == 16, "a cell takes 16 bytes");

// Returns the row's value unless it equals Neutral, in which case it returns the column's.
// PickRowValue(0, 3, 0) gives 3; PickRowValue(2, 3, 0) gives 2.
template <typename T> T PickRowValue(T Row, T Column, T Neutral) {
    return Row == Neutral ? Column : Row;
}

// Called only for string variants. It counts bytes for a QByteArray and UTF-16 characters for a
// QString.
qsizetype TextLength(const QVariant& V) {
    return VarType(V) == QMetaType::QByteArray ? static_cast<const QByteArray*>(V.constData())->size()
                                               : static_cast<const QString*>(V.constData())->size();
}

} // namespace

// ---- TCell

TCell::TCell(TCells* AOwner, int ARow, int ACol)
    : FRow(uint16_t(ARow)), FCol(uint8_t(ACol)), FState(uint8_t(TValueKind::Empty)),
      FXFTableIndex(uint32_t(AOwner->CommonData()->XFTable->DefaultIndex())) {
    // Formats read from a file are set by the loader, so inheriting happens only outside reading,
    // and only when the sheet has some row or column entries at all.
    TSheet* sheet = AOwner->Sheet();
    if (AOwner->CommonData()->ProcessingState != psReading && sheet &&
        (sheet->Rows().Count() > 0 || sheet->Columns().Count() > 0))
        InheritRowColumnFormat();
}

TCell::TCell(TCells* AOwner, int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex) noexcept
    : FRow(uint16_t(ARow)), FCol(uint8_t(ACol)), FState(uint8_t(AValue.Kind)),
      FXFTableIndex(
          uint32_t(AXFTableIndex >= 0 ? AXFTableIndex : AOwner->CommonData()->XFTable->DefaultIndex())),
      FBits(AValue.Bits) {}

// ReleaseValue also drops the extras entry of an Other value when no texts are left; the erase
// covers a cell that still has texts.
TCell::~TCell() {
    ReleaseValue();
    if (HasTexts())
        Owner()->FExtras.erase(this);
}

TCommonWorkbookCellData* TCell::CommonData() const {
    return Owner()->CommonData();
}

// A cell made under a formatted row or column takes its format from them.
void TCell::InheritRowColumnFormat() {
    TSheet* sheet = Owner()->Sheet();
    TVirtualXFTable& xfs = *CommonData()->XFTable;
    TVirtualFontTable& fonts = *CommonData()->FontTable;
    const int defaultIndex = xfs.DefaultIndex();
    const TRow* row = sheet->Rows().Count() > 0 ? sheet->Rows().FindItem(FRow) : nullptr;
    const TColumn* column = sheet->Columns().Count() > 0 ? sheet->Columns().FindItem(FCol) : nullptr;
    const int r = row ? row->XFTableIndex() : defaultIndex;
    const int c = column ? column->XFTableIndex() : defaultIndex;
    // When either side has the default format, the other side's index is used as is. For example,
    // r at default and c = 17 gives 17, and both at default gives the default.
    if (r == defaultIndex || c == defaultIndex) {
        FXFTableIndex = uint32_t(c == defaultIndex ? r : c);
        return;
    }
    // Both carry a format: take the row's attribute unless it is neutral, then the column's.
    const TXFData rx = xfs.XF(r), cx = xfs.XF(c);
    const TFontData rf = fonts.Font(rx.FontIndex), cf = fonts.Font(cx.FontIndex);
    TXFData x = xfs.XF(defaultIndex);
    for (TCellBorderIndex edge : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom}) {
        // Copies are taken because the border accessors need modifiable records, while rx and cx
        // are const.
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
    // Switches are merged with OR, so either side turning one on is enough.
    x.Wrap = rx.Wrap || cx.Wrap;

    // The merged font starts from the default format's font. SaveChangedBuffer returns the index
    // the changed font gets, and the format is saved the same way below.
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
    FXFTableIndex = uint32_t(xfs.SaveChangedBuffer());
}

void TCell::Clear() {
    // A cell that is not stored, such as the temporary one from GetCell, has nothing to remove.
    if (!Stored())
        return;
    BeforeWrite();
    Owner()->DeleteCell(this);
}

void TCell::BeforeWrite() {
    // Most sheets have no array formulas.
    if (TSheet* sheet = Owner()->Sheet(); sheet && sheet->ArrayFormulas().Count() > 0)
        sheet->BeforeCellsWrite({FRow, FRow, FCol, FCol, 0});
}

// Kinds held inline are rebuilt from the bits. Text asks the string pool, and Other reads the
// extras entry, giving an invalid QVariant when there is none.
QVariant TCell::OtherValue() const {
    const TCellValue value = RawValue();
    switch (value.Kind) {
    case TValueKind::Empty:
        return {};
    case TValueKind::Null:
        return VarNull();
    case TValueKind::Bool:
        return value.Bool;
    case TValueKind::Int:
        return value.Int;
    case TValueKind::Double:
        return value.Number;
    case TValueKind::Date:
        return VarFromDate(value.Number);
    case TValueKind::Error:
        return QVariant::fromValue(TXLSErrorValue{value.Error});
    case TValueKind::Text:
        return CommonData()->Strings->CellValue(value.Text);
    case TValueKind::Other:
        break;
    }
    const TCells::TExtras* extras = Owner()->FindExtras(this);
    return extras ? extras->Other : QVariant();
}

void TCell::ReleaseValue() {
    if (ValueKind() < TValueKind::Text) { // nothing held
        SetKind(TValueKind::Empty);
        return;
    }
    // Text gives back its pool handle. Other clears the variant and removes the extras entry if no
    // texts remain. The kind ends up Empty in every case.
    if (ValueKind() == TValueKind::Text) {
        CommonData()->Strings->Release(RawValue().Text);
    } else if (ValueKind() == TValueKind::Other) {
        if (TCells::TExtras* extras = Owner()->FindExtras(this)) {
            extras->Other = QVariant();
            Owner()->DropExtrasIfEmpty(this);
        }
    }
    SetKind(TValueKind::Empty);
}

// The old value is released first. AValue's text handle is then taken over without an extra hold,
// so callers pass a handle they own.
void TCell::TakeValue(const TCellValue& AValue, const QVariant* AOther) {
    ReleaseValue();
    FBits = AValue.Bits;
    SetKind(AValue.Kind);
    if (AOther)
        Owner()->Extras(this).Other = *AOther;
}

void TCell::SetNumber(TValueKind Kind, uint64_t Bits) {
    BeforeWrite();
    // A cell that holds nothing yet (most of those filled) has nothing to let go of.
    if (ValueKind() >= TValueKind::Text)
        ReleaseValue();
    FBits = Bits;
    SetKind(Kind);
    StoreItem();
}

void TCell::SetText(const QString& Text) {
    // Checked before BeforeWrite, so a refused text changes nothing.
    if (Text.size() > MaxCellTextLength)
        throw EXLSError(EXLS_BADCELLVALUE);
    BeforeWrite();
    TakeValue(TCellValue::OfText(CommonData()->Strings->Add(Text)), nullptr);
    StoreItem();
}

void TCell::SetValue(const QVariant& V) {
    // The common kinds first, without the checks they need not.
    switch (VarType(V)) {
    case QMetaType::Int:
        return SetValue(*static_cast<const int*>(V.constData()));
    case QMetaType::Double:
        return SetValue(*static_cast<const double*>(V.constData()));
    case QMetaType::QString:
        return SetText(*static_cast<const QString*>(V.constData()));
    default:
        break;
    }
    // Anything that is not a cell type, and text over the limit, is refused before anything
    // changes.
    if (!VarIsCellType(V) || (VarIsStr(V) && TextLength(V) > MaxCellTextLength))
        throw EXLSError(EXLS_BADCELLVALUE);
    BeforeWrite();
    // Only a value of the rarer types can be a date besides a date value.
    if (VarIsDate(V) && ValueKind() != TValueKind::Date &&
        (ValueKind() != TValueKind::Other || !VarIsDate(Value())) && FormatStringIndex() == 0)
        SetFormatStringIndex(13); // the built-in short date
    // ToCellValue fills other only for the Other kind, and only then is it kept in the extras.
    QVariant other;
    const TCellValue value = Owner()->ToCellValue(V, other);
    TakeValue(value, value.Kind == TValueKind::Other ? &other : nullptr);
    // A Null value leaves the cell empty and is not stored.
    if (value.Kind != TValueKind::Null)
        StoreItem();
}

QByteArray TCell::TaggedText(const QByteArray& Tag) const {
    // The HasTexts flag spares a map lookup for the many cells without texts.
    if (!HasTexts())
        return {};
    const TCells::TExtras* extras = Owner()->FindExtras(this);
    return extras ? GetTaggedValue(extras->Texts, Tag) : QByteArray();
}

QByteArrayView TCell::TaggedTextView(const QByteArray& Tag) const {
    const TCells::TExtras* extras = HasTexts() ? Owner()->FindExtras(this) : nullptr;
    return extras ? TaggedValueView(extras->Texts, Tag) : QByteArrayView();
}

void TCell::SetTaggedText(const QByteArray& Tag, const QByteArray& Value) {
    // Clearing a tag on a cell with no texts creates no extras entry.
    if (!HasTexts() && Value.isEmpty())
        return;
    TCells::TExtras& extras = Owner()->Extras(this);
    extras.Texts = SetTaggedValue(extras.Texts, Tag, Value);
    // HasTexts follows the blob, and the entry goes once it holds neither texts nor an Other
    // value.
    SetHasTexts(!extras.Texts.isEmpty());
    Owner()->DropExtrasIfEmpty(this);
}

void TCell::SetTaggedTextAndStore(const QByteArray& Tag, const QString& Value) {
    const QByteArray bytes = Value.toUtf8();
    // An unchanged value returns early and skips StoreItem.
    if (TaggedText(Tag) == bytes)
        return;
    SetTaggedText(Tag, bytes);
    StoreItem();
}

QString TCell::Formula() const {
    return HasTexts() ? QString::fromUtf8(TaggedText(TagFormula)) : QString();
}

QByteArrayView TCell::FormulaBytes() const {
    return TaggedTextView(TagFormula);
}

void TCell::SetFormula(const QString& Value) {
    BeforeWrite();
    // The kept formula is cleared first, so the cell is left with a plain formula only.
    SetTaggedText(TagKeptFormula, QByteArray());
    SetTaggedTextAndStore(TagFormula, Value);
}

// Returns false when the cell has no formula. An empty result from Rewrite leaves the formula as
// it was but still returns true. The blob is edited in place without BeforeWrite or StoreItem.
bool TCell::RewriteFormulaBytes(const std::function<QByteArrayView(QByteArrayView)>& Rewrite) {
    TCells::TExtras* extras = HasTexts() ? Owner()->FindExtras(this) : nullptr;
    const QByteArrayView formula = extras ? TaggedValueView(extras->Texts, TagFormula) : QByteArrayView();
    if (formula.isEmpty())
        return false;
    const QByteArrayView rewritten = Rewrite(formula);
    if (!rewritten.isEmpty())
        ReplaceTaggedValue(extras->Texts, TagFormula, rewritten);
    return true;
}

std::optional<TKeptFormula> TCell::KeptFormula() const {
    if (!HasTexts())
        return std::nullopt;
    const QByteArray kept = TaggedText(TagKeptFormula);
    // The serialized kept formula is stored as Base64 text under T and decoded here; an absent tag
    // gives no value.
    return kept.isEmpty() ? std::nullopt : TKeptFormula::Deserialize(QByteArray::fromBase64(kept));
}

void TCell::SetKeptFormula(const TKeptFormula& Value) {
    BeforeWrite();
    // Mirrors SetFormula: the plain formula is cleared so only the kept form remains.
    SetTaggedText(TagFormula, QByteArray());
    SetTaggedText(TagKeptFormula, Value.Serialize().toBase64());
    StoreItem();
}

QString TCell::RichFormat() const {
    return HasTexts() ? QString::fromUtf8(TaggedText(TagRichFormat)) : QString();
}

void TCell::SetRichFormat(const QString& Value) {
    SetTaggedTextAndStore(TagRichFormat, Value);
}

QString TCell::Hyperlink() const {
    return HasTexts() ? RawBytesToWide(TaggedText(TagHyperlink)) : QString();
}

bool TCell::HasHyperlink() const {
    return !TaggedTextView(TagHyperlink).isEmpty();
}

void TCell::SetHyperlink(const QString& Value) {
    const QByteArray raw = WideToRawBytes(Value);
    // An unchanged link returns before the value, font or area is touched.
    if (raw == TaggedText(TagHyperlink))
        return;
    if (ValueKind() == TValueKind::Empty) // first: a value refused leaves the cell as it was
        SetValue(Value);
    SetTaggedText(TagHyperlink, raw);
    // A new link starts over as a single cell; any earlier area is cleared.
    SetTaggedText(TagHyperlinkArea, QByteArray());
    SetFontColorIndex(5);
    SetFontUnderline(true);
    StoreItem();
}

// The area is kept as its size beyond the cell, so that it goes wherever the cell is moved or copied.
TRangeRect TCell::HyperlinkArea() const {
    // The tag holds row and column offsets as "rows:columns". For a cell at row 4, column 2 with
    // tag "3:1", the result is rows 4-7 and columns 2-3. Negative offsets count as 0, the far
    // edges are clamped to the sheet limits, and a missing or malformed tag gives the cell alone.
    TRangeRect area{FRow, FRow, FCol, FCol, 0};
    const QList<QByteArray> extent = TaggedText(TagHyperlinkArea).split(':');
    if (extent.size() == 2) {
        area.RowTo = uint16_t(std::min(XLSMaxRow, FRow + std::max(0, extent[0].toInt())));
        area.ColumnTo = uint8_t(std::min(XLSMaxColumn, FCol + std::max(0, extent[1].toInt())));
    }
    return area;
}

void TCell::SetHyperlinkArea(int ALastRow, int ALastColumn) {
    // When the last row and column are both not past the cell, the tag is cleared. Otherwise
    // offsets are stored: a cell at 4,2 with last row 7 and last column 1 gets "3:0".
    const bool alone = ALastRow <= FRow && ALastColumn <= FCol;
    SetTaggedText(TagHyperlinkArea,
                  alone ? QByteArray()
                        : QByteArray::number(std::max(0, std::min(ALastRow, XLSMaxRow) - FRow)) + ':' +
                              QByteArray::number(std::max(0, std::min(ALastColumn, XLSMaxColumn) - FCol)));
}

TCellHyperlinkType TCell::HyperlinkType() const {
    const QByteArray tag = TaggedText(TagHyperlinkType);
    // The first byte of the tag is the type; no tag means hltAuto.
    return tag.isEmpty() ? hltAuto : TCellHyperlinkType(uint8_t(tag[0]));
}

void TCell::SetHyperlinkType(TCellHyperlinkType Value) {
    SetTaggedText(TagHyperlinkType, QByteArray(1, char(Value)));
}

QString TCell::ValueAsString() const {
    const TFormatStrings& formats = *CommonData()->FormatStringsTable;
    const int index = FormatStringIndex();
    // An index outside the format table formats with format 0 and no format text.
    if (index < 0 || index >= formats.Count())
        return FormatCellValue(Value(), 0, QString());
    const TNumberFormat format = formats.Format(index);
    // The format's own text is passed only for data read from a file or for a custom format id.
    // Built-in formats are given by ifmt alone.
    const bool ownText = CommonData()->ProcessingState == psDataFromFile || IsCustomFormatId(format.ifmt);
    return FormatCellValue(Value(), format.ifmt, ownText ? format.FormatString : QString());
}

TCell::TContent TCell::Content() const {
    TContent content;
    content.Value = RawValue();
    // An extra hold on the text handle is taken, so the content owns one reference. TakeContent
    // takes it over; content that no cell takes must be released.
    if (content.Value.Kind == TValueKind::Text)
        CommonData()->Strings->Hold(content.Value.Text);
    if (const TCells::TExtras* extras =
            HasTexts() || content.Value.Kind == TValueKind::Other ? Owner()->FindExtras(this) : nullptr) {
        content.Other = extras->Other;
        content.Texts = extras->Texts;
    }
    content.XFTableIndex = FXFTableIndex;
    return content;
}

void TCell::TakeContent(const TContent& AContent) {
    TakeValue(AContent.Value, AContent.Value.Kind == TValueKind::Other ? &AContent.Other : nullptr);
    // Texts are replaced whenever either side has some, so a content without texts also clears the
    // texts the cell had.
    if (HasTexts() || !AContent.Texts.isEmpty()) {
        Owner()->Extras(this).Texts = AContent.Texts;
        SetHasTexts(!AContent.Texts.isEmpty());
        Owner()->DropExtrasIfEmpty(this);
    }
    FXFTableIndex = AContent.XFTableIndex;
}

void TCell::AssignCellData(const TCell& Source) {
    // Assigning a cell to itself changes nothing.
    if (&Source == this)
        return;
    BeforeWrite();
    TakeContent(Source.Content());
    // The target is stored only when the source is; a temporary source cell is not stored by the
    // copy.
    if (Source.Stored())
        StoreItem();
}

// ---- TCells

TCells::TCells(TSheet* AOwner) : FOwner(AOwner), FCommonWorkbookCellData(AOwner->CommonData()), FPool(this) {
    // The base container is given FPool as its layout.
    SetLayout(&FPool);
}

TCells::~TCells() {
    // Cells only give back their texts and what they keep beside them; when the workbook goes, its
    // texts go too, and the cells' blocks are simply freed.
    if (!FCommonWorkbookCellData->Strings->Discarding())
        DestroyAllItems(); // while the pool is still there
}

uint32_t TCells::GetItemKey(const TCell* Item) const {
    // The key is built from row and column alone, so it changes when a cell is moved.
    return CellKey(Item->Row(), Item->Col());
}

void TCells::DropExtrasIfEmpty(const TCell* Cell) {
    const auto it = FExtras.find(Cell);
    if (it != FExtras.end() && it->second.Texts.isEmpty() && !it->second.Other.isValid())
        FExtras.erase(it);
}

TCell* TCells::GetCell(int ARow, int ACol) {
    if (!ValidColumn(ACol) || !ValidRow(ARow))
        throw EXLSError(EXLS_BADROWCOL);
    if (TCell* stored = FindCell(ARow, ACol))
        return stored;
    // Only one temporary cell exists at a time; the previous one is cleared before a new one is
    // made.
    if (FTmpItem)
        ClearTmpItem();
    FTmpItem = FPool.Create(this, ARow, ACol);
    return FTmpItem;
}

TCellValue TCells::ToCellValue(const QVariant& V, QVariant& Other) const {
    TStringPool& strings = *FCommonWorkbookCellData->Strings;
    const int type = VarType(V);
    switch (type) {
    case QMetaType::UnknownType:
        // An invalid variant becomes the default TCellValue.
        return {};
    case QMetaType::Nullptr: {
        TCellValue value;
        value.Kind = TValueKind::Null;
        return value;
    }
    case QMetaType::Bool:
        return TCellValue::OfBool(*static_cast<const bool*>(V.constData()));
    case QMetaType::Int:
        return TCellValue::OfInt(*static_cast<const int*>(V.constData()));
    case QMetaType::Double:
        return TCellValue::OfNumber(*static_cast<const double*>(V.constData()));
    case QMetaType::QString:
        // The string is added to the pool, and the returned value owns the new handle.
        return TCellValue::OfText(strings.Add(*static_cast<const QString*>(V.constData())));
    case QMetaType::QByteArray:
        return TCellValue::OfText(strings.Add(*static_cast<const QByteArray*>(V.constData())));
    default:
        break;
    }
    // Date and error types are registered at run time, so they are compared against their ids here
    // rather than in the switch.
    if (type == VarDateTypeId())
        return TCellValue::OfDate(static_cast<const TXLSDate*>(V.constData())->Value);
    if (type == VarErrorTypeId())
        return TCellValue::OfError(VarErrorCode(V));
    // Any other type is kept whole in Other, for the caller to put in the cell's extras.
    TCellValue value;
    value.Kind = TValueKind::Other;
    Other = V;
    return value;
}

TCell* TCells::LoadCellElsewhere(int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex) {
    if (!ValidColumn(ACol) || !ValidRow(ARow)) {
        // The caller's text handle belongs to this call, so it is released before throwing.
        if (AValue.Kind == TValueKind::Text)
            FCommonWorkbookCellData->Strings->Release(AValue.Text);
        throw EXLSError(EXLS_BADROWCOL);
    }
    const uint32_t key = CellKey(ARow, ACol);
    // An existing cell gets the new value. A negative AXFTableIndex keeps that cell's format.
    if (TCell* stored = ItemByKey(key)) {
        stored->TakeValue(AValue, nullptr);
        if (AXFTableIndex >= 0)
            stored->FXFTableIndex = uint32_t(AXFTableIndex);
        return stored;
    }
    // A new cell is appended under its key directly, without going through a temporary cell or
    // BeforeWrite.
    TCell* cell = FPool.Create(this, ARow, ACol, AValue, AXFTableIndex);
    AppendStored(cell, key);
    return cell;
}

int64_t TCells::StoredCellSteps(const TRangeRect& ARect) const {
    // Estimates the steps ForEachStoredCell takes: the smaller of the rectangle's area and the
    // cell count. A 10 x 10 rectangle over 30 cells gives 30.
    const int64_t area = int64_t(ARect.RowTo - ARect.RowFrom + 1) * (ARect.ColumnTo - ARect.ColumnFrom + 1);
    return std::min<int64_t>(area, Count());
}

void TCells::ForEachStoredCell(const TRangeRect& ARect, const std::function<void(TCell&)>& Apply) {
    if (ARect.RowTo < ARect.RowFrom || ARect.ColumnTo < ARect.ColumnFrom)
        return;
    const int64_t area = int64_t(ARect.RowTo - ARect.RowFrom + 1) * (ARect.ColumnTo - ARect.ColumnFrom + 1);
    // The cheaper walk is chosen: probing each position when the area is smaller than the cell
    // count (9 probes for 3 x 3 among 1000 cells), otherwise one pass over all cells.
    if (area < Count()) {
        for (int row = ARect.RowFrom; row <= ARect.RowTo; ++row)
            for (int column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column)
                if (TCell* cell = FindCell(row, column))
                    Apply(*cell);
        return;
    }
    for (int i = 0; i < Count(); ++i) {
        TCell* cell = CellByIndex(i);
        if (CellInRect(cell->Row(), cell->Col(), ARect))
            Apply(*cell);
    }
}

void TCells::ClearCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn) {
    // The range is clamped to the sheet, and the sheet is told about the clamped rectangle before
    // any cell goes.
    const int top = std::max(ATopRow, 0), bottom = std::min(ABottomRow, XLSMaxRow);
    const int left = std::max(ALeftColumn, 0), right = std::min(ARightColumn, XLSMaxColumn);
    if (bottom < top || right < left)
        return; // no cell there
    if (FOwner)
        FOwner->BeforeCellsWrite({uint16_t(top), uint16_t(bottom), uint8_t(left), uint8_t(right), 0});
    RemoveAndRekey([&](TCell* cell) {
        return cell->Row() >= ATopRow && cell->Row() <= ABottomRow && cell->Col() >= ALeftColumn &&
               cell->Col() <= ARightColumn;
    });
}

void TCells::MoveCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                            int ADestLeftColumn) {
    if (ARightColumn < ALeftColumn || ABottomRow < ATopRow ||
        (ADestTopRow == ATopRow && ADestLeftColumn == ALeftColumn))
        return;
    const auto move = [&] {
        MoveOrCopyCells(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, true);
    };
    // Without a sheet, the cells move directly. Otherwise ShiftCells receives the block, the
    // offsets and the move as a callback.
    if (!FOwner)
        return move();
    FOwner->ShiftCells(TCellShift::OfBlock({uint16_t(ATopRow), uint16_t(ABottomRow), uint8_t(ALeftColumn),
                                            uint8_t(ARightColumn), 0},
                                           ADestTopRow - ATopRow, ADestLeftColumn - ALeftColumn),
                       move);
}

void TCells::CopyCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                            int ADestLeftColumn) {
    MoveOrCopyCells(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, false);
}

void TCells::MoveOrCopyCells(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                             int ADestLeftColumn, bool Move) {
    if (ARightColumn < ALeftColumn || ABottomRow < ATopRow ||
        (ADestTopRow == ATopRow && ADestLeftColumn == ALeftColumn))
        return;
    const int rowOffset = ADestTopRow - ATopRow;
    const int columnOffset = ADestLeftColumn - ALeftColumn;
    const TRangeRect source{uint16_t(ATopRow), uint16_t(ABottomRow), uint8_t(ALeftColumn),
                            uint8_t(ARightColumn), 0};
    if (!Move && FOwner)
        FOwner->CheckCellCopy(source, rowOffset, columnOffset); // before anything changes
    // The source cells are collected before anything changes.
    std::vector<TCell*> sources;
    for (int i = 0; i < Count(); ++i) {
        TCell* cell = CellByIndex(i);
        if (CellInRect(cell->Row(), cell->Col(), source))
            sources.push_back(cell);
    }
    ClearTmpItem();
    if (!Move && FOwner)
        FOwner->CopyCellArrays(source, rowOffset, columnOffset);
    if (Move) {
        // Every cell where the block lands goes, as in a cut and paste; the moved cells keep their
        // objects.
        const auto landing = OffsetRect(source, rowOffset, columnOffset);
        // Moved cells are excluded from the landing check. Moving rows 0-1 down one row lands on
        // row 1, yet the cells from row 1 stay because they are moving themselves.
        std::unordered_set<const TCell*> moved(sources.begin(), sources.end());
        std::unordered_set<const TCell*> doomed;
        // Cells that would leave the sheet are removed instead of moved.
        for (TCell* cell : sources)
            if (!ValidRow(cell->Row() + rowOffset) || !ValidColumn(cell->Col() + columnOffset))
                doomed.insert(cell);
        if (landing)
            for (int i = 0; i < Count(); ++i) {
                TCell* cell = CellByIndex(i);
                if (!moved.count(cell) && CellInRect(cell->Row(), cell->Col(), *landing))
                    doomed.insert(cell);
            }
        for (TCell* cell : sources)
            if (!doomed.count(cell)) {
                cell->FRow = uint16_t(cell->Row() + rowOffset);
                cell->FCol = uint8_t(cell->Col() + columnOffset);
            }
        // Removes the doomed cells; the moved cells, whose coordinates changed, are keyed again.
        RemoveAndRekey([&](TCell* cell) { return doomed.count(cell) > 0; });
        return;
    }
    // Copy from a snapshot, so that overlapping blocks read every source before it is overwritten.
    struct TSnapshot {
        int Row, Col;
        TCell::TContent Content;
    };
    std::vector<TSnapshot> snapshot;
    // Each snapshot holds its own reference to a text handle.
    for (TCell* cell : sources)
        snapshot.push_back({cell->Row(), cell->Col(), cell->Content()});
    for (const TSnapshot& s : snapshot) {
        const int row = s.Row + rowOffset, column = s.Col + columnOffset;
        if (!ValidRow(row) || !ValidColumn(column)) {
            // No cell takes this content, so the reference held for it is released here.
            if (s.Content.Value.Kind == TValueKind::Text)
                FCommonWorkbookCellData->Strings->Release(s.Content.Value.Text);
            continue;
        }
        TCell* target = GetCell(row, column);
        target->TakeContent(s.Content);
        target->StoreItem();
        // A copied formula is adjusted by the same offsets the cell moved.
        if (FOwner && target->HasTexts())
            FOwner->Workbook()->OffsetCopiedFormula(*target, rowOffset, columnOffset);
    }
    // The sheet's rules for the block are copied once all cells are in place.
    if (FOwner)
        FOwner->CopyCellRules(source, rowOffset, columnOffset);
}
