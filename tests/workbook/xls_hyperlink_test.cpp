/*
 * Tests the hyperlink body writer and parser. BuildHyperlinkData turns an address and a link type
 * into a body, and ParseHyperlinkData reads a body that starts with a cell range back into the
 * address, its type and the range. One test checks the type chosen for each address and the flags
 * written, another feeds in damaged bodies that must each raise EXLSError with a fixed message,
 * and the last reads a file moniker built by hand without its UTF-16 part.
 */
#include "workbook/core/xls_error.h"
#include "workbook/model/xls_hyperlink.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Prepends an 8-byte cell range, which the parser must read back as rows 2–3 and columns 1–4, as
// the checks in AutomaticTypesAndFlags expect.
QByteArray WithRange(const QByteArray& data) {
    return QByteArray("\x02\x00\x03\x00\x01\x00\x04\x00", 8) + data;
}

// Reads the 32-bit little-endian flags word at offset 20 of a body built without the range.
uint32_t Flags(const QByteArray& data) {
    return qFromLittleEndian<uint32_t>(data.constData() + 20);
}

} // namespace

TEST(Hyperlink, AutomaticTypesAndFlags) {
    const struct {
        const char* address;
        TCellHyperlinkType given, parsed;
        uint32_t flags;
    } cases[] = {
        {"someone@example.com", hltAuto, hltURL, 0x03},
        {"http://example.com/a?b=c", hltAuto, hltURL, 0x03},
        {"C:\\a.xls", hltAuto, hltFile, 0x03},
        {"a.xls", hltFile, hltFile, 0x01},
        {"a.xls", hltAuto, hltURL, 0x03},
        {"\\\\server\\share\\b.xls", hltAuto, hltUNC, 0x103},
        {"Sheet2!A1", hltAuto, hltCurrentWorkbook, 0x08},
        {"Ünlü Şirket!B2", hltAuto, hltCurrentWorkbook, 0x08},
    };
    // Each address must come back unchanged, including the non-ASCII sheet name; "a.xls" is read
    // as a file link only when hltFile is given, and as a URL under hltAuto.
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QByteArray data = BuildHyperlinkData(address, c.given);
        EXPECT_EQ(Flags(data), c.flags) << c.address;
        TCellHyperlinkType type = hltAuto;
        int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
        EXPECT_EQ(ParseHyperlinkData(WithRange(data), type, r1, r2, c1, c2), address) << c.address;
        EXPECT_EQ(type, c.parsed) << c.address;
        EXPECT_EQ(r1, 2);
        EXPECT_EQ(r2, 3);
        EXPECT_EQ(c1, 1);
        EXPECT_EQ(c2, 4);
    }
}

TEST(Hyperlink, DamagedBodiesRaise) {
    const QByteArray url = WithRange(BuildHyperlinkData("http://example.com", hltURL));
    QByteArray otherMoniker = url;
    // Offset 32 is offset 24 of the body once the 8 range bytes come first, the first byte of the
    // 16-byte class id by the offsets used in FileMonikerWithShortPathOnly.
    otherMoniker[32] = 'X';
    QByteArray hugeCount = url;
    qToLittleEndian<uint32_t>(0x7FFFFFFF, hugeCount.data() + 48);
    QByteArray displayName = url; // claims a display name that is not there
    // Offset 28 is the flags word that Flags reads, 20 plus the 8 range bytes.
    qToLittleEndian<uint32_t>(0x17, displayName.data() + 28);
    const QByteArray file = WithRange(BuildHyperlinkData("C:\\x\\a.xls", hltFile));
    // The bodies cover one too short for a header, a wrong class id, a huge count, a cut URL, a
    // false flag and a file body missing its last 4 bytes.
    for (const QByteArray& body : {QByteArray(31, '\0'), otherMoniker, hugeCount, url.left(40), displayName,
                                   file.left(file.size() - 4)}) {
        TCellHyperlinkType type;
        int r1, r2, c1, c2;
        try {
            ParseHyperlinkData(body, type, r1, r2, c1, c2);
            ADD_FAILURE() << body.toHex().toStdString();
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Message(), "Invalid data. Error in hyperlink.");
        }
    }
}

TEST(Hyperlink, FileMonikerWithShortPathOnly) {
    // A file moniker without the UTF-16 part gives the 8-bit path.
    QByteArray data = BuildHyperlinkData("C:\\b.xls", hltFile);
    const int at = 24 + 16; // after header and class id
    QByteArray moniker;
    moniker.append("\0\0", 2);
    moniker.append("\x09\0\0\0", 4);
    moniker.append("C:\\b.xls\0", 9);
    moniker.append("\xFF\xFF\xAD\xDE", 4);
    moniker.append(QByteArray(20, '\0'));
    moniker.append("\0\0\0\0", 4);
    // The built moniker after byte 40 gives way to this hand-made one: the 8-bit path "C:\b.xls"
    // with its terminator, length 9, and no UTF-16 part after it.
    data = data.left(at) + moniker;
    TCellHyperlinkType type;
    int r1, r2, c1, c2;
    EXPECT_EQ(ParseHyperlinkData(WithRange(data), type, r1, r2, c1, c2), "C:\\b.xls");
    EXPECT_EQ(type, hltFile);
}
