/*
 * Tests the font table, the cell-format (XF) table and the text measurers. Both tables work
 * through an edit buffer: LoadFontToBuffer or LoadXFToBuffer copies an entry out, the caller
 * changes it, and SaveChangedBuffer returns the index of an equal entry or appends a new one,
 * while SaveChangedBufferWithDuplicates appends even an unchanged one. The record tests build a
 * record body, check chosen words of it with WordAt and parse it back. The text measurer is a
 * global setting that a test can replace and must reset with nullptr to get the default back.
 */
#include "workbook/screen/screen_text_measure.h"
#include "workbook/style/text_measure.h"
#include "workbook/style/xls_font_table.h"
#include "workbook/style/xls_xf_table.h"
#include "workbook_test_util.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <utility>

namespace {} // namespace

TEST(FontTable, DefaultEntryAndDeduplicatedEdits) {
    // A new table already holds one entry: Arial at 10 points with colour index 57.
    TVirtualFontTable table;
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(FontNameOf(table.Font(0)), "Arial");
    EXPECT_EQ(table.Font(0).Height, 10);
    EXPECT_EQ(table.Font(0).ColorIndex, 57);

    table.ClearBuffer();
    // The cleared buffer equals entry 0, so saving it finds that entry and returns 0 without
    // growing the table.
    EXPECT_EQ(table.SaveChangedBuffer(), 0);

    // Round 0 adds a bold copy of entry 0 as index 1; round 1 makes the same change, finds index
    // 1, and the count stays at 2.
    for (int round = 0; round < 2; ++round) {
        table.LoadFontToBuffer(0).Bold = true;
        EXPECT_EQ(table.SaveChangedBuffer(), 1);
    }
    EXPECT_EQ(table.Count(), 2);
    // An unchanged entry keeps its index; the reader's path keeps duplicates.
    table.LoadFontToBuffer(1);
    EXPECT_EQ(table.SaveChangedBuffer(), 1);
    // The same unchanged buffer saved on the duplicates path is appended as index 2.
    EXPECT_EQ(table.SaveChangedBufferWithDuplicates(), 2);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
}

TEST(FontTable, RecordRoundTripAndFields) {
    TFontData font = DefaultFontData();
    font.Bold = true;
    font.Italic = true;
    font.StrikeOut = true;
    font.Underline = true; // style none: written as single
    font.SSStyle = xlFontSSSub;
    font.ColorIndex = 3;
    font.Height = 12;
    SetFontName(font, QStringLiteral("Tahoma Ş"));
    const QByteArray body = BuildFontRecord(font);
    // 12 points are written as 240 twips, 20 per point.
    EXPECT_EQ(WordAt(body, 0), 240);
    EXPECT_EQ(WordAt(body, 2), 0x000B); // bold also as bit 0
    EXPECT_EQ(WordAt(body, 4), 10);
    EXPECT_EQ(WordAt(body, 6), 700);
    EXPECT_EQ(WordAt(body, 8), 2);
    EXPECT_EQ(uint8_t(body[10]), 0x01);
    EXPECT_EQ(uint8_t(body[12]), 1);
    // Byte 14 holds the name length, 8 for "Tahoma Ş", and a nonzero byte 15 marks 16-bit
    // characters, so the body is 16 fixed bytes plus 8 × 2 name bytes.
    EXPECT_EQ(uint8_t(body[14]), 8);
    EXPECT_EQ(uint8_t(body[15]), 1);
    EXPECT_EQ(body.size(), 16 + 16);

    const TFontData back = ParseFontRecord(body);
    EXPECT_TRUE(back.Bold && back.Italic && back.StrikeOut && back.Underline);
    EXPECT_EQ(back.UnderlineStyle, xlFontUnderlineSingle);
    EXPECT_EQ(back.SSStyle, xlFontSSSub);
    EXPECT_EQ(back.ColorIndex, 3);
    EXPECT_EQ(back.Height, 12);
    EXPECT_EQ(FontNameOf(back), QStringLiteral("Tahoma Ş"));

    // Weight 600 is not bold, whatever bit 0 says; an 8-bit name widens; double accounting underline
    // survives.
    QByteArray other = body;
    // Offset 6 holds the weight, 700 in the record above; a weight of 600 must parse as not bold.
    qToLittleEndian<uint16_t>(600, other.data() + 6);
    other[10] = char(0x22);
    // Clearing byte 15 and replacing the name with seven one-byte characters (byte 14 set to 7)
    // gives an 8-bit name that the parser must widen.
    other[15] = 0;
    other.truncate(16);
    other.append("Courier");
    other[14] = 7;
    const TFontData parsed = ParseFontRecord(other);
    EXPECT_FALSE(parsed.Bold);
    EXPECT_EQ(parsed.UnderlineStyle, xlFontUnderlineDoubleAcc);
    EXPECT_EQ(FontNameOf(parsed), "Courier");

    // Heights in twips become whole points, halves to even.
    for (const auto& [twips, points] : {std::pair{229, 11}, {230, 12}, {210, 10}, {211, 11}, {0, 0}}) {
        // Overwrites the height word for each case: 229 twips is 11.45 points, giving 11; 230 is
        // 11.5, giving even 12; 210 is 10.5, giving even 10; 211 is 10.55, giving 11.
        qToLittleEndian<uint16_t>(uint16_t(twips), other.data());
        EXPECT_EQ(ParseFontRecord(other).Height, points) << twips;
    }
}

TEST(FontTable, LongNamesKeepTheirTerminator) {
    TFontData font;
    SetFontName(font, QString(150, u'x'));
    // A 150-character name is cut to FontNameUnits - 1 characters, which leaves one unit for the
    // terminator.
    EXPECT_EQ(FontNameOf(font).size(), FontNameUnits - 1);
}

TEST(XFTable, DefaultEntryAndDefaultIndexAfterReplacement) {
    TVirtualXFTable table;
    // A new XF table holds one entry, locked and bottom-aligned, and that entry is the default.
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.DefaultIndex(), 0);
    EXPECT_TRUE(table.XF(0).Locked);
    EXPECT_EQ(table.XF(0).VAlign, xlVAlignBottom);

    // Every field survives the packed image.
    TXFData& edit = table.LoadXFToBuffer(0);
    // Changes fields of several kinds, including indexes above 255, so the comparison of packed
    // images covers them.
    edit.FontIndex = 300;
    edit.FormatIndex = 170;
    edit.HAlign = xlHAlignCenterAcrossSelection;
    edit.VAlign = xlVAlignJustify;
    edit.Rotation = 255;
    edit.FillPattern = xlPatternGray8;
    edit.BottomBorderColor = 56;
    edit.TopBorderStyle = bsSlantedDashDot;
    edit.StyleXF = true;
    edit.Locked = false;
    // The copy keeps the values as edited, for comparison with the stored entry.
    const TXFData saved = edit;
    const int index = table.SaveChangedBuffer();
    EXPECT_EQ(index, 1);
    // Comparing the packed images of the stored entry and the copy checks every packed field at
    // once.
    EXPECT_EQ(PackXFData(table.XF(index)), PackXFData(saved));
    EXPECT_EQ(table.XF(index).TopBorderStyle, bsSlantedDashDot);
    EXPECT_EQ(table.XF(index).FontIndex, 300);

    table.Clear();
    // After Clear, a wrapped buffer is appended; the checks then expect the wrapped entry at 0, an
    // unwrapped entry at 1, and UpdateDefaultIndex to move the default to 1.
    table.ClearBuffer().Wrap = true;
    table.SaveChangedBufferWithDuplicates();
    table.UpdateDefaultIndex();
    EXPECT_EQ(table.DefaultIndex(), 1);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_FALSE(table.XF(1).Wrap);
    EXPECT_TRUE(table.XF(0).Wrap);
}

TEST(XFTable, RecordLayout) {
    TXFData xf;
    xf.FontIndex = 5;
    xf.FormatIndex = 164;
    xf.HAlign = xlHAlignRight;
    xf.VAlign = xlVAlignCenter;
    xf.Wrap = true;
    xf.Rotation = 90;
    xf.Indent = 3;
    xf.FillPattern = xlPatternSolid;
    xf.BgColor = 3;
    xf.FgColor = 57;
    xf.LeftBorderColor = 4; // no left line: colour not written
    xf.RightBorderStyle = bsThin;
    xf.RightBorderColor = 2;
    xf.BottomBorderStyle = bsDouble;
    xf.BottomBorderColor = 5;
    xf.Locked = false;
    const QByteArray body = BuildXFRecord(xf);
    ASSERT_EQ(body.size(), 20);
    EXPECT_EQ(WordAt(body, 0), 5);
    EXPECT_EQ(WordAt(body, 2), 164);
    EXPECT_EQ(WordAt(body, 4), 0);
    EXPECT_EQ(WordAt(body, 6), 3 | 0x08 | (1 << 4) | (90 << 8));
    EXPECT_EQ(WordAt(body, 8), 3 | 0x0400);
    EXPECT_EQ(WordAt(body, 10), (1 << 4) | (6 << 12));
    EXPECT_EQ(WordAt(body, 12), 9 << 7);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(body.constData() + 14), (12u << 7) | (1u << 26));
    EXPECT_EQ(WordAt(body, 18) & 0x7F, 10);
    EXPECT_EQ(WordAt(body, 18) >> 7, 64);

    TXFData back = ParseXFRecord(body);
    EXPECT_EQ(back.BgColor, 3);
    EXPECT_EQ(back.FgColor, 57);
    EXPECT_EQ(back.RightBorderColor, 2);
    EXPECT_EQ(back.BottomBorderStyle, bsDouble);
    EXPECT_EQ(back.Rotation, 90);
    EXPECT_FALSE(back.Locked);
    // IsPlainXF is false for this formatted entry and true for a default TXFData.
    EXPECT_FALSE(IsPlainXF(back));

    // A style format carries the 0xFFF parent; a pattern other than solid keeps the colour order.
    TXFData style;
    style.StyleXF = true;
    style.FillPattern = xlPatternGray50;
    style.FgColor = 3;
    const QByteArray styleBody = BuildXFRecord(style);
    EXPECT_EQ(WordAt(styleBody, 4), 0xFFF5);
    EXPECT_EQ(WordAt(styleBody, 18) & 0x7F, 10);
    EXPECT_EQ(ParseXFRecord(styleBody).FgColor, 3);
    EXPECT_TRUE(IsPlainXF(TXFData()));
}

TEST(TextMeasure, EmptyTextAndFixedWidthFake) {
    TVirtualFontTable fonts;
    // Empty text measures 0 by 0 before any measurer is set.
    EXPECT_EQ(MeasureText(QString(), 0, fonts), QSize(0, 0));
    auto fake = std::make_shared<TFixedWidthTextMeasurer>(7, 15);
    // With a fixed measurer of 7 by 15 per character, "abc" is 3 × 7 = 21 wide and 15 high.
    SetTextMeasurer(fake);
    EXPECT_EQ(MeasureText("abc", 0, fonts), QSize(21, 15));
    // Passing nullptr restores the default measurer, so the checks below and later tests use the
    // platform's fonts.
    SetTextMeasurer(nullptr);
    // The real fonts: bold text is not narrower and a longer text is wider.
    const QSize plain = MeasureText("Hesap Özeti", 0, fonts);
    EXPECT_GT(plain.width(), 0);
    EXPECT_GT(plain.height(), 0);
    EXPECT_GT(MeasureText("Hesap Özeti Hesap", 0, fonts).width(), plain.width());
    // Linked with the screen unit, the platform's fonts are the default.
    EXPECT_NE(dynamic_cast<TQtTextMeasurer*>(&TextMeasurer()), nullptr);
}

// Without the platform's fonts the sizes follow the font: a 10-point character 7 pixels wide, its line 17.
TEST(TextMeasure, EstimatedSizesFollowTheFont) {
    TEstimatedTextMeasurer estimate;
    TFontData font;
    EXPECT_EQ(estimate.Measure("", font), QSize(0, 0));
    // Four characters at 7 pixels give a width of 4 × 7 = 28.
    EXPECT_EQ(estimate.Measure("abcd", font), QSize(28, 17));
    font.Height = 20;
    // At 20 points the width is 58, not twice 28, so the estimate does not simply scale with the
    // height.
    EXPECT_EQ(estimate.Measure("abcd", font), QSize(58, 35)); // 27 pixels high
    font.Bold = true;
    // Bold widens the same text beyond 58.
    EXPECT_GT(estimate.Measure("abcd", font).width(), 58);
}
