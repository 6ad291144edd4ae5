/*
 * Checks TStr through the results it gives: splitting into lists, pieces taken by marker or
 * position, chained edits on one object, the character cursor, repair and conversion of numbers
 * and dates, the language-file escapes and release through IShared. The number checks read the
 * global FormatSettings. That test sets the separators it needs and puts the saved copy back
 * before its last checks, so other tests see the usual settings.
 */
#include "foundation/core/str.h"
#include "platform/rtl.h"
#include "platform/string_list.h"

#include <gtest/gtest.h>

TEST(StrTest, SplitKeepsOrDropsEmptyPartsAndAlwaysTrims) {
    // By default empty parts are dropped and every element is trimmed, so " b" becomes "b" and the
    // gap between ";;" is gone.
    EXPECT_EQ(TStr::Split("a; b;;c", ";"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(TStr::Split("a; b;;c", ";", true), (QStringList{"a", "b", "", "c"}));
    EXPECT_TRUE(TStr::Split("", ";").isEmpty());
    EXPECT_TRUE(TStr::Split(";", ";").isEmpty());
    EXPECT_EQ(TStr::Split(";", ";", true), (QStringList{""}));
    // The last part is never trimmed away, but the class form trims every element.
    EXPECT_EQ(TStr::Split("a; b ", ";"), (QStringList{"a", "b"}));
}

TEST(StrTest, ToStringsKeepsLastPartUntrimmed) {
    TStringList list;
    TStr(" a . b . c ").ToStrings(".", &list, true, true);
    EXPECT_EQ(list.ToStringList(), (QStringList{"a", "b", " c "}));
    // The same list is reused and ends up holding only the new parts, so ToStrings replaces its
    // contents rather than appending; with both flags false nothing is trimmed and blank parts
    // stay.
    TStr(" a . . ").ToStrings(".", &list, false, false);
    EXPECT_EQ(list.ToStringList(), (QStringList{" a ", " ", " "}));
}

TEST(StrTest, PiecesOfTheText) {
    EXPECT_EQ(TStr("a[b]c").BetweenStr("[", "]"), "b");
    EXPECT_EQ(TStr("a[b]c").BetweenStr("]", "["), "");
    EXPECT_EQ(TStr("key=value").AfterStr("="), "value");
    EXPECT_EQ(TStr("key=value").AfterStr(":"), "");
    EXPECT_EQ(TStr("key=value").BeforeStr(":"), "key=value");
    EXPECT_EQ(TStr("key=value").BeforeStr("="), "key");
    // Positions are 1-based: AfterStr(3) starts at 'c', MidStr(2, 3) takes three characters from
    // the second, and CopyIndex(2, 4) takes the inclusive range 2 to 4.
    EXPECT_EQ(TStr("abcdef").AfterStr(3), "cdef");
    EXPECT_EQ(TStr("abcdef").MidStr(2, 3), "bcd");
    EXPECT_EQ(TStr("abcdef").CopyIndex(2, 4), "bcd");
    EXPECT_EQ(TStr("Hello World hello").Remove("HELLO").Value(), " World ");
    // True when any one of the strings occurs, ignoring case: ".exe" matches ".EXE" even though
    // "setup" is absent.
    EXPECT_TRUE(TStr("Kurulum.EXE").ContainsStrs({"setup", ".exe"}));
    EXPECT_EQ(TStr::Join(",", {"a", "b", "c", "d"}, 1, 2), "b,c");
}

TEST(StrTest, ChainedChangesResetTheCursor) {
    TStr s("xxabcxx");
    // Each call returns the same object: "xxabcxx" becomes "abc", then "00abc" when padded to five
    // characters, then "00abc!", and the cursor is left on the first character.
    s.TrimCharLeft('x').TrimCharRight('x').PadLeft(5, '0').SuffixAdd("!");
    EXPECT_EQ(s.Value(), "00abc!");
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.Char(), QChar('0'));
    EXPECT_EQ(TStr("ab").StrCenter(6, '*').Value(), "**ab**");
    EXPECT_EQ(TStr("ab").RepeatLength(5).Value(), "ababa");
    // Each character of the first argument is replaced by the list entry at the same index, so '-'
    // becomes "+" and '_' is removed.
    EXPECT_EQ(TStr("a-b_c").Replace(QString("-_"), QStringList{"+", ""}).Value(), "a+bc");
    EXPECT_EQ(TStr("hELLO wORLD").Proper().Value(), "Hello World");
    EXPECT_EQ(TStr("hELLO wORLD").Proper(" ").Value(), "HELLO WORLD");
}

TEST(StrTest, CursorWalksTheTextAndReportsCharZeroOutside) {
    TStr s("ab");
    QString seen;
    for (s.First(); !s.Eof(); s.Next())
        seen += s.Char();
    EXPECT_EQ(seen, "ab");
    EXPECT_EQ(s.Char(), QChar(0));
    EXPECT_TRUE(TStr("").Eof());
    EXPECT_TRUE(TStr("").Bof());
    QStringList parts;
    TStr::Eof("a,b,,c", ',', [&](const QString& p) { parts << p; });
    EXPECT_EQ(parts, (QStringList{"a", "b", "", "c"}));
}

TEST(StrTest, SplitAtCharactersKeepsTheClosingSeparator) {
    EXPECT_EQ(TStr("a;b,c").SplitChars(";,"), (QStringList{"a;", "b,", "c"}));
}

TEST(StrTest, NumberRepairAndConversions) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = '.';
    FormatSettings().ThousandSeparator = ',';
    // Here ',' is the decimal mark of the input, so '.' is dropped as a thousands mark and the
    // currency text goes; the result uses the '.' from FormatSettings and loses the trailing zero.
    EXPECT_EQ(TStr("TL 1.234,50").FixNumber(',', false).Value(), "1234.5");
    EXPECT_EQ(TStr("-12 kg").FixNumber().Value(), "-12");
    EXPECT_EQ(TStr("abc").FixNumber('.', false, 7).Value(), "7");
    EXPECT_DOUBLE_EQ(TStr("3.25").ToFloat(), 3.25);
    // The fraction is cut off, not rounded.
    EXPECT_EQ(TStr("12,9 TL").ToInt(0, ',', false), 12);
    FormatSettings() = saved;
    EXPECT_EQ(TStr("abc").ToIntMax(7), 7);
    EXPECT_EQ(TStr("a1b2").ToIntMax(), 12);
    // 'A' is 0x41, giving "41", and 'ĝ' is U+011D, giving "11D".
    EXPECT_EQ(TStr("Aĝ").ToHexStr(), "4111D"); // at least two digits per unit, not four
}

TEST(StrTest, TolerantDateAndTime) {
    double dt = TStr("2024-03-05 14:30:15.250 ").ToDateTime();
    EXPECT_DOUBLE_EQ(dt, EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 15, 250));
    EXPECT_DOUBLE_EQ(TStr("03/25/2024 ").ToDateTime(), EncodeDate(2024, 3, 25));
    // The last group counts even when nothing follows it.
    EXPECT_DOUBLE_EQ(TStr("25.03.2024").ToDateTime(), EncodeDate(2024, 3, 25));
    EXPECT_DOUBLE_EQ(TStr("02:30:00 PM").ToTime(), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(TStr("12:05:00 AM").ToTime(), EncodeTime(0, 5, 0, 0));
    EXPECT_EQ(TStr("2024-02-30").ToDateTime(), 0);
    EXPECT_EQ(TStr("no date").ToDateTime(), 0);
    EXPECT_DOUBLE_EQ(TStr("2024-03-05 14:30:15").ToDate(), EncodeDate(2024, 3, 5));
}

TEST(StrTest, LanguageFileEncodingRoundTrips) {
    const QString source = QStringLiteral("Don't\r\n&Save");
    // The apostrophe becomes ^T and the CR LF pair a single ^M; the ampersand is dropped, so
    // decoding does not restore it.
    EXPECT_EQ(TStr::QzLangStrEncode(source), "Don^Tt^MSave");
    EXPECT_EQ(TStr::QzLangStrDecode("Don^Tt^MSave"), "Don't\r\nSave");
    EXPECT_EQ(TStr::QzEncodeLineBreak("a\rb\nc\r\nd", "|"), "a|b|c|d");
}

TEST(StrTest, SharedReferenceFreesWithLastHolder) {
    std::weak_ptr<TStr> watch;
    {
        IShared<TStr> s = TStr::New("x");
        watch = s;
        EXPECT_EQ(s->Value(), "x");
    }
    EXPECT_TRUE(watch.expired());
}
