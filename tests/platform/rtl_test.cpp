#include "platform/exception.h"
#include "platform/rtl.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

const TFormatSettings& Tr() {
    static const TFormatSettings s = TurkishFormatSettings();
    return s;
}

const TFormatSettings& Inv() {
    return InvariantFormatSettings();
}

template <typename F> QString ConvertErrorOf(F f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// ---- numbers to text ----

TEST(RtlFormatFloat, MasksWithTurkishSeparators) {
    struct Case {
        const char* mask;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        // ties are judged on the shortest decimal text of the double, half away from zero
        {"0.00", 0.125, "0,13"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.675, "2,68"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -0.5, "-1"},
        {"0.0", 0.04999, "0,0"},
        // a negative value that rounds to zero loses its sign
        {"0.00", -0.001, "0,00"},
        {"0.00", 1e-10, "0,00"},
        // digits and thousands
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0", 0, "0"},
        {"#,###,##0.00", 999.999, "1.000,00"},
        {"#.##", 0, ""},
        {"0.##", 1.5, "1,5"},
        {"0.##", 1, "1"},
        {"#.00", 0.5, ",50"},
        {"000", 7, "007"},
        {"#", 12345, "12345"},
        {"00-00", 1234, "12-34"},
        {"0.00", 123456789012345.678, "123456789012346,00"}, // 15 significant digits
        // literals
        {"\"Tutar: \"#,##0.00\" TL\"", 1500, "Tutar: 1.500,00 TL"},
        {"'%'0", 5, "%5"},
        {"0.0 kg", 2.25, "2,3 kg"},
        // sections positive;negative;zero
        {"0.00;(0.00);'sıfır'", -5.5, "(5,50)"},
        {"0.00;(0.00);'sıfır'", 0, "sıfır"},
        {"0.00;(0.00);'sıfır'", 3, "3,00"},
        {"0.00;;'sıfır'", -2, "-2,00"},
        {"0.00;-0.00", 0, "0,00"},
        // exponent forms
        {"0.000E+00", 12345.678, "1,235E+04"},
        {"0.0E-0", 0.00012, "1,2E-4"},
        {"0.0e+0", 5, "5,0e+0"},
        {"0.00E+00", 0, "0,00E+00"},
        {"0.00E+00", -0.00123, "-1,23E-03"},
        // empty masks and huge values fall back to the general format
        {"", 1.5, "1,5"},
        {";0", 2.5, "2,5"},
        {"0", 1e20, "1E20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value, Tr()), QString::fromUtf8(c.expected))
            << c.mask << " " << c.value;
}

TEST(RtlFormatFloat, FollowsTheSettings) {
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, Inv()), "1,234.50");
    EXPECT_EQ(FormatFloat("0.##", std::numeric_limits<double>::quiet_NaN(), Tr()), "NAN");
    EXPECT_EQ(FormatFloat("0", -std::numeric_limits<double>::infinity(), Tr()), "-INF");
}

TEST(RtlFloatToStr, GeneralFormatWith15Digits) {
    const std::pair<double, const char*> cases[] = {
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {-2.5, "-2,5"},
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0.0001, "0,0001"},
        {1e-5, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {45356.5, "45356,5"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FloatToStr(value, Tr()), QString::fromUtf8(expected)) << value;
    EXPECT_EQ(FloatToStr(0.5, Inv()), "0.5");
}

TEST(RtlFloatToStrF, EachFloatFormat) {
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2, Tr()), "1234,57");
    EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 2, Tr()), "1.234,57");
    EXPECT_EQ(FloatToStrF(1234.5678, ffCurrency, 15, 2, Tr()), "₺1.234,57");
    EXPECT_EQ(FloatToStrF(-1234.5678, ffCurrency, 15, 2, Tr()), "-₺1.234,57");
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 0, Inv()), "(¤1)");
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2, Tr()), "1,235E+03");
    EXPECT_EQ(FloatToStrF(0, ffExponent, 3, 0, Tr()), "0,00E+0");
    EXPECT_EQ(FloatToStrF(1234.5678, ffGeneral, 6, 0, Tr()), "1234,57");
    EXPECT_EQ(FloatToStrF(123.456, ffFixed, 4, 2, Tr()), "123,50"); // digits beyond the precision show as 0
    EXPECT_EQ(FloatToStrF(-0.004, ffFixed, 15, 2, Tr()), "0,00");
    EXPECT_EQ(FloatToStrF(2.5, ffFixed, 15, 0, Tr()), "3");
}

// Beyond a double's normal range (subnormals, and 80-bit values past its largest) the digits are the
// value's own; within it a double keeps its shortest digits and an 80-bit value is rounded to one.
TEST(RtlFloatToStr, DigitsOfValuesBeyondADoublesNormalRange) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    const std::pair<long double, const char*> general[] = {
        {3.7719936E-319, "3.77199357973958E-319"},
        {-smallest, "-4.94065645841247E-324"},
        {1e-310, "9.99999999999997E-311"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {1e308L * 10, "1E309"},
        {1e4000L, "1E4000"},
        {-1.5e-4000L, "-1.5E-4000"},
        {1e-310L, "1E-310"}, // an 80-bit value that no double holds
        {1.0L / 3, "0.333333333333333"},
    };
    for (const auto& [value, expected] : general)
        EXPECT_EQ(FloatToStr(value, Inv()), expected) << static_cast<double>(value);
    EXPECT_EQ(Format("%.8e|%.9e|%.8e", {3.7719936E-319, -smallest, -smallest}, Inv()),
              "3.7719936E-319|-4.94065646E-324|-4.9406565E-324");
    EXPECT_EQ(Format("%g|%.2f|%e", {1e309L, 1e309L, 2.5e-4000L}, Inv()),
              "1E309|1.00000000000000000E+309|2.50000000000000E-4000");
    EXPECT_EQ(FloatToStrF(-1e4000L, ffNumber, 15, 2, Inv()), "-1.00000000000000E+4000");
    EXPECT_EQ(FormatFloat("0.00", 1e309L, Inv()), "1E309");
    EXPECT_EQ(FormatFloat("0.000E+00", smallest, Inv()), "4.941E-324");
}

TEST(RtlCurrency, FourDecimalsThenTheMask) {
    EXPECT_EQ(FormatCurr("#,##0.00", 1234.5, Tr()), "1.234,50");
    EXPECT_EQ(FormatCurr("0.00", 0.125, Tr()), "0,13");
    EXPECT_EQ(CurrToStr(1.23456, Tr()), "1,2346");
    EXPECT_EQ(CurrToStrF(1234.5, ffCurrency, 2, Tr()), "₺1.234,50");
}

TEST(RtlIntegers, TextAndHex) {
    EXPECT_EQ(IntToStr(-123), "-123");
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(qint64(-1), 2), "FFFFFFFFFFFFFFFF");
}

// ---- text to numbers ----

TEST(RtlStrToInt, AcceptsWhatTheOriginalAccepts) {
    const std::pair<const char*, int> good[] = {{"42", 42},
                                                {"  42", 42},
                                                {"-7", -7},
                                                {"+7", 7},
                                                {"$FF", 255},
                                                {"0x10", 16},
                                                {"x1f", 31},
                                                {"$FFFFFFFF", -1},
                                                {"2147483647", 2147483647},
                                                {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, expected] : good) {
        int value = 0;
        EXPECT_TRUE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const char* text : {"", " ", "42 ", "4 2", "1.5", "2147483648", "-2147483649", "$", "$G", "١٢"}) {
        int value = 99;
        EXPECT_FALSE(TryStrToInt(QString::fromUtf8(text), value)) << text;
        EXPECT_EQ(value, 99) << text;
    }
    qint64 big = 0;
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    EXPECT_EQ(StrToIntDef("abc", 5), 5);
    EXPECT_EQ(StrToInt64Def("12345678901", 0), 12345678901LL);
    EXPECT_EQ(ConvertErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
}

TEST(RtlStrToFloat, UsesTheDecimalSeparatorOfTheSettings) {
    const std::pair<const char*, double> good[] = {{"1,5", 1.5},    {"  1,5  ", 1.5}, {"-1,5e3", -1500},
                                                   {"+2E-2", 0.02}, {",5", 0.5},      {"5,", 5},
                                                   {"0,1", 0.1},    {"007", 7},       {"1e308", 1e308}};
    for (const auto& [text, expected] : good)
        EXPECT_EQ(StrToFloat(text, Tr()), expected) << text;
    for (const char* text : {"", ",", "1.5", "1.000,5", "1e", "1e+", "e5", "1,5x", "- 1", "1e400", "abc"}) {
        double value = 99;
        EXPECT_FALSE(TryStrToFloat(text, value, Tr())) << text;
        EXPECT_EQ(value, 99) << text;
    }
    EXPECT_EQ(StrToFloat("1.5", Inv()), 1.5);
    double unchanged = 0;
    EXPECT_FALSE(TryStrToFloat("1,5", unchanged, Inv()));
    EXPECT_EQ(StrToFloatDef("x", -1, Tr()), -1);
    EXPECT_EQ(ConvertErrorOf([] { StrToFloat("12a", Tr()); }), "'12a' is not a valid floating point value");
}

// ---- rounding ----

TEST(RtlRounding, EachRuleOnTies) {
    // Round: ties to even
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(3.5), 4);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Round(2.6), 3);
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_DOUBLE_EQ(Int(-2.75), -2);
    EXPECT_DOUBLE_EQ(Frac(-2.75), -0.75);
    // SimpleRoundTo: ties away from zero
    EXPECT_DOUBLE_EQ(SimpleRoundTo(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(SimpleRoundTo(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(SimpleRoundTo(1250, 2), 1300);
    EXPECT_DOUBLE_EQ(SimpleRoundTo(1.2345), 1.23);
    // RoundTo: ties to even
    EXPECT_DOUBLE_EQ(RoundTo(2.5, 0), 2);
    EXPECT_DOUBLE_EQ(RoundTo(1250, 2), 1200);
    EXPECT_DOUBLE_EQ(RoundTo(1350, 2), 1400);
    EXPECT_DOUBLE_EQ(RoundTo(1.2345, -2), 1.23);
    // RoundHalfAway: on the decimal text, so 2.675 and 1.005 round up
    EXPECT_EQ(RoundHalfAway(2.675, 2), 2.68);
    EXPECT_EQ(RoundHalfAway(-2.675, 2), -2.68);
    EXPECT_EQ(RoundHalfAway(1.005, 2), 1.01);
    EXPECT_EQ(RoundHalfAway(0.5), 1);
    EXPECT_EQ(RoundHalfAway(0.004, 2), 0);
    EXPECT_EQ(RoundHalfAway(1234.5, -2), 1200);
}

// ---- dates ----

TEST(RtlDates, DayNumbersOfTheScale) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1899, 12, 31), 1);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_EQ(EncodeDate(2024, 3, 5), 45356);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // before day 0 the time of day still counts forward from midnight
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);
    DecodeDateTime(-0.5, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 30));
    EXPECT_EQ(h, 12);
}

TEST(RtlDates, EncodeAndDecodeAgreeOverTheWholeRange) {
    for (int day = -693593; day <= 2958465; day += 997) {
        int y, m, dd;
        DecodeDate(day, y, m, dd);
        EXPECT_EQ(EncodeDate(y, m, dd), day) << day;
        EXPECT_EQ(QDateToDateTime(QDate(y, m, dd)), day) << day;
    }
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(t, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDateTime(QDate(y, m, d), QTime(h, n, s, ms)),
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)));
    EXPECT_EQ(DateTimeToQDateTime(t), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)));
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(t)), t);
}

// ISO texts read as the reading they write, whatever zone the process has and whatever offset follows.
TEST(RtlDates, IsoTextsReadAsTheReadingTheyWrite) {
    const struct {
        const char* Text;
        bool Valid;
        TDateTime Reading;
    } cases[] = {
        {"2024-02-29", true, EncodeDate(2024, 2, 29)},
        {"2016-03-27 03:30:00", true, EncodeDateTime(2016, 3, 27, 3, 30, 0, 0)},
        {"2016-03-27T03:30", true, EncodeDateTime(2016, 3, 27, 3, 30, 0, 0)},
        {" 1974-03-31T02:30:00.250 ", true, EncodeDateTime(1974, 3, 31, 2, 30, 0, 250)},
        {"2024-01-02T10:00:00Z", true, EncodeDateTime(2024, 1, 2, 10, 0, 0, 0)},
        {"2024-01-02T10:00:00+03:00", true, EncodeDateTime(2024, 1, 2, 10, 0, 0, 0)},
        {"2024-01-02 10:00:00-05:00", true, EncodeDateTime(2024, 1, 2, 10, 0, 0, 0)},
        {"1800-06-15 10:20:30", true, EncodeDateTime(1800, 6, 15, 10, 20, 30, 0)},
        {"2024-02-30", false, 0},
        {"2024-01-02 25:00", false, 0},
        {"2024-01-02X10:00", false, 0},
        {"02.01.2024", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        TDateTime value = -1;
        EXPECT_EQ(TryISOStrToDateTime(QString::fromLatin1(c.Text), value), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(value, c.Reading) << c.Text;
        }
    }
}

TEST(RtlDates, TimeJustBeforeMidnightRollsOverInsteadOfHour24) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(EncodeDate(2024, 1, 1) - 1e-10, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(2024, 1, 1));
    EXPECT_EQ(h * 3600000 + n * 60000 + s * 1000 + ms, 0);
}

TEST(RtlDates, InvalidPartsAreRejected) {
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
    EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
}

TEST(RtlDates, CalendarHelpers) {
    const TDateTime tue = EncodeDate(2024, 3, 5);
    EXPECT_EQ(DayOfWeek(tue), 3);
    EXPECT_EQ(DayOfTheWeek(tue), 2);
    EXPECT_EQ(DayOfWeek(0), 7); // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 10)), 7);
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(YearOf(tue) * 10000 + MonthOf(tue) * 100 + DayOf(tue), 20240305);

    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 11, 15), 3), EncodeDate(2025, 2, 15));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 15), -13), EncodeDate(2022, 12, 15));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)),
                     EncodeDateTime(1900, 1, 29, 6, 0, 0, 0));
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
    EXPECT_EQ(IncDay(tue, 30), EncodeDate(2024, 4, 4));
    EXPECT_DOUBLE_EQ(IncHour(EncodeDateTime(2024, 3, 5, 23, 0, 0, 0), 2),
                     EncodeDateTime(2024, 3, 6, 1, 0, 0, 0));
    EXPECT_DOUBLE_EQ(IncHour(EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), -7),
                     EncodeDateTime(1899, 12, 29, 18, 0, 0, 0));
    EXPECT_EQ(StartOfTheMonth(EncodeDateTime(2024, 2, 10, 8, 0, 0, 0)), EncodeDate(2024, 2, 1));
    EXPECT_EQ(EndOfTheMonth(EncodeDate(2024, 2, 10)), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(DaysBetween(EncodeDateTime(2024, 1, 1, 12, 0, 0, 0), EncodeDate(2024, 1, 3)), 1);
    EXPECT_EQ(DaysBetween(EncodeDate(2024, 1, 3), EncodeDate(2024, 1, 1)), 2);
    EXPECT_EQ(DaysBetween(-1.25, 0.5), 1); // 30 hours across day 0
    EXPECT_EQ(DateOf(EncodeDateTime(2024, 3, 5, 14, 0, 0, 0)), tue);
}

TEST(RtlFormatDateTime, FormatLetters) {
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const TDateTime midnight = EncodeDate(2024, 3, 5);
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    };
    const Case cases[] = {
        {"dd.mm.yyyy", t, "05.03.2024"},
        {"d/m/yy", t, "5.3.24"},
        {"hh:nn:ss.zzz", t, "14:07:09.045"},
        {"h:n:s z", t, "14:7:9 45"},
        {"hh:mm", t, "14:07"},
        {"hh:nn mm", t, "14:07 03"},
        {"dddd, d mmmm yyyy", t, "Salı, 5 Mart 2024"},
        {"ddd mmm", t, "Sal Mar"},
        {"DD.MM.YYYY", t, "05.03.2024"},
        {"ddddd", t, "05.03.2024"},
        {"dddddd", t, "5 Mart 2024 Salı"},
        {"c", t, "05.03.2024 14:07:09"},
        {"c", midnight, "05.03.2024"},
        {"", t, "05.03.2024 14:07:09"},
        {"t", t, "14:07"},
        {"tt", t, "14:07:09"},
        {"h:nn am/pm", t, "2:07 pm"},
        {"hh AM/PM", t, "02 PM"},
        {"h a/p", t, "2 p"},
        {"h ampm", t, "2 ÖS"},
        {"h am/pm", midnight, "12 am"},
        {"'Saat' hh", t, "Saat 14"},
        {"\"yıl:\" yyyy", t, "yıl: 2024"},
        {"yyyy-mm-dd", EncodeDate(1899, 12, 29), "1899-12-29"},
        {"hh:nn", -1.25, "06:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, Tr()), QString::fromUtf8(c.expected))
            << c.format;
    EXPECT_EQ(FormatDateTime("c", t, Inv()), "03/05/2024 14:07:09");
    EXPECT_EQ(FormatDateTime("dddd mmmm", t, Inv()), "Tuesday March");
    EXPECT_EQ(DateToStr(t, Tr()), "05.03.2024");
    EXPECT_EQ(TimeToStr(t, Tr()), "14:07:09");
    EXPECT_EQ(DateTimeToStr(t, Tr()), "05.03.2024 14:07:09");
}

TEST(RtlStrToDate, ReadsInTheOrderOfTheShortDateFormat) {
    EXPECT_EQ(StrToDate("05.03.2024", Tr()), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(" 5.3.2024 ", Tr()), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("03/05/2024", Inv()), EncodeDate(2024, 3, 5));
    TFormatSettings iso = Tr();
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = u'-';
    EXPECT_EQ(StrToDate("2024-03-05", iso), EncodeDate(2024, 3, 5));
    // two-digit years fall in the window of 50 years around now; two numbers are this year's day and month
    const int thisYear = YearOf(Date());
    EXPECT_EQ(
        YearOf(StrToDate("5.3." + QString::number((thisYear + 49) % 100).rightJustified(2, u'0'), Tr())),
        thisYear + 49);
    EXPECT_EQ(
        YearOf(StrToDate("5.3." + QString::number((thisYear - 50) % 100).rightJustified(2, u'0'), Tr())),
        thisYear - 50);
    EXPECT_EQ(StrToDate("5.3", Tr()), EncodeDate(thisYear, 3, 5));

    for (const char* text : {"", "31.02.2024", "5-3-2024", "05.03.2024x", "5..2024", "05.03.2024 14:00"}) {
        TDateTime v = 7;
        EXPECT_FALSE(TryStrToDate(text, v, Tr())) << text;
        EXPECT_EQ(v, 7);
    }
    EXPECT_EQ(ConvertErrorOf([] { StrToDate("31.02.2024", Tr()); }), "'31.02.2024' is not a valid date");
    EXPECT_EQ(StrToDateDef("x", -3, Tr()), -3);
}

TEST(RtlStrToDate, TimesAndDateTimes) {
    EXPECT_DOUBLE_EQ(StrToTime("14:07", Tr()), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("14:07:09", Tr()), EncodeTime(14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToTime("14:07:09,045", Tr()), EncodeTime(14, 7, 9, 45));
    EXPECT_DOUBLE_EQ(StrToTime("2:07 PM", Tr()), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("12:30 ÖÖ", Tr()), EncodeTime(0, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("9 pm", Tr()), EncodeTime(21, 0, 0, 0));
    for (const char* text : {"25:00", "14", "14:", "14:60", "13:00 PM", "1:00 XM"}) {
        TDateTime v = 7;
        EXPECT_FALSE(TryStrToTime(QString::fromUtf8(text), v, Tr())) << text;
    }
    EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024 14:07:09", Tr()), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024", Tr()), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDateTime("14:07", Tr()), EncodeTime(14, 7, 0, 0));
    EXPECT_THROW(StrToDateTime("05.03.2024 25:00", Tr()), EConvertError);
    // what the writer writes, the reader reads
    const TDateTime t = EncodeDateTime(2031, 12, 24, 8, 9, 10, 0);
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t, Tr()), Tr()), t);
}

// ---- Format ----

TEST(RtlFormat, Specifiers) {
    struct Case {
        const char* format;
        std::vector<TVarRec> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%.3d", {-5}, "-005"},
        {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"%*d", {5, 42}, "   42"},
        {"%d", {qint64(12345678901)}, "12345678901"},
        {"%u", {-1}, "4294967295"},
        {"%x %X", {255, 255}, "FF FF"},
        {"%.4x", {255}, "00FF"},
        {"%s-%s", {"a", QStringLiteral("ğ")}, "a-ğ"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%.3s|%-4s|%4s", {"abcdef", "ab", "ab"}, "abc|ab  |  ab"},
        {"%s", {QChar(u'x')}, "x"},
        {"%s", {'y'}, "y"},
        {"%.2f", {3.14159}, "3,14"},
        {"%f", {2.5}, "2,50"},
        {"%.*f", {1, 2.25}, "2,3"},
        {"%5.1f", {3.14}, "  3,1"},
        {"%.0f", {0.5}, "1"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%m", {1234.5}, "₺1.234,50"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.00123}, "-1,23E-003"},
        {"%g", {0.1}, "0,1"},
        {"%g", {1e20}, "1E20"},
        {"100%% %d", {7}, "100% 7"},
        {"no args", {}, "no args"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args, Tr()), QString::fromUtf8(c.expected))
            << c.format;
    EXPECT_EQ(Format("%.2f", {3.14159}, Inv()), "3.14");
    EXPECT_EQ(Format("%d/%s", {1, "x"}, Tr()), "1/x");
}

TEST(RtlFormat, WrongOrMissingArgumentsRaise) {
    EXPECT_EQ(ConvertErrorOf([] { Format("%d", {1.5}); }),
              "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("%s", {42}); }),
              "Format '%s' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("%f", {2}); }), "Format '%f' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("%s", {true}); }),
              "Format '%s' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("%q", {1}); }), "Format '%q' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("abc %", {1}); }),
              "Format 'abc %' invalid or incompatible with argument");
    EXPECT_EQ(ConvertErrorOf([] { Format("%d %d", {1}); }), "No argument for format '%d %d'");
    EXPECT_EQ(ConvertErrorOf([] { Format("%2:d", {1, 2}); }), "No argument for format '%2:d'");
    EXPECT_EQ(ConvertErrorOf([] { Format("%d", {TVarRec::Currency(10000)}); }),
              "Format '%d' invalid or incompatible with argument");
    // a width or precision no text can have is refused before anything is built
    for (const char* format : {"%999999999d", "%.999999999f", "%*d"})
        EXPECT_THROW(Format(format, {qint64(1) << 40, 1}), EOutOfMemory) << format;
}

// A Currency keeps every one of its digits where a double would round them away.
TEST(RtlFormat, CurrencyFromItsExactDigits) {
    const TVarRec largest = TVarRec::Currency(std::numeric_limits<qint64>::max());
    EXPECT_EQ(Format("%.4f", {largest}, Inv()), "922337203685477.5807");
    EXPECT_EQ(Format("%n", {largest}, Tr()), "922.337.203.685.477,58");
    EXPECT_EQ(Format("%g", {TVarRec::Currency(-12345)}, Inv()), "-1.2345");
    EXPECT_EQ(Format("%m|%8.1f", {TVarRec::Currency(12345000), TVarRec::Currency(5)}, Tr()),
              "₺1.234,50|     0,0");
    EXPECT_EQ(Format("%.2e", {TVarRec::Currency(15)}, Inv()), "1.5E-003");
}

// ---- the process-wide settings ----

TEST(RtlFormatSettings, TurkishByDefaultAndChangeable) {
    const TFormatSettings saved = FormatSettings();
    EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(Format("%.1f", {1.25}), "1,3");
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(StrToFloat("2.5"), 2.5);
    FormatSettings() = saved;
    EXPECT_EQ(FormatFloat("0.0", 1.5), "1,5");
}

} // namespace
