/*
 * Checks the TUtils date and time helpers on TDateTime values, whose whole part counts days and
 * whose fraction is the time of day. It covers range tests, millisecond counts, text that reads
 * back the same under any decimal separator, parsing of digit groups and SQL date literals. At
 * builds a time of day with no date part, so the range cases compare clock times only.
 */
#include "foundation/core/utils_dates.h"
#include "platform/exception.h"
#include "platform/rtl.h"

#include <gtest/gtest.h>

namespace {

TDateTime At(int h, int n, int s = 0, int ms = 0) {
    return EncodeTime(h, n, s, ms);
}

} // namespace

TEST(UtilsDatesTest, TimeInRangeWrapsPastMidnight) {
    // When start is after end the range runs over midnight, so 23:30 and 05:00 fall in 22:00 to
    // 06:00 but noon does not. When start equals end, only that exact time matches, and only when
    // inclusive. An exclusive range leaves out both ends.
    struct {
        TDateTime time, start, end;
        bool inclusive, expected;
    } cases[] = {
        {At(23, 30), At(22, 0), At(6, 0), true, true},   {At(5, 0), At(22, 0), At(6, 0), true, true},
        {At(12, 0), At(22, 0), At(6, 0), true, false},   {At(22, 0), At(22, 0), At(6, 0), false, false},
        {At(22, 0), At(22, 0), At(6, 0), true, true},    {At(10, 0), At(10, 0), At(10, 0), true, true},
        {At(10, 0), At(10, 0), At(10, 0), false, false}, {At(10, 0, 1), At(10, 0), At(10, 0), true, false},
        {At(9, 0), At(8, 0), At(17, 0), false, true},    {At(17, 0), At(8, 0), At(17, 0), false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUtils::TimeInRange(c.time, c.start, c.end, c.inclusive), c.expected)
            << c.time << " " << c.start << " " << c.end << " " << c.inclusive;
    // The date part of a time does not count.
    EXPECT_TRUE(TUtils::TimeInRange(EncodeDate(2026, 1, 1) + At(23, 0), At(22, 0), At(6, 0)));
}

TEST(UtilsDatesTest, DateAndDateTimeRanges) {
    const TDateTime d = EncodeDate(2024, 3, 5);
    EXPECT_TRUE(TUtils::DateInRange(d + 0.9, d, d, true)); // whole days
    // DateInRange compares whole days, so d + 0.9 counts as day d, and an exclusive range leaves
    // it out as equal to the start.
    EXPECT_FALSE(TUtils::DateInRange(d + 0.9, d, d + 1, false));
    // DateTimeInRange keeps the time: d + 0.9 lies past the end at d + 0.5, while a value equal to
    // an inclusive end counts as inside.
    EXPECT_FALSE(TUtils::DateTimeInRange(d + 0.9, d, d + 0.5, true));
    EXPECT_TRUE(TUtils::DateTimeInRange(d + 0.5, d, d + 0.5, true));
    EXPECT_EQ(TUtils::DateTimeToMilliseconds(0), 693594LL * 86400000);
    EXPECT_EQ(TUtils::DateTimeToMilliseconds(d + At(0, 0, 1, 500)), (693594LL + qint64(d)) * 86400000 + 1500);
    // 14 h, 5 min, 3 s and 120 ms give 50400000 + 300000 + 3000 + 120 = 50703120.
    EXPECT_EQ(TUtils::TimeToMilliSeconds(At(14, 5, 3, 120)), 50703120);
    EXPECT_EQ(TUtils::DateToInt(d + 0.99), 45356);
    EXPECT_EQ(TUtils::DateToStr(d + 0.99), QStringLiteral("45356"));
}

TEST(UtilsDatesTest, DateTimeTextIsLocaleIndependent) {
    const TFormatSettings saved = FormatSettings();
    const TDateTime value = EncodeDate(2026, 2, 3) + At(14, 5, 9, 250);
    for (QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        FormatSettings().DecimalSeparator = separator;
        const QString text = TUtils::DateTimeToStr(value);
        // The fraction .5869 is 14:05:09.250, that is 50709.25 s out of 86400.
        EXPECT_TRUE(text.startsWith(QStringLiteral("46056.5869"))) << text.toStdString();
        // 15 significant digits keep the value to well below a millisecond.
        EXPECT_EQ(TUtils::DateTimeToMilliseconds(TUtils::StrToDateTime(text)),
                  TUtils::DateTimeToMilliseconds(value));
        EXPECT_NEAR(TUtils::StrToDateTime(text), value, 1e-9);
    }
    FormatSettings() = saved;
    EXPECT_EQ(TUtils::StrToDateTime(QStringLiteral("not a number")), 0);
    EXPECT_EQ(TUtils::StrToDateTimeFormat(TUtils::DateTimeToStr(value), QStringLiteral("yyyy-mm-dd hh:nn")),
              QStringLiteral("2026-02-03 14:05"));
}

TEST(UtilsDatesTest, StrToDateLocaleReadsDigitGroups) {
    const TDateTime march5 = EncodeDate(2024, 3, 5);
    struct {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"5.3.2024", march5},
        {"05/03/2024", march5},
        {"2024-03-05", march5},
        {"5.3.2024 10:20", march5},
        {"05.03.24", 0},
        {"1.1", 0},
        {"31.12.99", 0},
        {"5..2024", 0},
        {"", 0},
    };
    // Groups are read day first unless the first has four digits. Two-digit years, missing or
    // empty groups and empty text give 0, and a time after the date is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(TUtils::StrToDateLocale(QString::fromLatin1(c.text)), c.expected) << c.text;
    // A day that does not exist in its month raises EConvertError instead of giving 0.
    EXPECT_THROW(TUtils::StrToDateLocale(QStringLiteral("31.02.2024")), EConvertError);
}

TEST(UtilsDatesTest, SqlLiterals) {
    const TDateTime value = EncodeDate(2024, 3, 5) + At(14, 5, 3, 120);
    EXPECT_EQ(TUtils::SQLConvertDate(QStringLiteral("NULL"), 0), QStringLiteral("NULL"));
    // The day and the time parts are not zero-padded and the month is an English abbreviation; the
    // separator argument joins hours, minutes, seconds and milliseconds.
    EXPECT_EQ(TUtils::SQLConvertDate(QStringLiteral("NULL"), value), QStringLiteral("5.Mar.2024"));
    EXPECT_EQ(TUtils::SQLConvertTime(QStringLiteral("NULL"), QStringLiteral(":"), value),
              QStringLiteral("14:5:3:120"));
    EXPECT_EQ(TUtils::SQLConvertDateTime(QStringLiteral("NULL"), QStringLiteral(":"), value),
              QStringLiteral("5.Mar.2024 14:5:3:120"));
    // The bool chooses date with time or date alone, and -1 gives back the null text.
    EXPECT_EQ(TUtils::SQLTarihCevir(QStringLiteral("NULL"), QStringLiteral(":"), true, value),
              QStringLiteral("5.Mar.2024 14:5:3:120"));
    EXPECT_EQ(TUtils::SQLTarihCevir(QStringLiteral("NULL"), QStringLiteral(":"), false, value),
              QStringLiteral("5.Mar.2024"));
    EXPECT_EQ(TUtils::SQLTarihCevir(QStringLiteral("NULL"), QStringLiteral(":"), true, -1),
              QStringLiteral("NULL"));
}
