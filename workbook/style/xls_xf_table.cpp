/*
 * Converts cell formats between TXFData, a 23-byte packed image used as the table's de-duplication
 * key, and the 20-byte XF record body. TVirtualXFTable edits entries the way the font table does:
 * load an entry into the buffer, change the record, then save it to get an index. It also keeps
 * the default format's image, so that it can find or re-add that format after the table is
 * replaced. The results of earlier field changes are cached by 64-bit key in a hash, with a small
 * direct-mapped array in front of it.
 */
#include "workbook/style/xls_xf_table.h"

#include "workbook/core/byte_writer.h"

#include <QtEndian>

namespace {

// Two words (font and number format) plus 19 one-byte fields: 4 + 19 = 23.
constexpr int XFImageSize = 23;

uint16_t Word(const QByteArray& b, int offset) {
    return qFromLittleEndian<uint16_t>(b.constData() + offset);
}

uint32_t DWord(const QByteArray& b, int offset) {
    return qFromLittleEndian<uint32_t>(b.constData() + offset);
}

// A border colour is only written for a side that has a line.
uint32_t BorderBits(TXLBorderStyle style, TXLColorIndex color) {
    // Seven bits of BIFF index, so colour index 1 writes 8.
    return style == bsNone ? 0 : uint32_t(XLColorIndexToBIFF(color)) & 0x7F;
}

} // namespace

QByteArray PackXFData(const TXFData& d) {
    TByteWriter image(XFImageSize);
    image.Word(d.FontIndex).Word(d.FormatIndex);
    for (int v : {int(d.HAlign), int(d.VAlign), int(d.Rotation), int(d.Wrap), int(d.FillPattern), d.FgColor,
                  d.BgColor, int(d.Merge), int(d.Indent), d.LeftBorderColor, d.RightBorderColor,
                  d.TopBorderColor, d.BottomBorderColor, int(d.LeftBorderStyle), int(d.RightBorderStyle),
                  int(d.TopBorderStyle), int(d.BottomBorderStyle), int(d.StyleXF), int(d.Locked)})
        image.Byte(uint8_t(v));
    return image.Take();
}

TXFData UnpackXFData(const QByteArray& Image) {
    TXFData d;
    if (Image.size() < XFImageSize)
        return d;
    const auto* b = reinterpret_cast<const uint8_t*>(Image.constData());
    d.FontIndex = Word(Image, 0);
    d.FormatIndex = Word(Image, 2);
    d.HAlign = TCellHAlignment(b[4]);
    d.VAlign = TCellVAlignment(b[5]);
    d.Rotation = b[6];
    d.Wrap = b[7];
    d.FillPattern = TXLPattern(b[8]);
    d.FgColor = b[9];
    d.BgColor = b[10];
    d.Merge = b[11];
    d.Indent = b[12];
    d.LeftBorderColor = b[13];
    d.RightBorderColor = b[14];
    d.TopBorderColor = b[15];
    d.BottomBorderColor = b[16];
    d.LeftBorderStyle = TXLBorderStyle(b[17]);
    d.RightBorderStyle = TXLBorderStyle(b[18]);
    d.TopBorderStyle = TXLBorderStyle(b[19]);
    d.BottomBorderStyle = TXLBorderStyle(b[20]);
    d.StyleXF = b[21];
    d.Locked = b[22];
    return d;
}

QByteArray BuildXFRecord(const TXFData& d) {
    TByteWriter body;
    body.Word(d.FontIndex);
    body.Word(d.FormatIndex);
    // Bit 0 is the lock flag; a style format also sets bit 2 and the high bits.
    body.Word(uint16_t((d.Locked ? 0x0001 : 0) | (d.StyleXF ? 0x0004 | 0xFFF0 : 0)));
    body.Word(uint16_t((int(d.HAlign) & 0x07) | (d.Wrap ? 0x08 : 0) | ((int(d.VAlign) & 0x07) << 4) |
                       (d.Rotation << 8)));
    // Only the low four bits of the indent are kept, so 17 writes 1; merge is bit 5.
    body.Word(uint16_t((d.Indent & 0x0F) | (d.Merge ? 0x20 : 0) | 0x0400));
    // One nibble per edge style: left, right, top, then bottom, from the low end.
    body.Word(uint16_t((int(d.LeftBorderStyle) & 0xF) | ((int(d.RightBorderStyle) & 0xF) << 4) |
                       ((int(d.TopBorderStyle) & 0xF) << 8) | ((int(d.BottomBorderStyle) & 0xF) << 12)));
    body.Word(uint16_t(BorderBits(d.LeftBorderStyle, d.LeftBorderColor) |
                       (BorderBits(d.RightBorderStyle, d.RightBorderColor) << 7)));
    // Top colour in bits 0..6, bottom colour in bits 7..13, fill pattern in bits 26..31; the word
    // before holds left and right colours the same way.
    body.DWord(BorderBits(d.TopBorderStyle, d.TopBorderColor) |
               (BorderBits(d.BottomBorderStyle, d.BottomBorderColor) << 7) |
               ((uint32_t(d.FillPattern) & 0x3F) << 26));
    // A solid fill shows its first colour, so the background goes there.
    const bool solid = d.FillPattern == xlPatternSolid;
    // For example, a solid fill with BgColor 10 and FgColor 57 writes 17 and then 64;
    // ParseXFRecord swaps them back.
    const uint32_t first = uint32_t(XLColorIndexToBIFF(solid ? d.BgColor : d.FgColor)) & 0x7F;
    const uint32_t second = uint32_t(XLColorIndexToBIFF(solid ? d.FgColor : d.BgColor)) & 0x7F;
    body.Word(uint16_t(first | (second << 7)));
    return body.Take();
}

TXFData ParseXFRecord(const QByteArray& Body) {
    TXFData d;
    // A body shorter than the 20 bytes gives the default format.
    if (Body.size() < 20)
        return d;
    d.FontIndex = Word(Body, 0);
    d.FormatIndex = Word(Body, 2);
    const uint16_t protection = Word(Body, 4);
    d.Locked = protection & 0x0001;
    d.StyleXF = protection & 0x0004;
    const uint16_t align = Word(Body, 6);
    // Out-of-range field values clamp to the enum's last member rather than being cast to a value
    // the enum lacks.
    d.HAlign = TCellHAlignment(std::min(align & 0x07, int(xlHAlignCenterAcrossSelection)));
    d.Wrap = align & 0x08;
    d.VAlign = TCellVAlignment(std::min((align >> 4) & 0x07, int(xlVAlignJustify)));
    d.Rotation = uint8_t(align >> 8);
    d.Indent = Word(Body, 8) & 0x0F;
    d.Merge = Word(Body, 8) & 0x20;
    const uint16_t styles = Word(Body, 10);
    auto style = [](int v) { return TXLBorderStyle(std::min(v & 0xF, int(bsSlantedDashDot))); };
    d.LeftBorderStyle = style(styles);
    d.RightBorderStyle = style(styles >> 4);
    d.TopBorderStyle = style(styles >> 8);
    d.BottomBorderStyle = style(styles >> 12);
    // The colour of an edge without a line is none (the writer writes 0 for it): it reads as the default,
    // so that a format read back is the format written.
    const auto color = [](TXLBorderStyle Style, uint32_t Bits) {
        return Style == bsNone ? TXFData().LeftBorderColor : BIFFToXLColorIndex(uint16_t(Bits & 0x7F));
    };
    const uint16_t sideColors = Word(Body, 12);
    d.LeftBorderColor = color(d.LeftBorderStyle, sideColors);
    d.RightBorderColor = color(d.RightBorderStyle, sideColors >> 7);
    const uint32_t lines = DWord(Body, 14);
    d.TopBorderColor = color(d.TopBorderStyle, lines);
    d.BottomBorderColor = color(d.BottomBorderStyle, lines >> 7);
    // The six pattern bits can hold up to 63; anything past the last pattern reads as that
    // pattern.
    d.FillPattern = TXLPattern(std::min(int(lines >> 26), int(xlPatternGray8)));
    const uint16_t fill = Word(Body, 18);
    // A zero field, or any value outside 8..65, reads as index 1.
    const TXLColorIndex first = BIFFToXLColorIndex(fill & 0x7F);
    const TXLColorIndex second = BIFFToXLColorIndex((fill >> 7) & 0x7F);
    const bool solid = d.FillPattern == xlPatternSolid;
    // Undoes the swap that BuildXFRecord makes for solid fills.
    d.BgColor = solid ? first : second;
    d.FgColor = solid ? second : first;
    return d;
}

bool IsPlainXF(const TXFData& d) {
    // The font, alignment, rotation and every colour are ignored; the format must also be locked.
    return d.FormatIndex == 0 && !d.Wrap && d.FillPattern == xlPatternNone && !d.Merge && d.Indent == 0 &&
           d.Locked && d.LeftBorderStyle == bsNone && d.RightBorderStyle == bsNone &&
           d.TopBorderStyle == bsNone && d.BottomBorderStyle == bsNone;
}

TXLColorIndex* XFBorderColor(TXFData& Data, TCellBorderIndex Edge) {
    switch (Edge) {
    case xlBorderLeft:
        return &Data.LeftBorderColor;
    case xlBorderRight:
        return &Data.RightBorderColor;
    case xlBorderTop:
        return &Data.TopBorderColor;
    case xlBorderBottom:
        return &Data.BottomBorderColor;
    default:
        // xlBorderAll has no single field, so callers must check for null.
        return nullptr;
    }
}

TXLBorderStyle* XFBorderStyle(TXFData& Data, TCellBorderIndex Edge) {
    switch (Edge) {
    case xlBorderLeft:
        return &Data.LeftBorderStyle;
    case xlBorderRight:
        return &Data.RightBorderStyle;
    case xlBorderTop:
        return &Data.TopBorderStyle;
    case xlBorderBottom:
        return &Data.BottomBorderStyle;
    default:
        return nullptr;
    }
}

// ---- TVirtualXFTable

TVirtualXFTable::TVirtualXFTable() {
    ClearBuffer();
    // The empty buffer differs from any packed image, so this save appends the default format as
    // entry 0.
    SaveChangedBuffer();
    FDefaultIndex = 0;
    // Loading it back makes FDefaultBuffer hold exactly the stored image and starts the buffer on
    // entry 0.
    LoadXFToBuffer(0);
    FDefaultBuffer = FBuffer;
}

void TVirtualXFTable::Clear() {
    FDataTable.Clear();
    // The remembered indexes point into the old entries, so they are dropped with them.
    ForgetChanges();
    ClearBuffer();
}

TXFData& TVirtualXFTable::ClearBuffer() {
    FBuffer.clear();
    FXFData = TXFData();
    return FXFData;
}

TXFData& TVirtualXFTable::LoadXFToBuffer(int AIndex) {
    if (AIndex < 0 || AIndex >= Count())
        return ClearBuffer();
    FBuffer = FDataTable.Items(AIndex);
    FXFData = UnpackXFData(FBuffer);
    return FXFData;
}

bool TVirtualXFTable::RecallChangeSlow(uint64_t Key, int& Index) const {
    const auto it = FChanges.constFind(Key);
    if (it == FChanges.constEnd())
        return false;
    Index = *it;
    // Moves the hash hit into its recent slot, replacing any key that shared the slot; FRecent is
    // mutable, so this works in a const method.
    FRecent[RecentSlot(Key)] = {Key, Index};
    return true;
}

int TVirtualXFTable::SaveChangedBuffer() {
    // An unchanged record returns the loaded entry's index; a changed one finds or appends its
    // image.
    return FDataTable.ChangeItem(FBuffer, PackXFData(FXFData));
}

int TVirtualXFTable::SaveChangedBufferWithDuplicates() {
    // Always a new entry, even when an equal image exists.
    return FDataTable.AddItemWithDuplicates(PackXFData(FXFData));
}

void TVirtualXFTable::UpdateDefaultIndex() {
    // FindItem gives -1 when the image is absent, and DefaultIndex then appends it on the first
    // request.
    FDefaultIndex = FDataTable.FindItem(FDefaultBuffer);
}
