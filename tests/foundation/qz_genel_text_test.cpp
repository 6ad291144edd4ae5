/*
 * Tests the component's static text helpers through the alias G: accelerator and line-break
 * handling, splitting, item picking, name splitting, a hundred-slot array, named blocks inside
 * text, ANSI file output, numeric sorting, Latin capitals, locale case, HTTP and URL encoding,
 * colours, byte decoding, Base64 of streams and random strings. Each test calls the helpers
 * directly with literal inputs and compares exact results, so the expected strings record the
 * rules: lines come back joined by CRLF, item indexes count from one, and HTTP form encoding
 * writes single ANSI bytes where URL encoding writes UTF-8.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <QBuffer>
#include <QLocale>
#include <gtest/gtest.h>

using G = TQzGenelCmp;

TEST(GenelText, LineBreakEncodingDropsAcceleratorsOneWay) {
    // EncodeLineBreak drops the ampersand and turns both CRLF and a lone LF into the marker, so
    // decoding gives CRLF for each and cannot restore the ampersand.
    const QString encoded = G::EncodeLineBreak("A&b\r\nc\nd", "^M");
    EXPECT_EQ(encoded, "Ab^Mc^Md");
    EXPECT_EQ(G::DecodeLineBreak(encoded, "^M"), "Ab\r\nc\r\nd");
    // A doubled ampersand is dropped entirely rather than kept as one, which leaves the two spaces
    // around it.
    EXPECT_EQ(G::AccellTemizle("&Dosya && &Kaydet"), "Dosya  Kaydet");
}

TEST(GenelText, SplitStringKeepsEmptyPieces) {
    // An empty string gives no pieces but a lone separator gives two empty ones; each character of
    // the separator string splits, and an empty separator leaves the text whole.
    EXPECT_EQ(G::SplitString("", ";"), QStringList());
    EXPECT_EQ(G::SplitString(";", ";"), QStringList({"", ""}));
    EXPECT_EQ(G::SplitString("a;b,,c", ";,"), QStringList({"a", "b", "", "c"}));
    EXPECT_EQ(G::SplitString("abc", ""), QStringList({"abc"}));
}

// Items are trimmed of spaces, as b shows. Index 0 or an index past the end gives empty, and a
// separator longer than one character, or an empty one, returns the whole value for index 1.
TEST(GenelText, GetValueItemsCountsFromOne) {
    const struct {
        QString value;
        int index;
        QString sep, expected;
    } cases[] = {
        {"a; b ;c", 2, ";", "b"}, {"a; b ;c", 3, ";", "c"}, {"x|y", 3, "|", ""},     {"|y", 1, "|", ""},
        {"|y", 2, "|", "y"},      {"a|b", 0, "|", ""},      {"a|b", 1, "||", "a|b"}, // only one character
                                                                                     // separates
        {"a|b", 1, "", "a|b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::GetValueItems(c.value, c.index, c.sep), c.expected)
            << c.value.toStdString() << " #" << c.index;
}

TEST(GenelText, NamesEmptinessAndMembership) {
    // Part 1 is every word but the last and part 2 is the last word; a single word gives empty for
    // both.
    EXPECT_EQ(G::AdSoyadAyir("Ali Veli Yılmaz", 1), "Ali Veli");
    EXPECT_EQ(G::AdSoyadAyir("Ali Veli Yılmaz", 2), "Yılmaz");
    EXPECT_EQ(G::AdSoyadAyir("Ali", 1), "");
    EXPECT_EQ(G::AdSoyadAyir("Ali", 2), "");
    // Text of only spaces, tabs and line breaks counts as empty; QzIn below compares
    // case-sensitively and is false for an empty list.
    EXPECT_TRUE(G::StringEmpty(" \t\r\n"));
    EXPECT_TRUE(G::StringEmpty(""));
    EXPECT_FALSE(G::StringEmpty(" a "));
    EXPECT_TRUE(G::QzIn("b", {"a", "b"}));
    EXPECT_FALSE(G::QzIn("B", {"a", "b"}));
    EXPECT_FALSE(G::QzIn("a", {}));
}

TEST(GenelText, HundredSlotArrayFillsFreeSlots) {
    THundredSlots cells;
    cells[0] = "x";
    // With false, values go into empty slots in order, passing over filled ones, and an empty
    // value takes no slot. With true the slots are cleared first, so only c remains. Once all 100
    // slots are full, new values are dropped.
    G::SetStringArrayYuz(cells, {"a", "", "b"}, false);
    EXPECT_EQ(cells[0], "x");
    EXPECT_EQ(cells[1], "a");
    EXPECT_EQ(cells[2], "b"); // an empty value left its slot free
    G::SetStringArrayYuz(cells, {"c"}, true);
    EXPECT_EQ(cells[0], "c");
    EXPECT_EQ(cells[1], "");
    cells.fill("full");
    G::SetStringArrayYuz(cells, {"dropped"}, false);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), QString("full")), 100);
}

TEST(GenelText, NamedBlocksInsideText) {
    // Block markers match the name regardless of case, and every result is joined with CRLF.
    const QString text = "a\r\n<[X]>\r\n1\r\n2\r\n</[x]>\r\nb";
    EXPECT_EQ(G::StringGetPart(text, "X"), "1\r\n2");
    EXPECT_EQ(G::StringGetPart(text, "Y"), "");
    EXPECT_EQ(G::StringGetPart("a\nb\n</[X]>", "X"),
              "a\r\nb"); // no opening line: all lines before the closing one
    EXPECT_EQ(G::StringDeletePart(text, "X"), "a\r\nb\r\n");
    EXPECT_EQ(G::StringDeletePart("a\n</[X]>\nb", "X"), "a\r\n</[X]>\r\nb\r\n"); // treated as no block

    // A missing block is appended at the end; an existing one is replaced in place, as twice
    // shows.
    const QString once = G::StringSetPart("a\nb", "X", "v1\nv2");
    EXPECT_EQ(once, "a\r\nb\r\n<[X]>\r\nv1\r\nv2\r\n</[X]>\r\n");
    const QString twice = G::StringSetPart(once, "X", "w");
    EXPECT_EQ(twice, "a\r\nb\r\n<[X]>\r\nw\r\n</[X]>\r\n");
    EXPECT_EQ(G::StringGetPart(twice, "x"), "w");

    // The block's value comes back as it was set, empty or with a trailing line break.
    for (const QString value : {"", "v\r\n", "\r\n", "a\r\n\r\nb"}) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(G::StringGetPart(G::StringSetPart("a\r\nb", "X", value), "X"), value);
    }
    // An empty value is written as one empty line, and a value ending in a break gets an extra
    // empty line; that is what lets StringGetPart return each value unchanged.
    EXPECT_EQ(G::StringSetPart("", "X", ""), "<[X]>\r\n\r\n</[X]>\r\n");
    EXPECT_EQ(G::StringSetPart("", "X", "v\n"), "<[X]>\r\nv\r\n\r\n</[X]>\r\n");
}

TEST(GenelText, StringSaveToFileWritesAnsiLines) {
    TempFolder dir;
    // The Turkish letter is written as one byte, and each line, the last included, ends in CRLF.
    G::StringSaveToFile("şu\nbu", dir.File("a.txt"));
    EXPECT_EQ(dir.Read("a.txt"), QByteArray("\xFEu\r\nbu\r\n"));
    // Writing into a missing folder throws Exception.
    EXPECT_THROW(G::StringSaveToFile("x", dir.File("missing/a.txt")), Exception);
}

TEST(GenelText, ExtendedSortSortsNumerically) {
    // Entries are compared as numbers, so -3 comes first and 9 before 10; a single non-numeric
    // entry makes the sort throw EConvertError.
    TStringList list(QStringList{"10", "9", "-3", "100"});
    G::StringListExtendedSort(list);
    EXPECT_EQ(list.ToStringList(), QStringList({"-3", "9", "10", "100"}));
    TStringList bad(QStringList{"1", "x"});
    EXPECT_THROW(G::StringListExtendedSort(bad), EConvertError);
}

TEST(GenelText, PlainLatinCapitals) {
    // Turkish letters fold to plain Latin capitals and the apostrophe becomes a NUL character, so
    // the length stays 8; letters outside that set, such as é and â, are left as they are.
    const QString folded = G::FUPEng("çağrı'lı");
    EXPECT_EQ(folded.size(), 8);
    EXPECT_EQ(folded, QString("CAGRI") + QChar(0) + "LI");
    EXPECT_EQ(G::FUPEng("ÇÖÜĞİŞ çöüğış éâ"), "COUGIS COUGIS éâ");
}

TEST(GenelText, LocaleCaseFollowsTheSystemLocale) {
    const QLocale saved;
    // The Turkish locale is set only around the two calls, so dotted and dotless i take their
    // Turkish cases and the default is restored before any check.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString upper = G::QzUpperCase("iı");
    const QString lower = G::QzLowerCase("İI");
    QLocale::setDefault(saved);
    EXPECT_EQ(upper, "İI");
    EXPECT_EQ(lower, "iı");
    EXPECT_EQ(G::QzUpperCase(""), "");
}

TEST(GenelText, HttpFormEncoding) {
    // Space becomes plus and the listed punctuation stays; slash and ş are percent-encoded, ş as a
    // single byte, and NUL becomes %00.
    EXPECT_EQ(G::HttpEncode("a b*@._-$!'()ş/"), "a+b*@._-$!'()%FE%2F");
    EXPECT_EQ(G::HttpEncode(QString("a") + QChar(0) + "b"), "a%00b");
    // Lowercase hex is accepted, and %% decodes to one percent sign.
    EXPECT_EQ(G::HttpDecode("a+b%FE%2f%%"), "a bş/%");
    const struct {
        QString text, message;
    } errors[] = {
        {"ab%4", "Error decoding URL style (%XX) encoded string at position 3"},
        {"%zz", "Invalid URL encoded character (%zz) at position 1"},
    };
    for (const auto& e : errors) {
        try {
            G::HttpDecode(e.text);
            ADD_FAILURE() << e.text.toStdString();
        } catch (const Exception& x) {
            EXPECT_EQ(x.Message(), e.message);
        }
    }
}

TEST(GenelText, UrlEncoding) {
    // Unlike HttpEncode, space becomes %20, the hyphen is encoded and ş is written as its two
    // UTF-8 bytes; UrlDecode still reads plus as space.
    EXPECT_EQ(G::UrlEncode("a b.ş-"), "a%20b.%C5%9F%2D");
    EXPECT_EQ(G::UrlDecode("a%20b+c%C5%9F"), "a b cş");
    EXPECT_EQ(G::UrlDecode("%FE%"), "ş%"); // not UTF-8: read as ANSI
}

TEST(GenelText, ColourAndBytes) {
    // The colour's low byte is red and is written first, so 0x0000FF gives #FF0000 and 0x123456
    // gives #563412.
    EXPECT_EQ(G::ColorToHTML(0x0000FF), "#FF0000");
    EXPECT_EQ(G::ColorToHTML(0x123456), "#563412");
    // Without a code page, the two UTF-8 bytes come out as two question marks; 65001 reads them as
    // UTF-8, and 1254 reads the single byte.
    EXPECT_EQ(G::BytesToString("ab\xC5\x9F"), "ab??");
    EXPECT_EQ(G::BytesToString("ab\xC5\x9F", 65001), "abş");
    EXPECT_EQ(G::BytesToString("\xFE", 1254), "ş");
}

// Each output line encodes 57 bytes as 76 characters.
TEST(GenelText, Base64OfStreamsHasLinesOf76) {
    QByteArray abc("abc");
    QBuffer small(&abc);
    small.open(QIODevice::ReadOnly);
    EXPECT_EQ(G::StreamToBase64(small), "YWJj");

    QByteArray big(6000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    QBuffer stream(&big);
    stream.open(QIODevice::ReadOnly);
    stream.seek(3); // from the current position
    const QString text = G::StreamToBase64(stream);
    const QStringList lines = text.split("\r\n");
    // Reading starts at offset 3, leaving 5997 bytes. At 57 bytes a line that makes (5997 + 56) /
    // 57 = 106 lines, the last holding 12 bytes.
    EXPECT_EQ(lines.size(), (5997 + 56) / 57);
    for (int i = 0; i + 1 < lines.size(); ++i)
        ASSERT_EQ(lines[i].size(), 76) << i;
    // Decoding gives a buffer at position 0 holding exactly the bytes that were read.
    auto decoded = G::Base64ToDecodeStream(text.toLatin1());
    EXPECT_EQ(decoded->pos(), 0);
    EXPECT_EQ(decoded->data(), big.mid(3));

    QByteArray exact(57, 'x');
    QBuffer e(&exact);
    e.open(QIODevice::ReadOnly);
    const QString exactText = G::StreamToBase64(e);
    // 57 bytes fill one line of 76 characters, and the CRLF after it makes 78, so a full last line
    // is still followed by a break, while the 3 bytes of abc get none.
    EXPECT_EQ(exactText.size(), 78);
    EXPECT_TRUE(exactText.endsWith("\r\n"));

    TempFolder dir;
    G::Base64ToDecodeFile("YWJj", dir.File("out.bin"));
    EXPECT_EQ(dir.Read("out.bin"), "abc");
}

TEST(GenelText, RandomStringIsAnUpperCaseDigest) {
    const QString a = G::GenerateRandomString();
    // 32 upper-case characters, and two calls give different strings.
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(a, a.toUpper());
    EXPECT_NE(a, G::GenerateRandomString());
}
