/*
 * Checks TBcd, a decimal value type, against text parsed and printed with Turkish format settings,
 * where the comma is the decimal separator. The cases cover round trips of up to 38 digits,
 * conversion to and from double, half-away-from-zero rounding, range-checked scaling to qint64,
 * exact sums and comparisons, and output through masks and QVariant. The helpers B and S wrap
 * Parse and ToString, so each case reads as one comma-decimal string in and one out.
 */
#include "platform/bcd.h"
#include "platform/exception.h"
#include "platform/format_float.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Parses with Turkish settings and throws EConvertError on text it cannot read, as the "x" case
// shows; use TryParse where failure is expected.
TBcd B(const char* text) {
    return TBcd::Parse(QString::fromLatin1(text), TurkishFormatSettings());
}

QString S(const TBcd& v) {
    return v.ToString(TurkishFormatSettings());
}

} // namespace

TEST(Bcd, TextsGoInAndOutDigitForDigit) {
    struct Case {
        const char* In;
        const char* Out;
    };
    // Output drops a plus sign, outer spaces, leading zeros and trailing fraction zeros, and
    // expands exponents, so "1,5E3" gives 1500. The last two cases, 38 nines and the qint64
    // maximum, hold more digits than a double keeps exactly.
    const Case cases[] = {
        {"99999999999999,9999", "99999999999999,9999"},
        {"12345678901234,5678", "12345678901234,5678"},
        {"-0,0001", "-0,0001"},
        {"  +1234,5000 ", "1234,5"},
        {"007", "7"},
        {"1,5E3", "1500"},
        {"25e-3", "0,025"},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
        {"9223372036854775807", "9223372036854775807"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(B(c.In)), QString::fromLatin1(c.Out)) << c.In;
    TBcd v;
    // Thirty-nine nines is one digit past the 38 the type holds. "1 2" fails because inner spaces
    // are rejected, even though outer ones are trimmed.
    for (const char* bad : {"", "-", ",", "1,2,3", "12a", "1e", "1 2", "999999999999999999999999999999999999999"})
        EXPECT_FALSE(TBcd::TryParse(QString::fromLatin1(bad), v, TurkishFormatSettings())) << bad;
    EXPECT_THROW(B("x"), EConvertError);
}

// FromDouble takes the shortest text that reads back as the same double, so 0.1 becomes 0,1 and
// not its long binary expansion.
TEST(Bcd, DoublesComeInAsTheirShortestText) {
    EXPECT_EQ(S(TBcd::FromDouble(0.1)), QStringLiteral("0,1"));
    EXPECT_EQ(S(TBcd::FromDouble(0.285)), QStringLiteral("0,285"));
    EXPECT_EQ(S(TBcd::FromDouble(-1e20)), QStringLiteral("-100000000000000000000"));
    EXPECT_EQ(S(TBcd::FromDouble(1e-40)), QStringLiteral("0")); // past 38 decimals
    TBcd v;
    // 1e39 has 40 digits, past the 38 allowed, and NaN has no decimal form; both make
    // TryFromDouble return false instead of throwing.
    EXPECT_FALSE(TBcd::TryFromDouble(1e39, v));
    EXPECT_FALSE(TBcd::TryFromDouble(std::nan(""), v));
    EXPECT_DOUBLE_EQ(B("12345678901234,5678").ToDouble(), 12345678901234.5678);
    EXPECT_EQ(B("0,1").ToDouble(), 0.1);
    // Thirty digits cannot all fit in a double, so the value rounds to the nearest one,
    // 1.2345678901234568e29, which keeps 17 significant digits.
    EXPECT_EQ(B("123456789012345678901234567890").ToDouble(), 1.2345678901234568e29);
}

TEST(Bcd, RoundingGoesHalfAwayFromZeroAndScaledValuesCheckTheirRange) {
    // 2,675 is held exactly, so the half rounds up to 2,68. The double 2.675 sits just below that
    // value and would round to 2,67.
    EXPECT_EQ(S(B("2,675").Rounded(2)), QStringLiteral("2,68"));
    EXPECT_EQ(S(B("-2,675").Rounded(2)), QStringLiteral("-2,68"));
    EXPECT_EQ(S(B("2,674").Rounded(2)), QStringLiteral("2,67"));
    // Rounding to more places than the value has raises its scale to 4 rather than leaving it at
    // 1.
    EXPECT_EQ(B("1,5").Rounded(4).Scale(), 4);
    qint64 scaled = 0;
    // TryScaled multiplies by ten to the given power, so 99999999999999,9999 times 10^4 is
    // 999999999999999999, which fits in a qint64.
    EXPECT_TRUE(B("99999999999999,9999").TryScaled(4, scaled));
    EXPECT_EQ(scaled, Q_INT64_C(999999999999999999));
    EXPECT_TRUE(B("9223372036854775807").TryScaled(0, scaled));
    EXPECT_EQ(scaled, Q_INT64_C(9223372036854775807));
    EXPECT_TRUE(B("-9223372036854775808").TryScaled(0, scaled));
    // One past the qint64 maximum fails. Scaling the 18-nine value by 10^5 also fails, because it
    // gives a 19-digit number above 9223372036854775807.
    EXPECT_FALSE(B("9223372036854775808").TryScaled(0, scaled));
    EXPECT_FALSE(B("99999999999999,9999").TryScaled(5, scaled));
    // 0,00005 times 10^4 is 0.5, which rounds half away from zero to 1.
    EXPECT_TRUE(B("0,00005").TryScaled(4, scaled));
    EXPECT_EQ(scaled, 1);
}

TEST(Bcd, SumsAndComparisonsAreExact) {
    TBcd sum;
    // A thousand copies of FromDouble(0.1) add up to exactly 100, where repeated double addition
    // would drift.
    for (int i = 0; i < 1000; ++i)
        sum += TBcd::FromDouble(0.1);
    EXPECT_EQ(S(sum), QStringLiteral("100"));
    EXPECT_EQ(S(B("7640569,99") + B("0,01")), QStringLiteral("7640570"));
    EXPECT_EQ(B("1,50"), B("1,5"));
    EXPECT_LT(B("-1"), B("0,5"));
    // The smallest and the largest 38-digit values compare correctly, even though their digits sit
    // at opposite ends of the range.
    EXPECT_LT(B("0,00000000000000000000000000000000000001"), B("99999999999999999999999999999999999999"));
    EXPECT_GT(B("99999999999999999999999999999999999999"), B("0,1"));
    EXPECT_EQ(S(-B("5")), QStringLiteral("-5"));
    TBcd big = B("99999999999999999999999999999999999999");
    // Adding 1 to 38 nines would need a 39th digit, so the sum throws EConvertError instead of
    // wrapping.
    EXPECT_THROW(big += B("1"), EConvertError);
}

TEST(Bcd, MasksShowEveryDigitAndVariantsReadIt) {
    const TFormatSettings tr = TurkishFormatSettings();
    // The mask is written with '.' for decimals and ',' for grouping, and the Turkish settings
    // print those as ',' and '.'. All 18 digits appear, more than a double could carry.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.0000"), B("99999999999999,9999"), tr),
              QStringLiteral("99.999.999.999.999,9999"));
    // The mask has two sections; the second serves negatives and carries its own minus sign. At
    // two places, 5678 rounds to 57.
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00;-,0.00"), B("-12345678901234,5678"), tr),
              QStringLiteral("-12.345.678.901.234,57"));
    // A zero value, even written as 0,000, picks the third section, and its quoted text is printed
    // as it stands.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00;(0.00);'sıfır'"), B("0,000"), tr), QStringLiteral("sıfır"));
    EXPECT_EQ(FloatToStrF(B("99999999999999,9999"), ffGeneral, 38, 0, tr), QStringLiteral("99999999999999,9999"));
    EXPECT_EQ(FloatToStrF(B("1234,5"), ffNumber, 38, 2, tr), QStringLiteral("1.234,50"));

    // Through QVariant, toString uses '.' whatever the format settings are, and toLongLong rounds
    // 1234,5 half away from zero to 1235.
    const QVariant v = QVariant::fromValue(B("1234,5"));
    EXPECT_EQ(v.toDouble(), 1234.5);
    EXPECT_EQ(v.toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(v.toLongLong(), 1235);
    EXPECT_EQ(v.value<TBcd>(), B("1234,50"));
}
