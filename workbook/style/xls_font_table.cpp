/*
 * Converts fonts between the TFontData record, a fixed-size packed image used as the table's
 * de-duplication key, and the FONT record body. TVirtualFontTable keeps the packed images plus one
 * working record. LoadFontToBuffer fills that record from an entry and keeps the entry's image.
 * Callers then edit the record, and SaveChangedBuffer packs it and returns the matching index,
 * adding an entry only for a new image.
 */
#include "workbook/style/xls_font_table.h"

#include "workbook/core/byte_writer.h"

#include <QtEndian>
#include <algorithm>

namespace {

// Four flag bytes, then one byte each for underline style, script style and colour index, then the
// height word and every name unit as a word: 7 + 2 + 200 = 209 bytes.
constexpr int FontImageSize = 9 + 2 * FontNameUnits;

// The record's underline byte for each TXLFontUnderlineStyle, indexed by the enum value.
const uint8_t UnderlineBytes[] = {0x00, 0x01, 0x02, 0x21, 0x22};

uint16_t ImageWord(const QByteArray& b, int offset) {
    return qFromLittleEndian<uint16_t>(b.constData() + offset);
}

} // namespace

TFontData DefaultFontData() {
    TFontData data;
    SetFontName(data, QStringLiteral("Arial"));
    return data;
}

QByteArray PackFontData(const TFontData& Data) {
    TByteWriter image(FontImageSize);
    for (bool flag : {Data.Bold, Data.Italic, Data.Underline, Data.StrikeOut})
        image.Byte(flag ? 1 : 0);
    image.Byte(uint8_t(Data.UnderlineStyle)).Byte(uint8_t(Data.SSStyle)).Byte(uint8_t(Data.ColorIndex));
    image.Word(Data.Height);
    for (char16_t unit : Data.Name)
        image.Word(unit);
    return image.Take();
}

TFontData UnpackFontData(const QByteArray& Image) {
    TFontData data;
    // A short or empty image, such as the empty buffer, unpacks as the default font instead of
    // being read past its end.
    if (Image.size() < FontImageSize)
        return DefaultFontData();
    const auto* b = reinterpret_cast<const uint8_t*>(Image.constData());
    data.Bold = b[0];
    data.Italic = b[1];
    data.Underline = b[2];
    data.StrikeOut = b[3];
    data.UnderlineStyle = TXLFontUnderlineStyle(b[4]);
    data.SSStyle = TXLFontSSStyle(b[5]);
    data.ColorIndex = b[6];
    data.Height = ImageWord(Image, 7);
    for (int i = 0; i < FontNameUnits; ++i)
        data.Name[size_t(i)] = ImageWord(Image, 9 + 2 * i);
    return data;
}

QString FontNameOf(const TFontData& Data) {
    // The name ends at the first zero unit; SetFontName keeps the last unit zero, so a terminator
    // is always found.
    const auto end = std::find(Data.Name.begin(), Data.Name.end(), u'\0');
    return QString(reinterpret_cast<const QChar*>(Data.Name.data()), qsizetype(end - Data.Name.begin()));
}

void SetFontName(TFontData& Data, const QString& Name) {
    Data.Name.fill(0);
    // The last unit stays 0 so that every name keeps its terminator.
    const qsizetype count = std::min<qsizetype>(Name.size(), FontNameUnits - 1);
    for (qsizetype i = 0; i < count; ++i)
        Data.Name[size_t(i)] = Name[i].unicode();
}

QByteArray BuildFontRecord(const TFontData& Data) {
    TByteWriter body;
    // Points to twips at 20 per point, so 10 points writes 200.
    body.Word(uint16_t(Data.Height * 20));
    // Bit 0 repeats the weight for readers that take bold from the flags.
    body.Word(
        uint16_t((Data.Bold ? 0x0001 : 0) | (Data.Italic ? 0x0002 : 0) | (Data.StrikeOut ? 0x0008 : 0)));
    body.Word(uint16_t(XLColorIndexToBIFF(Data.ColorIndex)));
    body.Word(Data.Bold ? 700 : 400);
    body.Word(uint16_t(Data.SSStyle));
    // Styles outside the table are clamped to its ends before the lookup.
    uint8_t underline = UnderlineBytes[std::clamp(int(Data.UnderlineStyle), 0, 4)];
    // The Underline flag with no underline style still writes a single underline.
    if (Data.Underline && underline == 0)
        underline = 0x01;
    body.Byte(underline);
    body.Byte(0); // family
    body.Byte(1); // character set
    body.Byte(0);
    const QString name = FontNameOf(Data);
    // The name length in units, then a flag byte with bit 0 set, which ParseFontRecord reads as
    // two-byte units.
    body.Byte(uint8_t(name.size())).Byte(1);
    for (QChar c : name)
        body.Word(c.unicode());
    return body.Take();
}

TFontData ParseFontRecord(const QByteArray& Body) {
    TFontData data = DefaultFontData();
    // A body shorter than the 16 fixed bytes gives the default font.
    if (Body.size() < 16)
        return data;
    // Twips to points, halves to even as the floating-point rounding did, in integers: the maths
    // library's code would be paged in on a fresh read for this alone.
    const unsigned twips = ImageWord(Body, 0), points = twips / 20, rest = twips % 20;
    // For example, 210 twips is 10 remainder 10 and 10 is even, so 10 points; 230 twips is 11
    // remainder 10 and 11 is odd, so 12; 215 twips rounds up to 11.
    data.Height = uint16_t(points + (rest > 10 || (rest == 10 && points % 2 == 1) ? 1 : 0));
    const uint16_t flags = ImageWord(Body, 2);
    data.Italic = flags & 0x0002;
    data.StrikeOut = flags & 0x0008;
    data.ColorIndex = BIFFToXLColorIndex(ImageWord(Body, 4));
    // Only a weight of exactly 700 reads as bold.
    data.Bold = ImageWord(Body, 6) == 700;
    const uint16_t escapement = ImageWord(Body, 8);
    // Escapement values above 2 fall back to none.
    data.SSStyle = escapement <= 2 ? TXLFontSSStyle(escapement) : xlFontSSNone;
    const uint8_t underline = uint8_t(Body[10]);
    data.Underline = underline != 0;
    // An unknown underline byte reads as a single underline.
    data.UnderlineStyle = underline ? xlFontUnderlineSingle : xlFontUnderlineNone;
    for (int i = 0; i < 5; ++i)
        if (UnderlineBytes[i] == underline)
            data.UnderlineStyle = TXLFontUnderlineStyle(i);
    const int length = uint8_t(Body[14]);
    const bool wide = uint8_t(Body[15]) & 1;
    QString name;
    for (int i = 0; i < length; ++i) {
        const int offset = 16 + (wide ? 2 * i : i);
        // A name longer than the body is cut at the last whole unit instead of being read past the
        // end.
        if (offset + (wide ? 2 : 1) > Body.size())
            break;
        name.append(QChar(wide ? ImageWord(Body, offset) : uint8_t(Body[offset])));
    }
    SetFontName(data, name);
    return data;
}

// ---- TVirtualFontTable

TVirtualFontTable::TVirtualFontTable() {
    // The empty buffer never equals a packed image, so this save appends the default font as entry
    // 0.
    ClearBuffer();
    SaveChangedBuffer();
}

void TVirtualFontTable::Clear() {
    // Unlike the constructor, this leaves the table empty; the next save adds the first entry.
    FDataTable.Clear();
    ClearBuffer();
}

TFontData& TVirtualFontTable::ClearBuffer() {
    FBuffer.clear();
    FFontData = DefaultFontData();
    return FFontData;
}

TFontData& TVirtualFontTable::LoadFontToBuffer(int AIndex) {
    if (AIndex < 0 || AIndex >= Count())
        return ClearBuffer();
    FBuffer = FDataTable.Items(AIndex);
    FFontData = UnpackFontData(FBuffer);
    return FFontData;
}

int TVirtualFontTable::SaveChangedBuffer() {
    // For an unchanged record, ChangeItem returns the loaded entry's own index; otherwise it finds
    // an equal entry or appends one.
    return FDataTable.ChangeItem(FBuffer, PackFontData(FFontData));
}

int TVirtualFontTable::SaveChangedBufferWithDuplicates() {
    // Appends even when an equal image exists, so the index is always that of a new entry.
    return FDataTable.AddItemWithDuplicates(PackFontData(FFontData));
}
