/*
 * Builds and reads the hyperlink object of an HLINK record. BuildHyperlinkData picks a link type,
 * guessing it from the address for hltAuto. It writes a fixed class id, a DWord of 2 and the
 * flags, then one of three address layouts: a file moniker, a counted string, or a URL moniker.
 * ParseHyperlinkData takes the whole body, cell range included, reads the flags at a fixed offset,
 * steps past optional names and reads the address back by the same layouts. Every read goes
 * through THyperlinkReader, which throws EXLS_INVALIDHLINK on short or damaged data.
 */
#include "workbook/model/xls_hyperlink.h"

#include "workbook/core/easy_stream.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"

namespace {

const QByteArray StdHlinkClsid = QByteArray::fromHex("d0c9ea79f9bace118c8200aa004ba90b");
const QByteArray UrlMonikerClsid = QByteArray::fromHex("e0c9ea79f9bace118c8200aa004ba90b");
const QByteArray FileMonikerClsid = QByteArray::fromHex("0303000000000000c000000000000046");

// HasDisplayName is tested as a whole mask, so both of its bits must be set.
constexpr uint32_t HasMoniker = 0x01;
constexpr uint32_t HasLocation = 0x08;
constexpr uint32_t HasDisplayName = 0x14;
constexpr uint32_t HasFrameName = 0x80;
constexpr uint32_t MonikerSavedAsString = 0x100;

TCellHyperlinkType AutoType(const QString& address) {
    const QString lower = WideLowerCaseBytes(address);
    if (lower.contains(u'!'))
        return hltCurrentWorkbook;
    if (lower.startsWith(QStringLiteral("\\\\")))
        return hltUNC;
    if (lower.startsWith(QStringLiteral("http")) || lower.contains(u'@') ||
        (!lower.contains(u':') && !lower.contains(u'\\')))
        return hltURL;
    return hltFile;
}

void PutCountedText(TEasyStream& out, const QString& text) {
    // The count is the length plus one for the zero word written after the text. The reader takes
    // count × 2 bytes and cuts at that zero, so "ab" is stored as count 3 followed by six bytes.
    out.WriteDWord(uint32_t(text.size() + 1));
    const QByteArray raw = WideToRawBytes(text);
    out.WriteBytes(raw.constData(), int(raw.size()));
    out.WriteWord(0);
}

// The text up to the first zero character; text without one is returned whole.
QString CutAtZero(const QString& text) {
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Reads of a hyperlink body, each checked against its end.
class THyperlinkReader {
public:
    explicit THyperlinkReader(const QByteArray& body) { FStream.Data() = body; }
    void Seek(int at) { FStream.SetPosition(at); }
    uint16_t Word() {
        uint16_t w = 0;
        Check(FStream.ReadWord(w));
        return w;
    }
    uint32_t DWord() {
        uint32_t d = 0;
        Check(FStream.ReadDWord(d));
        return d;
    }
    QByteArray Bytes(uint64_t count) {
        // The count is checked against the bytes left before anything is read, so a damaged length
        // throws instead of reading past the end.
        Check(count <= uint64_t(FStream.ReadableSize()));
        QByteArray bytes;
        FStream.ReadString(bytes, int(count));
        return bytes;
    }
    void Skip(uint64_t count) { Bytes(count); }
    // The count is widened to 64 bits before doubling, so a length near 2^32 can't wrap into a
    // small number.
    QString CountedText() { return CutAtZero(RawBytesToWide(Bytes(uint64_t(DWord()) * 2))); }

private:
    static void Check(bool ok) {
        if (!ok)
            throw EXLSError(EXLS_INVALIDHLINK);
    }
    TEasyStream FStream;
};

QString ParseFileMoniker(THyperlinkReader& in) {
    // Read in the order BuildHyperlinkData writes a file moniker: a skipped word, a counted ANSI
    // path, 24 skipped bytes, then a size DWord. Zero means there is no wide path; otherwise come
    // the wide path's byte count, a skipped word and the path.
    in.Skip(2);
    QByteArray ansi = in.Bytes(in.DWord());
    if (const qsizetype zero = ansi.indexOf('\0'); zero >= 0)
        ansi.truncate(zero);
    const QString ansiPath = AnsiToWide(ansi);
    in.Skip(24);
    if (in.DWord() == 0)
        return ansiPath;
    const uint32_t bytes = in.DWord();
    in.Skip(2);
    const QString widePath = RawBytesToWide(in.Bytes(bytes));
    // The longer path wins, the wide one on a tie. The writer stores an ANSI path of one zero
    // byte, so its own output reads back the wide path.
    return widePath.size() < ansiPath.size() ? ansiPath : widePath;
}

} // namespace

QByteArray BuildHyperlinkData(const QString& Address, TCellHyperlinkType LinkType) {
    // An explicit LinkType is used as given; only hltAuto goes through AutoType.
    const TCellHyperlinkType type = LinkType == hltAuto ? AutoType(Address) : LinkType;
    uint32_t flags = 0;
    switch (type) {
    case hltFile:
        // Both values carry HasMoniker, so ParseHyperlinkData first reads a file link as hltURL
        // and then moves it to hltFile by its moniker class id.
        flags = Address.contains(u':') ? 0x03 : 0x01;
        break;
    case hltUNC:
        flags = 0x103;
        break;
    case hltCurrentWorkbook:
        flags = HasLocation;
        break;
    default:
        flags = 0x03;
    }
    TEasyStream out;
    out.WriteBytes(StdHlinkClsid.constData(), 16);
    out.WriteDWord(2);
    out.WriteDWord(flags);
    const QByteArray raw = WideToRawBytes(Address);
    switch (type) {
    case hltFile:
        // In order: a zero word, an ANSI path of length 1 holding one zero byte, 24 fixed bytes,
        // then the wide part's size (path bytes plus 6), the path's byte count, a word 3 and the
        // path itself.
        out.WriteBytes(FileMonikerClsid.constData(), 16);
        out.WriteWord(0);
        out.WriteDWord(1);
        out.WriteByte(0);
        out.WriteBytes("\xFF\xFF\xAD\xDE", 4);
        out.WriteBytes(QByteArray(20, '\0').constData(), 20);
        out.WriteDWord(uint32_t(raw.size() + 6));
        out.WriteDWord(uint32_t(raw.size()));
        out.WriteWord(3);
        out.WriteBytes(raw.constData(), int(raw.size()));
        break;
    case hltUNC:
    case hltCurrentWorkbook:
        // Counted text right after the flags, which is what ParseHyperlinkData reads for UNC links
        // and for HasLocation.
        PutCountedText(out, Address);
        break;
    default:
        out.WriteBytes(UrlMonikerClsid.constData(), 16);
        // The size counts the zero word written after the address; the reader cuts the text at
        // that zero.
        out.WriteDWord(uint32_t(raw.size() + 2));
        out.WriteBytes(raw.constData(), int(raw.size()));
        out.WriteWord(0);
    }
    return out.Data();
}

QString ParseHyperlinkData(const QByteArray& Body, TCellHyperlinkType& LinkType, int& RowFirst, int& RowLast,
                           int& ColumnFirst, int& ColumnLast) {
    // The flags sit at offset 28: an 8-byte cell range, a 16-byte class id and a DWord. With the
    // 4-byte flags, 32 bytes is the least a body can hold.
    if (Body.size() < 32)
        throw EXLSError(EXLS_INVALIDHLINK);
    THyperlinkReader in(Body);
    RowFirst = in.Word();
    RowLast = in.Word();
    ColumnFirst = in.Word();
    ColumnLast = in.Word();
    in.Seek(28);
    const uint32_t flags = in.DWord();
    // MonikerSavedAsString takes precedence over HasMoniker; with neither set, the link is taken
    // as pointing into the workbook.
    LinkType = flags & MonikerSavedAsString ? hltUNC : flags & HasMoniker ? hltURL : hltCurrentWorkbook;
    // Display and frame names are read only to step past them, and their text is dropped.
    if ((flags & HasDisplayName) == HasDisplayName)
        in.CountedText();
    if (flags & HasFrameName)
        in.CountedText();
    switch (LinkType) {
    case hltURL: {
        const QByteArray clsid = in.Bytes(16);
        if (clsid == FileMonikerClsid) {
            LinkType = hltFile;
            return ParseFileMoniker(in);
        }
        // Any other moniker class id is refused as damaged data.
        if (clsid != UrlMonikerClsid)
            throw EXLSError(EXLS_INVALIDHLINK);
        return CutAtZero(RawBytesToWide(in.Bytes(in.DWord())));
    }
    case hltUNC:
        return in.CountedText();
    default:
        // A workbook link without HasLocation has no address and gives an empty string.
        return flags & HasLocation ? in.CountedText() : QString();
    }
}
