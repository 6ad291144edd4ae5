/*
 * Checks conversion between QString and bytes in an encoding chosen by Windows code page number.
 * The tests cover Turkish letters in 1254, characters a page lacks turning into '?', undecodable
 * bytes turning into U+FFFD, and a set of single- and multi-byte pages in both directions. They
 * also check that ASCII stays unchanged in every listed page and that the process-wide default
 * page is what the one-argument calls use. The last test runs conversions from four threads at
 * once and expects each result to match a single-threaded one.
 */
#include "platform/codepage.h"
#include "platform/exception.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Builds a QByteArray from byte values, so high bytes need no escaped string literals.
QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray out;
    for (unsigned char b : bytes)
        out.append(char(b));
    return out;
}

// Lower- and upper-case letters are both checked, in each direction.
TEST(CodePage, TurkishLettersRoundTripThroughWindows1254) {
    const QString text = QStringLiteral("ğüşıöçĞÜŞİÖÇ");
    const QByteArray ansi = Bytes({0xF0, 0xFC, 0xFE, 0xFD, 0xF6, 0xE7, 0xD0, 0xDC, 0xDE, 0xDD, 0xD6, 0xC7});
    EXPECT_EQ(UnicodeToAnsi(text, 1254), ansi);
    EXPECT_EQ(AnsiToUnicode(ansi, 1254), text);
}

TEST(CodePage, MissingCharactersBecomeQuestionMarksWithoutLosingTheRest) {
    // "€" is in windows-1254, "Ω" is not; an emoji (a surrogate pair) is one character.
    EXPECT_EQ(UnicodeToAnsi(QStringLiteral("aΩb€c"), 1254), Bytes({'a', '?', 'b', 0x80, 'c'}));
    EXPECT_EQ(UnicodeToAnsi(QStringLiteral("x\U0001F600y"), 1254), QByteArray("x?y"));
    // CR LF pairs pass through 1252 unchanged, so line ends survive even with a replaced character
    // between them.
    EXPECT_EQ(UnicodeToAnsi(QStringLiteral("line1\r\nΩ\r\nline3"), 1252), QByteArray("line1\r\n?\r\nline3"));
}

TEST(CodePage, InvalidBytesDecodeToReplacementAndConversionGoesOn) {
    // 0x81 is undefined in windows-1254; 0xFF never starts UTF-8; 0x82 alone is a cut Shift-JIS pair.
    EXPECT_EQ(AnsiToUnicode(Bytes({'a', 0x81, 'b'}), 1254), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(AnsiToUnicode(Bytes({'a', 0xFF, 'b'}), 65001), QStringLiteral("a\uFFFDb"));
    // A lead byte at the end with no trail byte after it still yields one replacement character
    // instead of being dropped.
    EXPECT_EQ(AnsiToUnicode(Bytes({'a', 0x82}), 932), QStringLiteral("a\uFFFD"));
    // Page 1200 reads bytes as UTF-16 units, little-endian as the "Ag" case below shows. A lone
    // trailing 'B' is only half a unit and becomes one replacement.
    EXPECT_EQ(AnsiToUnicode(Bytes({'A', 0x00, 'B'}), 1200), QStringLiteral("A\uFFFD"));
}

TEST(CodePage, OtherCodePagesBothWays) {
    struct Case {
        int codePage;
        QString text;
        QByteArray bytes;
    };
    // Each pair is checked both ways: encoding the text must give exactly these bytes, and
    // decoding the bytes must give the text back. Pages 932, 936, 949, 950 and 65001 use two bytes
    // per character here.
    const Case cases[] = {
        {1251, QStringLiteral("Ж"), Bytes({0xC6})},
        {1250, QStringLiteral("ő"), Bytes({0xF5})},
        {28599, QStringLiteral("ğ"), Bytes({0xF0})},
        {857, QStringLiteral("ı"), Bytes({0x8D})},
        {437, QStringLiteral("é"), Bytes({0x82})},
        {874, QStringLiteral("ก"), Bytes({0xA1})},
        {932, QStringLiteral("あ"), Bytes({0x82, 0xA0})},
        {936, QStringLiteral("中"), Bytes({0xD6, 0xD0})},
        {949, QStringLiteral("한"), Bytes({0xC7, 0xD1})},
        {950, QStringLiteral("中"), Bytes({0xA4, 0xA4})},
        {65001, QStringLiteral("ğ"), Bytes({0xC4, 0x9F})},
        {1200, QStringLiteral("Ağ"), Bytes({'A', 0x00, 0x1F, 0x01})},
    };
    for (const Case& c : cases) {
        // Labels each failure with its code page, since every case in the loop shares the same
        // EXPECTs.
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(UnicodeToAnsi(c.text, c.codePage), c.bytes);
        EXPECT_EQ(AnsiToUnicode(c.bytes, c.codePage), c.text);
    }
}

TEST(CodePage, AsciiIsTheSameInEveryCodePage) {
    QByteArray ascii;
    // The run starts at 1, so a NUL byte is not part of it.
    for (int b = 1; b < 0x80; ++b)
        ascii.append(char(b));
    const QString text = QString::fromLatin1(ascii);
    for (const int codePage :
         {1250, 1251, 1252, 1254, 1258, 874, 932, 936, 949, 950, 437, 850, 857, 28599, 65001}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(UnicodeToAnsi(text, codePage), ascii);
        EXPECT_EQ(AnsiToUnicode(ascii, codePage), text);
        // The same text beside a non-ASCII character, converted as a whole.
        EXPECT_TRUE(UnicodeToAnsi(text + QChar(0xE9), codePage).startsWith(ascii));
        // A byte such as 0xC0 may begin a multi-byte sequence in some of these pages, so only the
        // ASCII prefix is compared, not what follows it.
        EXPECT_TRUE(AnsiToUnicode(ascii + '\xC0', codePage).startsWith(text));
    }
}

TEST(CodePage, SettingTheSystemCodePage) {
    // The default is 1254 unless QZ_CODEPAGE overrides it, so the check is skipped when that
    // variable is set.
    const int initial = SystemCodePage();
    if (!qEnvironmentVariableIsSet("QZ_CODEPAGE")) {
        EXPECT_EQ(initial, 1254);
    }
    SetSystemCodePage(1251);
    EXPECT_EQ(UnicodeToAnsi(QStringLiteral("Ж")), Bytes({0xC6}));
    EXPECT_EQ(AnsiToUnicode(Bytes({0xC6})), QStringLiteral("Ж"));
    // An unsupported page throws and leaves the current setting as it was, which the next check
    // confirms.
    EXPECT_THROW(SetSystemCodePage(4242), Exception);
    EXPECT_EQ(SystemCodePage(), 1251);
    // Puts the initial page back so that later tests see the usual default.
    SetSystemCodePage(initial);
    EXPECT_THROW(UnicodeToAnsi(QStringLiteral("x"), 4242), Exception);
    EXPECT_FALSE(CodePageSupported(4242));
}

TEST(CodePage, ConcurrentConversionsShareTheConverterSafely) {
    // Fifty repeats make each conversion long enough for the threads to overlap.
    const QString text = QStringLiteral("Şirket çalışanları ğüşıöç ").repeated(50);
    const QByteArray ansi = UnicodeToAnsi(text, 1254);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Every thread compares both directions against results made beforehand on one thread. The
    // atomic counter lets the threads count failures without a data race.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (UnicodeToAnsi(text, 1254) != ansi || AnsiToUnicode(ansi, 1254) != text)
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
