/*
 * Tests TXLSLinkTable, which turns the reference and name texts of formulas into items (a document
 * plus a first and last sheet) that point into documents: the local workbook, external workbooks
 * and an add-in document that holds names nothing else defines. The fixture gives the local
 * document two sheets before any parse, so references to them resolve and references to other
 * sheets fail. Parsing fills a TXLSLinkParameters and may add documents, names and items, and
 * compiling turns parameters back into text. The Get…Data methods write record bodies and the Add…
 * methods read them into a fresh table, so most checks compare a body with what reads back from
 * it.
 */
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/xls_link_table.h"
#include "workbook_test_util.h"

#include <gtest/gtest.h>

namespace {

class LinkTableTest : public ::testing::Test {
protected:
    // Adds the local sheets before any reference is parsed, so texts naming Sheet1 (index 0) or My
    // Sheet (index 1) resolve and other sheet names fail.
    void SetUp() override {
        links.LocalDocument().AddSheetName(QStringLiteral("Sheet1"));
        links.LocalDocument().AddSheetName(QStringLiteral("My Sheet"));
        links.AddLocalSheetIndexes();
    }
    // Parses text into fresh parameters. A failed parse fails the test and prints the text, but
    // the partly filled parameters are still returned so the test can go on.
    TXLSLinkParameters Parse(const QString& text) {
        TXLSLinkParameters link;
        link.LinkText = text;
        EXPECT_TRUE(links.ParseLinkText(link)) << text.toStdString();
        return link;
    }
    TXLSLinkTable links;
};

TEST_F(LinkTableTest, ResolvesReferenceTexts) {
    // $B3: column B is index 1 and absolute, and row 3 is index 2 and relative, because rows and
    // columns count from 0.
    TXLSLinkParameters cell = Parse(QStringLiteral("$B3"));
    EXPECT_EQ(cell.LinkType, tlLocalRef);
    EXPECT_EQ(cell.RowFrom, 2);
    EXPECT_EQ(cell.ColumnFrom, 1);
    EXPECT_TRUE(cell.ColumnFromIsAbsolute);
    EXPECT_FALSE(cell.RowFromIsAbsolute);

    // The quoted sheet name may hold a blank. C9 gives RowTo 8 and ColumnTo 2.
    TXLSLinkParameters area = Parse(QStringLiteral("'My Sheet'!A1:$C$9"));
    EXPECT_EQ(area.LinkType, tl3dRect);
    // The item names document 0, the local one, with sheet 1 as both its first and its last sheet.
    EXPECT_EQ(links.Items(area.ExternSheetIndex), (TXLSLinkTableItem{0, 1, 1}));
    EXPECT_EQ(area.RowTo, 8);
    EXPECT_EQ(area.ColumnTo, 2);
    EXPECT_TRUE(area.RowToIsAbsolute && area.ColumnToIsAbsolute);

    // A first and a last sheet joined by a colon make a reference across sheets.
    EXPECT_EQ(Parse(QStringLiteral("Sheet1:'My Sheet'!A1")).LinkType, tl3dRefMsheet);

    // The same sheet reference is found, not added again.
    const int entries = links.ItemCount();
    // ItemCount is taken before these two parses, so an unchanged count afterwards shows that the
    // second parse found the item of the first.
    EXPECT_EQ(Parse(QStringLiteral("Sheet1!A1")).ExternSheetIndex,
              Parse(QStringLiteral("Sheet1!B2")).ExternSheetIndex);
    EXPECT_EQ(links.ItemCount(), entries);

    // The path comes before the bracketed book name and the sheet name after it. The table joins
    // the path and the book without the brackets into one document name, and stores Data as that
    // document's first sheet.
    TXLSLinkParameters external = Parse(QStringLiteral("'C:\\dir\\[book.xls]Data'!A1:B2"));
    EXPECT_EQ(external.LinkType, tlExternal3dRect);
    const TXLSLinkDocument& doc = links.Documents(links.Items(external.ExternSheetIndex).DocumentIndex);
    EXPECT_EQ(doc.DocumentName, QStringLiteral("C:\\dir\\book.xls"));
    EXPECT_EQ(doc.SheetName(0), QStringLiteral("Data"));
}

TEST_F(LinkTableTest, UnknownIdentifiersAreNamesOfTheAddinDocument) {
    // An identifier with no sheet and no cell address reads as an external name.
    const TXLSLinkParameters x = Parse(QStringLiteral("X"));
    EXPECT_EQ(x.LinkType, tlExternalName);
    // XLSNoSheet at both ends: names of the add-in document belong to no sheet.
    const TXLSLinkTableItem item = links.Items(x.ExternSheetIndex);
    EXPECT_EQ(item.FirstSheet, XLSNoSheet);
    EXPECT_EQ(item.LastSheet, XLSNoSheet);
    EXPECT_TRUE(links.Documents(item.DocumentIndex).IsAddin);
    const int documents = links.DocumentCount();
    // Parsing X again finds both the name and the item of the first parse.
    const TXLSLinkParameters again = Parse(QStringLiteral("X"));
    EXPECT_EQ(again.NameIndex, x.NameIndex);
    EXPECT_EQ(again.ExternSheetIndex, x.ExternSheetIndex);
    // A new name takes the next index in the same document. The document count taken after X does
    // not change, so one add-in document holds both names.
    EXPECT_EQ(Parse(QStringLiteral("Y")).NameIndex, x.NameIndex + 1);
    EXPECT_EQ(links.DocumentCount(), documents);

    // Not a name: a reference into a missing sheet, blanks, an empty name part.
    for (const char* text : {"Other!A1", "two words", "Sheet1!", "1abc", ""}) {
        TXLSLinkParameters link;
        link.LinkText = QString::fromUtf8(text);
        // Each text is refused without an exception, and the text is printed with a failed check.
        EXPECT_FALSE(links.ParseLinkText(link)) << text;
    }
}

TEST_F(LinkTableTest, CompilesLinkTextBackAndChecksIndexes) {
    TXLSLinkParameters link = Parse(QStringLiteral("Sheet1:'My Sheet'!A1"));
    // Turned into a sheet link so that compiling writes only the sheet part. The quotes enclose
    // both sheet names together, not each name on its own.
    link.LinkType = tlSheet;
    links.CompileLinkText(link);
    EXPECT_EQ(link.LinkText, QStringLiteral("'Sheet1:My Sheet'"));

    // An apostrophe inside a quoted name is doubled. It reads back as one, is written doubled
    // again, and the book name stays in its brackets.
    link = Parse(QStringLiteral("'[Book.xls]It''s'!A1"));
    link.LinkType = tlSheet;
    links.CompileLinkText(link);
    EXPECT_EQ(link.LinkText, QStringLiteral("'[Book.xls]It''s'"));

    link = Parse(QStringLiteral("MYFUNC"));
    // Compiling gives MYFUNC back only after NameIndex is lowered by one from what parsing set.
    link.NameIndex -= 1;
    links.CompileLinkText(link);
    EXPECT_EQ(link.LinkText, QStringLiteral("MYFUNC"));

    // With default parameters, index 99 lies past the items, so compiling raises EXLSError.
    TXLSLinkParameters bad;
    bad.LinkType = tlSheet;
    bad.ExternSheetIndex = 99;
    EXPECT_THROW(links.CompileLinkText(bad), EXLSError);
    // A local name with index 0 raises too, because the local document of this fixture holds no
    // names.
    bad.LinkType = tlName;
    bad.NameIndex = 0;
    EXPECT_THROW(links.CompileLinkText(bad), EXLSError);
}

TEST_F(LinkTableTest, SupbookBodies) {
    // Document 0 is the local document that the fixture set up. Bodies are compared in hex so that
    // a failure shows the bytes.
    EXPECT_EQ(links.GetSupbookData(0).toHex(), Hex("02000104").toHex());
    // An empty document name adds the add-in document, which becomes document 1.
    links.FindOrAddDocument(QString());
    EXPECT_EQ(links.GetSupbookData(1).toHex(), Hex("0100013a").toHex());

    // The document is found or added by its path. The sheet added afterwards goes into the body
    // written next.
    const int external = links.FindOrAddDocument(QStringLiteral("C:\\dir\\book.xls"));
    links.Documents(external).AddSheetName(QStringLiteral("Data"));
    const QByteArray body = links.GetSupbookData(external);

    // A fresh table reads the three bodies in order: local, external, add-in. Writing the external
    // body again gives the same bytes.
    TXLSLinkTable read;
    read.AddSupbook(links.GetSupbookData(0));
    read.AddSupbook(body);
    read.AddSupbook(Hex("0100013a"));
    ASSERT_EQ(read.DocumentCount(), 3);
    EXPECT_TRUE(read.Documents(0).IsLocal);
    EXPECT_EQ(read.Documents(1).DocumentName, QStringLiteral("C:\\dir\\book.xls"));
    EXPECT_EQ(read.Documents(1).SheetName(0), QStringLiteral("Data"));
    EXPECT_EQ(read.GetSupbookData(1), body);
    EXPECT_TRUE(read.Documents(2).IsAddin);

    // The local document keeps its place in the file's order.
    TXLSLinkTable addinFirst;
    // The add-in body read first takes index 0, so GetLocalDocumentIndex reports 1. Code must ask
    // for the local index and not assume 0.
    addinFirst.AddSupbook(Hex("0100013a"));
    addinFirst.AddSupbook(Hex("03000104"));
    EXPECT_TRUE(addinFirst.Documents(0).IsAddin);
    EXPECT_EQ(addinFirst.GetLocalDocumentIndex(), 1);

    // Adjacent string literals join, so this list holds four bodies: 01, 0100 and two longer ones,
    // each ending before its fields do. Every one raises EXLSError, even on a table that already
    // holds documents.
    for (const char* truncated : {"01", "0100",
                                  "0100"
                                  "0500"
                                  "01"
                                  "4100",
                                  "0200"
                                  "0100"
                                  "00"
                                  "41"
                                  "0300"
                                  "00"
                                  "4142"})
        EXPECT_THROW(read.AddSupbook(Hex(truncated)), EXLSError) << truncated;
}

TEST_F(LinkTableTest, DocumentPaths) {
    // Each encoded literal is split wherever a letter that is also a hex digit follows an escape.
    // A C++ hex escape takes every hex digit after it, so \x03b would be one character.
    const struct {
        const char* path;
        const char16_t* encoded;
    } cases[] = {
        {"C:\\dir\\book.xls", u"\x01\x01"
                              u"Cdir\x03"
                              u"book.xls"},
        {"\\\\server\\share\\b.xls", u"\x01\x01@server\x03share\x03"
                                     u"b.xls"},
        {"book.xls", u"\x01"
                     u"book.xls"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(EncodeDocumentPath(path), QString::fromUtf16(c.encoded)) << c.path;
        // Decoding the encoding gives the path back. The false argument selects path decoding.
        EXPECT_EQ(DecodeDocumentPath(EncodeDocumentPath(path), false), path) << c.path;
    }
    // With true, the separator character between the two parts reads as a vertical bar.
    EXPECT_EQ(DecodeDocumentPath(QStringLiteral("app\x03topic"), true), QStringLiteral("app|topic"));
}

TEST_F(LinkTableTest, ExternnameAndExternsheetBodies) {
    const int addin = links.FindOrAddDocument(QString());
    // MYFUNC becomes name 0 of the add-in document, with no area, no built-in code and sheet index
    // -1.
    links.Documents(addin).AddName(QStringLiteral("MYFUNC"), TRangeRects(), binNoName, -1);
    const QByteArray body = links.GetExternalNameData(addin, 0);
    EXPECT_EQ(body.toHex(), Hex("000000000000"
                                "0601"
                                "4d00590046005500"
                                "4e004300"
                                "02001c17")
                                .toHex());
    // Adds an item for the add-in document with no sheets, after the two items the fixture made
    // for the local sheets. That is why the count word below is 3.
    links.FindOrAddSheetRef(addin, XLSNoSheet, XLSNoSheet);
    const QByteArray sheets = links.GetExternsheetData();
    EXPECT_EQ(sheets.toHex(), Hex("0300"
                                  "000000000000"
                                  "000001000100"
                                  "0100feff feff")
                                  .toHex());

    TXLSLinkTable read;
    EXPECT_THROW(read.AddExternname(body), EXLSError); // no external document yet
    // These supbook bodies give the read table a local document 0 and an add-in document 1. The
    // name read next attaches to document 1, the last one read.
    read.AddSupbook(Hex("02000104"));
    read.AddSupbook(Hex("0100013a"));
    read.AddExternname(body);
    EXPECT_EQ(read.Documents(1).Names(0).Name, QStringLiteral("MYFUNC"));
    // Items 0 and 1 point to the local sheets, and item 2 points to the add-in document with no
    // sheet.
    read.AddExternsheet(sheets);
    EXPECT_EQ(read.ItemCount(), 3);
    EXPECT_EQ(read.Items(2), (TXLSLinkTableItem{1, XLSNoSheet, XLSNoSheet}));

    // The count of 2 asks for two entries, but the body holds only one.
    EXPECT_THROW(read.AddExternsheet(Hex("0200"
                                         "000000000000")),
                 EXLSError);
    // A name body cut off inside its text raises.
    EXPECT_THROW(read.AddExternname(Hex("000000000000"
                                        "0901"
                                        "4100")),
                 EXLSError);
    read.AddExternsheet(Hex("01")); // too short to hold a count: ignored
    EXPECT_EQ(read.ItemCount(), 3);
}

TEST_F(LinkTableTest, DefinedNamesSurviveWriteAndRead) {
    TRangeRects area;
    // Rows 0-9 by columns 0-3, plus the single cell at row 20, column 5.
    area.AddRect(0, 9, 0, 3);
    area.AddRect(20, 20, 5, 5);
    // A print area has no name text of its own: its built-in code names it, and it sits on sheet
    // 1.
    links.LocalDocument().AddName(QString(), area, binPrintArea, 1);
    TRangeRects one;
    one.AddRect(2, 4, 1, 1);
    links.LocalDocument().AddName(QStringLiteral("Prices"), one, binNoName, 0);

    // Name 0 is the print area and name 1 is Prices, in the order they were added.
    const QByteArray printArea = links.GetNameData(0);
    const QByteArray prices = links.GetNameData(1);
    // Only the fixed header is compared byte by byte. The name and the formula after it are
    // checked by reading them back.
    EXPECT_EQ(printArea.left(15).toHex(), Hex("2000"
                                              "00"
                                              "01"
                                              "1a00"
                                              "0000"
                                              "0200"
                                              "00000000"
                                              "00")
                                              .toHex());
    EXPECT_EQ(uint8_t(printArea[15]), 6); // built-in code of Print_Area
    EXPECT_EQ(uint8_t(printArea[16]), 0x29);

    TXLSLinkTable read;
    // The EXTERNSHEET body is read first so that the sheet references inside the names resolve.
    // Without it AddName raises, as the empty table shows below.
    read.AddExternsheet(links.GetExternsheetData());
    read.AddName(printArea);
    read.AddName(prices);
    const TXLSLinkName& a = read.LocalDocument().Names(0);
    // The built-in code brings back the text Print_Area.
    EXPECT_EQ(a.BuiltInName, binPrintArea);
    EXPECT_EQ(a.Name, QStringLiteral("Print_Area"));
    EXPECT_EQ(a.SheetIndex, 1);
    ASSERT_EQ(a.Area.Count(), 2);
    EXPECT_EQ(a.Area.Rect(1), area.Rect(1));
    const TXLSLinkName& p = read.LocalDocument().Names(1);
    EXPECT_EQ(p.Name, QStringLiteral("Prices"));
    EXPECT_EQ(p.SheetIndex, 0);
    ASSERT_EQ(p.Area.Count(), 1);
    EXPECT_EQ(p.Area.Rect(0), one.Rect(0));

    // Hidden names keep their text, not their area; cut bodies fail; a sheet reference past the table
    // raises.
    TXLSLinkName hidden;
    // A copy of Prices whose first option byte is set to 1.
    hidden.RawData = prices;
    hidden.RawData[0] = 0x01;
    EXPECT_FALSE(read.ParseNameData(hidden));
    EXPECT_EQ(hidden.Name, QStringLiteral("Prices"));
    EXPECT_EQ(hidden.Area.Count(), 0);
    // Lengths from 0 up to the body size less 12. Each leaves the body short, and parsing reports
    // false without raising.
    for (int length = 0; length < prices.size() - 11; ++length) {
        TXLSLinkName cut;
        cut.RawData = prices.left(length);
        EXPECT_FALSE(read.ParseNameData(cut)) << length;
    }
    TXLSLinkTable empty;
    EXPECT_THROW(empty.AddName(prices), EXLSError);
}

} // namespace

// The sheet field of a NAME body (offset 8): 0 for a workbook-wide name, else the sheet + 1.
TEST_F(LinkTableTest, RepeatedUserNamesBelongToTheirSheet) {
    TRangeRects cell;
    cell.AddRect(0, 0, 0, 0);
    TXLSLinkDocument& local = links.LocalDocument();
    local.AddName(QStringLiteral("Data"), cell, binNoName, 0);
    local.AddName(QString(), cell, binPrintArea, 0);
    local.AddName(QStringLiteral("DATA"), cell, binNoName, 1);
    local.AddName(QStringLiteral("Other"), cell, binNoName, 1);
    // Every name covers A1. Data on sheet 0 is written workbook-wide (0). The print area keeps its
    // sheet (0 + 1 = 1). DATA repeats Data in another letter case and so stays on its sheet (1 + 1
    // = 2). Other has no repeat and is workbook-wide again (0).
    const int expected[] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uint8_t(links.GetNameData(i)[8]), expected[i]) << i;
}
