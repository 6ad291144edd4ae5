/*
 * These tests check period labels and time spans. AnalizGunBul turns a date and a kind into a
 * label and a closing date: kind 0 is a day, 1 an ISO week, 2 a month, 3 a quarter, 4 a half-year
 * and 5 a year. AnalizGunBulDB decodes stored period keys, KesisenSure measures the overlap of two
 * spans, and the TQzGenelCmp helpers split and describe durations. Week labels are also checked
 * day by day against Python's ISO calendar.
 */
#include "foundation/core/analysis_periods.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format_settings.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace TQzGenel;

namespace {
const TFormatSettings TurkishFormat = TurkishFormatSettings();

// This uses an empty translator and Turkish formatting. The closing date is written through the
// reference.
QString Label(int kind, TDateTime date, TDateTime& closing) {
    return AnalizGunBul(kind, date, closing, {}, TurkishFormat);
}
} // namespace

TEST(AnalysisPeriods, LabelsAndClosingDatesByKind) {
    const TDateTime day = EncodeDate(2024, 3, 13);
    const struct {
        int kind;
        QString label;
        TDateTime closing;
    } cases[] = {
        {0, "13.03.2024", day},
        {1, "2024-03-11.Hafta", EncodeDate(2024, 3, 16)},
        {2, "2024-03", EncodeDate(2024, 3, 31)},
        {3, "2024 - 1.Dönem", EncodeDate(2024, 3, 31)},
        {4, "2024 - 1.Dönem", EncodeDate(2024, 6, 30)},
        {5, "2024", EncodeDate(2024, 12, 31)},
    };
    for (const auto& c : cases) {
        // Closing is preset to -1, so a case that never wrote it would fail.
        TDateTime closing = -1;
        EXPECT_EQ(Label(c.kind, day, closing), c.label) << c.kind;
        EXPECT_EQ(closing, c.closing) << c.kind;
    }
    TDateTime closing = -1;
    EXPECT_EQ(Label(3, EncodeDate(2024, 11, 2), closing), "2024 - 4.Dönem");
    EXPECT_EQ(closing, EncodeDate(2024, 12, 31));
    EXPECT_EQ(Label(4, EncodeDate(2024, 7, 1), closing), "2024 - 2.Dönem");
    EXPECT_EQ(closing, EncodeDate(2024, 12, 31));

    // A zero date and the unknown kind 6 both give an empty label and leave closing untouched at
    // 77.
    closing = 77;
    EXPECT_EQ(Label(2, 0, closing), "");
    EXPECT_EQ(Label(6, day, closing), "");
    EXPECT_EQ(closing, 77);
}

TEST(AnalysisPeriods, WeeksBelongToTheMonthOfTheirThursday) {
    TDateTime closing = 0;
    // 2024-01-31 is a Wednesday whose Thursday is 1 February, so the label takes month 02 with ISO
    // week 5. 2021-01-01 likewise falls in week 53 of December 2020.
    EXPECT_EQ(Label(1, EncodeDate(2024, 1, 31), closing), "2024-02-5.Hafta");
    EXPECT_EQ(Label(1, EncodeDate(2021, 1, 1), closing), "2020-12-53.Hafta");
    EXPECT_EQ(Label(1, EncodeDate(2024, 3, 17), closing), "2024-03-11.Hafta"); // a Sunday
    // The closing date is the Saturday on or after the date, so a Sunday closes six days later
    // while keeping its ISO week.
    EXPECT_EQ(closing, EncodeDate(2024, 3, 23));
    EXPECT_EQ(Label(1, EncodeDate(2024, 3, 16) + 0.5, closing), "2024-03-11.Hafta"); // a Saturday
    // For a date that is already a Saturday, the closing keeps the time of day.
    EXPECT_EQ(closing, EncodeDate(2024, 3, 16) + 0.5);
}

// Every day of seven years against Python's ISO calendar.
TEST(AnalysisPeriods, IsoWeeksAgreeWithPython) {
    // The script moves each date to the Thursday of its ISO week (4 - weekday days away) to get
    // the label's year and month.
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"PY(
import datetime
d = datetime.date(2019, 12, 20)
while d < datetime.date(2027, 1, 10):
    y, w, wd = d.isocalendar()
    t = d + datetime.timedelta(days=4 - wd)
    print(d.year, d.month, d.day, "%d-%02d-%d.Hafta" % (t.year, t.month, w))
    d += datetime.timedelta(days=1)
)PY"});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The range from 2019-12-20 to 2027-01-09 covers about 2,580 days.
    ASSERT_GT(lines.size(), 2500);
    int wrong = 0;
    for (const QString& line : lines) {
        const QStringList p = line.split(' ');
        TDateTime closing = 0;
        const TDateTime date = EncodeDate(p[0].toInt(), p[1].toInt(), p[2].toInt());
        // Besides the label, the closing must be a weekday value of 7, like the Saturday closings
        // above, and lie at most six days ahead.
        if (Label(1, date, closing) != p[3] || DayOfWeek(closing) != 7 || closing - date > 6)
            ADD_FAILURE() << line.toStdString() << " wrong: " << ++wrong;
        // The loop stops after six failures to keep the output short.
        if (wrong > 5)
            break;
    }
}

TEST(AnalysisPeriods, StoredKeys) {
    const struct {
        QString key, label;
    } cases[] = {
        {"", ""},
        {"52024", "2024"},
        {"320242", "2024 - 2.Dönem"},
        {"320245", ""},
        {"420241", "2024 - 1.Dönem"},
        {"420243", ""},
        {"1202411"
         "03",
         "2024-Mart-11.Hafta"},
        {"1202401"
         "13",
         ""},
        {"2202412", "2024-Aralık"},
        {"2202400", ""},
        {"0202403"
         "13",
         "13.03.2024 Çarşamba"},
        {"0202403"
         "xx",
         "01.03.2024 Cuma"},
        {"9202403", ""},
    };
    // A key is the kind digit, the year and then the period. For weeks the key holds the week and
    // then the month. Out-of-range periods, such as a fifth quarter or month 13, give an empty
    // label.
    for (const auto& c : cases)
        EXPECT_EQ(AnalizGunBulDB(c.key, {}, TurkishFormat), c.label) << c.key.toStdString();
    // An impossible day such as 30 February, or a non-digit year or period, throws EConvertError,
    // while a non-digit day in a day key falls back to day 01.
    for (const QString bad : {"0202402"
                              "30",
                              "0202x0301", "220x4", "32024x", "1202401xx"})
        EXPECT_THROW(AnalizGunBulDB(bad, {}, TurkishFormat), EConvertError) << bad.toStdString();
}

TEST(AnalysisPeriods, OverlappingSpans) {
    const struct {
        double s1, e1, s2, e2, overlap;
    } cases[] = {
        {1, 5, 3, 8, 2}, {1, 5, 6, 8, 0}, {1, 5, 0, 9, 4}, {1, 5, 5, 8, 0},
        {1, 5, 0, 3, 2}, {1, 5, 2, 3, 1}, {1, 5, 1, 5, 4}, {3, 8, 1, 5, 2},
    };
    // Spans that only touch at an end overlap by 0.
    for (const auto& c : cases)
        EXPECT_EQ(KesisenSureExt(c.s1, c.e1, c.s2, c.e2), c.overlap) << c.s1 << c.e1 << c.s2 << c.e2;

    const TDateTime day = EncodeDate(2024, 3, 13);
    const auto at = [day](int h, int m) { return day + EncodeTime(h, m, 0, 0); };
    EXPECT_EQ(KesisenSureInt(at(9, 0), at(10, 0), at(9, 30), at(11, 0)), 30);
    EXPECT_EQ(KesisenSureInt(at(9, 0), at(10, 0), at(8, 0), at(12, 0)), 60);
    EXPECT_EQ(KesisenSureInt(at(9, 0), at(10, 0), at(10, 0), at(12, 0)), 0);
    EXPECT_EQ(KesisenSureInt(at(9, 0), at(10, 0), at(11, 0), at(12, 0)), 0);
    // The overlap runs from 08:00 to 00:07 the next day: 16 hours and 7 minutes, which is 967
    // minutes.
    EXPECT_EQ(KesisenSureInt(at(0, 0), day + 1 + EncodeTime(0, 7, 0, 0), at(8, 0), day + 2), 967);
}

TEST(AnalysisPeriods, DurationsAndDateParts) {
    TQzGenelCmp genel;
    const struct {
        int seconds;
        QString text;
    } cases[] = {{90061, "1 Gün 1 Saat 1 Dk."}, {3600, "1 Saat 0 Dk."}, {59, "0 Dk."},
                 {86400, "1 Gün 0 Dk."},        {-100, "0 Dk."},        {7320, "2 Saat 2 Dk."}};
    // Seconds are dropped and minutes are always shown, while days and hours appear only when
    // nonzero. Negative input gives "0 Dk.".
    for (const auto& c : cases)
        EXPECT_EQ(genel.SureyiYaziyaCevir(c.seconds), c.text) << c.seconds;

    EXPECT_EQ(TQzGenelCmp::GetDate(45000.75), 45000);
    EXPECT_EQ(TQzGenelCmp::GetTime(45000.75), 0.75);
    // The split truncates toward zero, so -1.25 gives -1 and -0.25.
    EXPECT_EQ(TQzGenelCmp::GetDate(-1.25), -1);
    EXPECT_EQ(TQzGenelCmp::GetTime(-1.25), -0.25);
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(TQzGenelCmp::GetLastTime(), h, m, s, ms);
    // GetLastTime decodes to 23:59:59 with 59 milliseconds.
    EXPECT_EQ(QString("%1:%2:%3.%4").arg(h).arg(m).arg(s).arg(ms), "23:59:59.59");
}
