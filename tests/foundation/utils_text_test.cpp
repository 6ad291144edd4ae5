/*
 * Pins the text helpers of TUtils to expected outputs: byte-size formatting, hex conversions,
 * string utilities, progress percentages, Base64 line wrapping, MD5 and the last-error record.
 * FormatBytes reads the global decimal separator, so its test saves FormatSettings and puts them
 * back at the end. The MD5 of non-ASCII text depends on the system code page, which is set just
 * before that check.
 */
#include "foundation/core/qz_exception.h"
#include "foundation/core/utils_log.h"
#include "foundation/core/utils_text.h"
#include "platform/codepage.h"
#include "platform/rtl.h"

#include <gtest/gtest.h>

TEST(UtilsTextTest, FormatBytes) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    // The table fixes the thresholds. Sizes up to 1024 stay in bytes, and 1025 already rounds to 1
    // KB. 1536 is 1.5 KB and rounds up to 2 KB. MB and larger units get two decimals. 1<<40 still
    // shows as 1024.00 GB, so only sizes above it reach TB.
    struct {
        int64_t bytes;
        bool spaced;
        const char* expected;
    } cases[] = {
        {0, true, "0 Byte(s)"},
        {1024, true, "1024 Byte(s)"},
        {1025, true, "1 KB"},
        {1025, false, "1KB"},
        {1536, true, "2 KB"},
        {5242880, true, "5.00 MB"},
        {1048577, true, "1.00 MB"},
        {int64_t(1) << 40, true, "1024.00 GB"},
        {int64_t(3) << 40, true, "3.00 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUtils::FormatBytes(c.bytes, c.spaced), QString::fromLatin1(c.expected)) << c.bytes;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(TUtils::FormatBytes(5242880, true), QStringLiteral("5,00 MB"));
    // Restoring the saved copy keeps the separator change out of later tests.
    FormatSettings() = saved;
}

TEST(UtilsTextTest, HexForms) {
    EXPECT_EQ(TUtils::BytesToHexStr(QByteArray::fromHex("0AFF"), QStringLiteral("0x"), QStringLiteral(",")),
              QStringLiteral("0x0A,0xFF"));
    EXPECT_EQ(TUtils::BytesToHexStr(QByteArray::fromHex("0AFF"), {}, QStringLiteral(", ")),
              QStringLiteral("0A, FF"));
    EXPECT_EQ(TUtils::BytesToHexStr({}, QStringLiteral("0x"), QStringLiteral(",")), QString());
    // Each character becomes its hex digits with no padding: 'A' gives 41, U+0100 gives 100 and
    // U+0005 gives 5, joined into 4110005.
    EXPECT_EQ(TUtils::StringToHex(QStringLiteral("A") + QChar(0x0100) + QChar(0x05)),
              QStringLiteral("4110005"));
    EXPECT_EQ(TUtils::HexToString(QStringLiteral("414a4")),
              QStringLiteral("AJ")); // odd last character ignored
    EXPECT_THROW(TUtils::HexToString(QStringLiteral("4G")), EConvertError);
    EXPECT_EQ(TUtils::CombineBytes({"ab", "", "c"}), QByteArray("abc"));
}

TEST(UtilsTextTest, TextHelpers) {
    EXPECT_EQ(TUtils::ExtractLast(QStringLiteral("a/b/c.zip"), QStringLiteral("/")), QStringLiteral("c.zip"));
    EXPECT_EQ(TUtils::ExtractLast(QStringLiteral("c.zip"), QStringLiteral("/")), QStringLiteral("c.zip"));
    // The separator argument is a set of characters, so the last '/' or '\\' ends the part that is
    // cut off.
    EXPECT_EQ(TUtils::ExtractLast(QStringLiteral("a\\b/c"), QStringLiteral("/\\")), QStringLiteral("c"));
    EXPECT_EQ(TUtils::MakeStr(u'*', 3), QStringLiteral("***"));
    EXPECT_EQ(TUtils::MakeStr(u'*', -1), QString());
    // Every CR LF, lone CR and lone LF becomes the marker. A single & is dropped and && becomes
    // one &.
    EXPECT_EQ(TUtils::EncodeLineBreak(QStringLiteral("a\r\nb\rc\nd &Kaydet && Çık"), QStringLiteral("^M")),
              QStringLiteral("a^Mb^Mc^Md Kaydet & Çık"));
    EXPECT_EQ(TUtils::DecodeLineBreak(QStringLiteral("a^Mb"), QStringLiteral("^M")),
              QStringLiteral("a\r\nb"));
    EXPECT_EQ(TUtils::StrRemoveNonNumber(QStringLiteral("a1b2-3")), QStringLiteral("123"));
    EXPECT_EQ(TUtils::StrRemoveNumber(QStringLiteral("a1b2-3")), QStringLiteral("ab-"));
    // Only the digits are kept, so the leading zero of 0532 falls away in 532111. Text with no
    // digit returns the default.
    EXPECT_EQ(TUtils::StrToNumber(QStringLiteral("Tel: 0532 111"), -1), 532111);
    EXPECT_EQ(TUtils::StrToNumber(QStringLiteral("none"), 7), 7);
    // The expected 12.05 is 12 plus 5 divided by 10 to the power 2.
    EXPECT_DOUBLE_EQ(TUtils::IntToFloat(5, 2, 12), 12.05);
    EXPECT_EQ(TUtils::BoolToStr(false, QStringLiteral("E"), QStringLiteral("H")), QStringLiteral("H"));
}

TEST(UtilsTextTest, ProgressRoundsHalfToEvenAndSurvivesNoSize) {
    // 1/8 is 12.5% and goes to the even 12, while 3/8 is 37.5% and goes to the even 38. A total of
    // 0 gives 0 instead of a division by zero.
    EXPECT_EQ(TUtils::ProgresCalc(1, 3), 33);
    EXPECT_EQ(TUtils::ProgresCalc(1, 8), 12);
    EXPECT_EQ(TUtils::ProgresCalc(3, 8), 38);
    EXPECT_EQ(TUtils::ProgresCalc(5, 5), 100);
    EXPECT_EQ(TUtils::ProgresCalc(5, 0), 0);
}

TEST(UtilsTextTest, Base64AndMd5) {
    const QString encoded = TUtils::EncodeBase64(QByteArray(60, 'x'));
    // 60 bytes encode to 80 characters. The CRLF comes after the first 76, so the length is 80 + 2
    // = 82.
    EXPECT_EQ(encoded.indexOf(QStringLiteral("\r\n")), 76);
    EXPECT_EQ(encoded.size(), 82);
    EXPECT_EQ(TUtils::EncodeBase64(QByteArray(57, 'x')).size(), 76); // no break after the last line
    EXPECT_EQ(TUtils::MD5(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    SetSystemCodePage(1254);
    EXPECT_EQ(TUtils::MD5(QStringLiteral("ş")),
              QStringLiteral("403AE091D3BE6ACF1181148527F1E0AE")); // ANSI bytes
    // The true flag gives a different digest, and it is still the same each time for the same
    // input.
    EXPECT_NE(TUtils::MD5(QStringLiteral("abc"), true), TUtils::MD5(QStringLiteral("abc")));
    EXPECT_EQ(TUtils::MD5(QStringLiteral("abc"), true), TUtils::MD5(QStringLiteral("abc"), true));
}

TEST(UtilsTextTest, MakeErrorKeepsTheLastError) {
    // With false the error is only recorded, not thrown. The thrown case below also updates
    // LastErrorNo.
    TUtils::MakeError(QStringLiteral("quiet"), -5, false);
    EXPECT_EQ(TUtils::LastErrorText(), QStringLiteral("quiet"));
    EXPECT_EQ(TUtils::LastErrorNo(), -5);
    try {
        TUtils::MakeError(QStringLiteral("Çözümleme Hatası"), -100, true);
        FAIL();
    } catch (const EQzException& e) {
        EXPECT_EQ(e.ErrorCode, -100);
        EXPECT_EQ(e.Message(), QStringLiteral("Çözümleme Hatası"));
    }
    EXPECT_EQ(TUtils::LastErrorNo(), -100);
}
