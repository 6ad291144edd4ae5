/*
 * Tests run-format strings (entries "from-to(spec);"), the fonts they make in a TVirtualFontTable,
 * the binary run arrays built from them, and the cell comment collection. ApplyRunFormat returns
 * an existing index when the resulting font is already in the table, so tests that expect exact
 * indexes depend on the order fonts were added. TCellComments hands out a temporary comment for a
 * cell that is only stored once it holds text or a size.
 */
#include "workbook/core/xls_error.h"
#include "workbook/model/xls_comment.h"
#include "workbook/style/rich_text.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Splits runs into records of size bytes and reads the first two little-endian 16-bit values of
// each: a character position, then a font index; a short trailing record is ignored.
std::vector<std::pair<int, int>> Runs(const QByteArray& runs, int size) {
    std::vector<std::pair<int, int>> result;
    for (int at = 0; at + size <= runs.size(); at += size)
        result.emplace_back(qFromLittleEndian<uint16_t>(runs.constData() + at),
                            qFromLittleEndian<uint16_t>(runs.constData() + at + 2));
    return result;
}

using RunList = std::vector<std::pair<int, int>>;

} // namespace

TEST(RunFormat, ApplyDeduplicatesAndReadsKeys) {
    TVirtualFontTable fonts;
    // A fresh table holds only index 0, so the first new font gets index 1.
    const int bold = ApplyRunFormat("(style:b;)", 0, fonts);
    EXPECT_EQ(bold, 1);
    EXPECT_TRUE(fonts.Font(bold).Bold);
    EXPECT_EQ(ApplyRunFormat("(style:b;)", 0, fonts), bold);
    EXPECT_EQ(ApplyRunFormat("(font:Arial)", 0, fonts), 0);
    // A spec with no known key returns the base index given and adds no font.
    EXPECT_EQ(ApplyRunFormat("(nothing known)", 2, fonts), 2);
    EXPECT_EQ(fonts.Count(), 2);

    // Blue is BBGGRR ff0000; values are case- and blank-tolerant, the face name keeps its case.
    const TFontData font = fonts.Font(
        ApplyRunFormat("color:ff0000; size: 14 ;font: Tahoma ;style:IU;script:super;", bold, fonts));
    EXPECT_EQ(font.ColorIndex, NearestDefaultColorIndex(0xFF0000));
    EXPECT_EQ(DefaultColorOfIndex(font.ColorIndex), 0xFF0000u);
    EXPECT_EQ(font.Height, 14);
    EXPECT_EQ(FontNameOf(font), "Tahoma");
    EXPECT_TRUE(font.Bold && font.Italic && font.Underline);
    EXPECT_EQ(font.SSStyle, xlFontSSSuper);
    EXPECT_EQ(fonts.Font(ApplyRunFormat("color:$0000FF;", 0, fonts)).ColorIndex, 3);
}

TEST(RunFormat, FontToRunFormatRoundTrips) {
    TVirtualFontTable fonts;
    // Index 5 is not in this fresh table, and the entry comes out empty.
    EXPECT_EQ(FontToRunFormat(1, 2, 5, fonts), "");
    const int red = ApplyRunFormat("style:bu;color:0000ff;size:12;font:Verdana;script:sub;", 0, fonts);
    const QString entry = FontToRunFormat(2, 4, red, fonts);
    // The colour is written in upper-case hex, and the keys come in the order style, color, size,
    // font, script.
    EXPECT_EQ(entry, "2-4(style:bu;color:0000FF;size:12;font:Verdana;script:sub;);");
    const auto parsed = ParseRunFormat(entry);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(ApplyRunFormat(parsed[0].Spec, 0, fonts), red);
}

// Against a base font of its own (a cell in a bold, superscript font), the entry of a plain run takes
// the base's style and script away, and applied to that base it gives the plain font back.
TEST(RunFormat, AnEntryAgainstABaseFontTakesItsStylesAway) {
    TVirtualFontTable fonts;
    // Making the plain font black first gives it a colour the entry can name exactly.
    const int black = ApplyRunFormat("color:000000;", 0, fonts); // a colour the entry names exactly
    const int base = ApplyRunFormat("style:bi;script:super;color:0000ff;", black, fonts);
    const QString plain = FontToRunFormat(5, 11, black, fonts, base);
    // "style:0" clears the base's bold and italic, and "script:none" clears its superscript.
    EXPECT_TRUE(plain.startsWith("5-11(style:0;color:000000;")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith("script:none;);")) << plain.toStdString();
    EXPECT_EQ(ApplyRunFormat(ParseRunFormat(plain)[0].Spec, base, fonts), black);
    const int italic = ApplyRunFormat("style:i;", black, fonts);
    EXPECT_EQ(ApplyRunFormat(ParseRunFormat(FontToRunFormat(1, 2, italic, fonts, base))[0].Spec, base, fonts),
              italic);
    // Without a base, or against one it lacks nothing of, the entry is as before.
    EXPECT_EQ(FontToRunFormat(1, 2, base, fonts, 0), FontToRunFormat(1, 2, base, fonts));
}

TEST(RunFormat, RichStringAndCommentRuns) {
    TVirtualFontTable fonts;
    for (int i = 1; i <= 4; ++i) // fill indexes 1..4 so that the bold font lands on 5
        ApplyRunFormat(QStringLiteral("size:%1;").arg(20 + i), 0, fonts);
    ASSERT_EQ(ApplyRunFormat("style:b;", 0, fonts), 5);

    // The 1-based inclusive entry 1-3 starts a run at position 0 and returns to font 0 at position
    // 3.
    EXPECT_EQ(Runs(RunFormatToRuns("1-3(style:b;);", 0, fonts), 4), (RunList{{0, 6}, {3, 0}}));

    // Blanks around the numbers are tolerated. 4-6 follows 3 directly, so run {3, 1} comes right
    // after the reset {3, 0}; the gap at 7-8 gets {6, 0}; 9-9 gives {8, 6} and {9, 0}.
    const QString touching = " 1 - 3(style:b;);4-6(size:21;);9-9(style:b;);";
    EXPECT_EQ(Runs(RunFormatToRuns(touching, 0, fonts), 4),
              (RunList{{0, 6}, {3, 0}, {3, 1}, {6, 0}, {8, 6}, {9, 0}}));
    // Text-object runs are 8 bytes each, and the reset run that shares position 3 with the next
    // run is dropped, leaving five.
    const QByteArray txo = RunFormatToTXORuns(touching, 0, fonts);
    EXPECT_EQ(txo.size(), 5 * 8);
    EXPECT_EQ(Runs(txo, 8), (RunList{{0, 6}, {3, 1}, {6, 0}, {8, 6}, {9, 0}}));
    // Bytes 4 to 7 of the first record are zero.
    EXPECT_EQ(txo.mid(4, 4), QByteArray(4, '\0'));

    // Both ends of each entry move by 5, and the malformed "x()" entry is dropped.
    EXPECT_EQ(ShiftRunFormat("1-3(style:b;);x();4-5(size:9;);", 5), "6-8(style:b;);9-10(size:9;);");
    EXPECT_TRUE(RunFormatToRuns("", 0, fonts).isEmpty());
}

TEST(CellComments, TemporaryUntilSetAndStoredByKey) {
    TCellComments comments;
    // An empty cell yields a temporary comment that is not counted.
    TCellComment* temp = comments.Comment(3, 2);
    EXPECT_EQ(comments.Count(), 0);
    EXPECT_EQ(temp->WidthPx(), XLSScreenUnits().DefaultCommentWidthPx);
    comments.Comment(4, 4); // replaces the temporary one
    EXPECT_EQ(comments.Count(), 0);

    TCellComment* comment = comments.Comment(3, 2);
    // Empty text leaves the comment temporary; the nonempty text below stores it.
    comment->SetText("");
    EXPECT_EQ(comments.Count(), 0);
    comment->SetText("not");
    EXPECT_EQ(comments.Count(), 1);
    comments.Comment(9, 9);
    EXPECT_EQ(comments.Comment(3, 2), comment);
    EXPECT_EQ(comments.Comment(3, 2)->Text(), "not");

    TCellComment* sized = comments.Comment(0, 0);
    // Setting the height, even to its current value, stores the comment.
    sized->SetHeightPx(sized->HeightPx());
    EXPECT_EQ(comments.Count(), 2);
    comment->Clear();
    EXPECT_EQ(comments.Count(), 1);
    EXPECT_EQ(comments.FindComment(3, 2), nullptr);
    EXPECT_EQ(comments.Items(0)->Row(), 0);

    try {
        // Column 256 is out of range and throws.
        comments.Comment(0, 256);
        FAIL();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_BADROWCOL);
        EXPECT_EQ(e.Message(), "Invalid row or column number.");
    }
}

TEST(CellComments, AssignWithAuthorAndCopy) {
    TCellComments comments;
    TCellComment* comment = comments.Comment(0, 0);
    // With the last argument true, "Ali:\n" goes before the text, and the five characters of that
    // prefix get the bold run 1-5.
    comment->Assign("x", "Ali", "", true);
    EXPECT_EQ(comment->Text(), "Ali:\nx");
    EXPECT_EQ(comment->Author(), "Ali");
    EXPECT_EQ(comment->RichFormat(), "1-5(style:b;font:Tahoma;size:8);6-6(font:Tahoma;size:8);");

    TCellComment* plain = comments.Comment(1, 0);
    plain->AssignWithSize("abc", "Ali", "", 200, 90, false);
    EXPECT_EQ(plain->Text(), "abc");
    EXPECT_EQ(plain->RichFormat(), "1-3(font:Tahoma;size:8);");
    EXPECT_EQ(plain->WidthPx(), 200);

    TCellComment* copy = comments.Comment(2, 0);
    // Copy stores the target, which is now counted, and carries over its size and author.
    comments.Copy(*plain, *copy);
    EXPECT_EQ(comments.Count(), 3);
    EXPECT_EQ(copy->HeightPx(), 90);
    EXPECT_EQ(copy->Author(), "Ali");
}
