// Time stamps read and written as the readings they are, whatever the zone: Europe/Istanbul put its clocks
// forward over 2016-03-27 03:00-04:00, 1974-03-31 02:00-03:00 and 1973-06-03 01:00-02:00, so those readings
// are no local time there; a stored one still reads back valid and the same, from a real Firebird server
// and an SQLite file. The test program runs these tests again under TZ=UTC and TZ=Europe/Istanbul.

#include "data/db/query.h"
#include "data/db/variants.h"
#include "data/db/zone_readings.h"
#include "db_test_support.h"
#include "platform/date_time.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Readings as the server prints them, and as the dataset gives them (cut to the millisecond).
const struct {
    const char* Text;
    int Year, Month, Day, Hour, Minute, Second, MSec;
} Readings[] = {
    {"2016-03-27 03:30:00.0000", 2016, 3, 27, 3, 30, 0, 0},
    {"1974-03-31 02:30:00.0000", 1974, 3, 31, 2, 30, 0, 0},
    {"1973-06-03 01:00:00.5000", 1973, 6, 3, 1, 0, 0, 500},
    {"2016-03-27 02:59:59.0000", 2016, 3, 27, 2, 59, 59, 0},
    {"2016-03-27 04:00:00.0000", 2016, 3, 27, 4, 0, 0, 0},
    {"1453-05-29 13:45:00.0000", 1453, 5, 29, 13, 45, 0, 0},
    {"2024-02-29 23:59:59.9990", 2024, 2, 29, 23, 59, 59, 999},
};

TDateTime ReadingOf(int row) {
    const auto& r = Readings[row];
    return EncodeDateTime(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second, r.MSec);
}

// The reading as SQLite keeps our texts.
QString SqliteText(int row) {
    QString text = QString::fromLatin1(Readings[row].Text).left(23);
    return text.endsWith(QLatin1String(".000")) ? text.left(19) : text;
}

class WallClockTimes : public EngineDatabaseTest {
protected:
    void SetUp() override {
        Create(QStringLiteral("clock"));
        QString sql =
            QStringLiteral("CREATE TABLE ZAMAN (ID INTEGER NOT NULL PRIMARY KEY, ANI %1);\nCOMMIT;\n")
                .arg(IsFirebird() ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME"));
        for (int row = 0; row < int(std::size(Readings)); ++row)
            sql += IsFirebird() ? QStringLiteral("INSERT INTO ZAMAN VALUES (%1, TIMESTAMP '%2');\n")
                                      .arg(row + 1)
                                      .arg(QString::fromLatin1(Readings[row].Text))
                                : QStringLiteral("INSERT INTO ZAMAN VALUES (%1, '%2');\n")
                                      .arg(row + 1)
                                      .arg(SqliteText(row));
        Run(sql + QStringLiteral("COMMIT;\n"));
    }
    // What the database keeps for a row, asked on a connection (or the command line) of its own.
    QString Stored(int id) {
        if (!IsFirebird())
            return Sqlite3(File, QStringLiteral("SELECT ANI FROM ZAMAN WHERE ID = %1").arg(id));
        TConnection other;
        Connect(other);
        return other
            .ExecSQLScalar(QStringLiteral("SELECT CAST(ANI AS VARCHAR(30)) FROM ZAMAN WHERE ID = %1").arg(id))
            .toString();
    }
    QString Expected(int row) const {
        return IsFirebird() ? QString::fromLatin1(Readings[row].Text) : SqliteText(row);
    }
};

} // namespace

TEST_P(WallClockTimes, StoredReadingsReadBackValidAndTheSame) {
    auto q = std::make_unique<TQuery>();
    q->SetConnection(&Db);
    q->SQL().SetText(QStringLiteral("SELECT ID, ANI FROM ZAMAN ORDER BY ID"));
    q->Open();
    TField* ani = q->FieldByName(QStringLiteral("ANI"));
    for (int row = 0; !q->Eof(); q->Next(), ++row) {
        const TDateTime reading = ReadingOf(row);
        const std::string name = Readings[row].Text;
        const QVariant value = ani->Value();
        const QDateTime shown = value.toDateTime();
        ASSERT_TRUE(shown.isValid()) << name;
        EXPECT_EQ(shown.date(), DateTimeToQDate(reading)) << name;
        EXPECT_EQ(shown.time(), DateTimeToQTime(reading)) << name;
        // At the zone's offset for the reading, also on the day its clocks change.
        if (const QDateTime local(shown.date(), shown.time()); local.isValid()) {
            EXPECT_EQ(shown.offsetFromUtc(), local.offsetFromUtc()) << name;
        }
        EXPECT_FALSE(value.toString().isEmpty()) << name;
        EXPECT_EQ(VarToDateTime(value), reading) << name;
        EXPECT_EQ(ani->AsDateTime(), reading) << name;
        EXPECT_EQ(ani->AsString(), DateTimeToStr(reading)) << name;
        EXPECT_EQ(VarToStr(value), DateTimeToStr(reading)) << name;
        // The platform's own QDateTime of the reading is valid too and finds the row as a parameter.
        ASSERT_TRUE(DateTimeToQDateTime(reading).isValid()) << name;
        EXPECT_EQ(Db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM ZAMAN WHERE ANI = :A"),
                                   {DateTimeToQDateTime(reading)})
                      .toInt(),
                  1)
            << name;
        EXPECT_EQ(
            Db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM ZAMAN WHERE ANI = :A"), {value}).toInt(), 1)
            << name;

        // Written back through Value and through AsDateTime, the database keeps the same reading.
        const int id = q->FieldByName(QStringLiteral("ID"))->AsInteger();
        q->Edit();
        ani->SetValue(value);
        q->Post();
        EXPECT_EQ(Stored(id), Expected(row)) << name;
        q->Edit();
        ani->SetAsDateTime(reading);
        EXPECT_EQ(VarToDateTime(ani->Value()), reading) << name;
        q->Post();
        EXPECT_EQ(Stored(id), Expected(row)) << name;
    }

    // Searched for by a text in ISO form and by the value itself.
    q->SetFilter(QStringLiteral("ANI = '2016-03-27 03:30:00'"));
    q->SetFiltered(true);
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), QStringLiteral("1"));
    q->SetFilter(QStringLiteral("ANI >= '1974-03-31T02:30:00' AND ANI < '1974-03-31T02:31'"));
    EXPECT_EQ(ColumnTexts(*q, QStringLiteral("ID")).join(u','), QStringLiteral("2"));
    q->SetFiltered(false);
    EXPECT_TRUE(q->Locate(QStringLiteral("ANI"), DateTimeToQDateTime(ReadingOf(2))));
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
}

TEST_P(WallClockTimes, NewRowsKeepTheirReading) {
    auto q = std::make_unique<TQuery>();
    q->SetConnection(&Db);
    q->SQL().SetText(QStringLiteral("SELECT ID, ANI FROM ZAMAN ORDER BY ID"));
    q->Open();
    // A QDateTime of the local zone in a skipped hour is no valid one, yet it names the reading.
    q->AppendRecord({100, QDateTime(QDate(2016, 3, 27), QTime(3, 30))});
    q->Append();
    q->FieldByName(QStringLiteral("ID"))->SetAsInteger(101);
    q->FieldByName(QStringLiteral("ANI"))->SetAsString(DateTimeToStr(ReadingOf(1)));
    q->Post();
    EXPECT_EQ(Stored(100), Expected(0));
    EXPECT_EQ(Stored(101), Expected(1));
}

INSTANTIATE_TEST_SUITE_P(Engines, WallClockTimes, ::testing::Values("Firebird", "SQLite"));

// Readings around Europe/Istanbul's clock changes (2016-03-27 03:00, 2011-03-28 03:00, 1978-04-02 and
// 1974-03-31 forwards; 1977-10-16 back) read the way the platform builds a QDateTime of them: same zone,
// offset, text and arithmetic, also once addDays carries them over the next change, cached or read once.
TEST_P(WallClockTimes, ReadingsNearClockChangesActLikeDirectlyBuiltOnes) {
    const char* const near[] = {"2016-03-27 02:59:59", "2016-03-27 03:30:00", "2016-03-27 04:00:00",
                                "2016-03-26 12:00:00", "2011-03-28 02:30:00", "2011-03-28 04:30:00",
                                "1978-04-02 12:00:00", "1977-10-16 00:30:00", "1977-10-16 01:30:00",
                                "1974-03-31 03:15:00", "1970-01-01 00:00:00"};
    QString sql = QStringLiteral("CREATE TABLE YAKIN (ID INTEGER NOT NULL PRIMARY KEY, ANI %1);\nCOMMIT;\n")
                      .arg(IsFirebird() ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME"));
    for (int i = 0; i < int(std::size(near)); ++i)
        sql += QStringLiteral("INSERT INTO YAKIN VALUES (%1, %2'%3');\n")
                   .arg(i)
                   .arg(IsFirebird() ? QStringLiteral("TIMESTAMP ") : QString(), QLatin1String(near[i]));
    Run(sql + QStringLiteral("COMMIT;\n"));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const bool once : {false, true}) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&Db);
        q->FetchOptions.Unidirectional = once;
        q->SQL().SetText(QStringLiteral("SELECT ID, ANI FROM YAKIN ORDER BY ID"));
        q->Open();
        for (int row = 0; !q->Eof(); q->Next(), ++row) {
            const std::string name = std::string(near[row]) + (once ? " read once" : " cached");
            const QDateTime read = q->FieldByName(QStringLiteral("ANI"))->Value().toDateTime();
            const QDateTime at = QDateTime::fromString(QLatin1String(near[row]), u"yyyy-MM-dd HH:mm:ss");
            const QDateTime built = WallClockDateTime(at.date(), at.time(), zone);
            ASSERT_TRUE(read.isValid()) << name;
            EXPECT_EQ(read.timeSpec(), built.timeSpec()) << name;
            EXPECT_EQ(read.timeZone(), built.timeZone()) << name;
            EXPECT_EQ(read.toString(Qt::ISODateWithMs), built.toString(Qt::ISODateWithMs)) << name;
            EXPECT_EQ(read.toString(), built.toString()) << name;
            EXPECT_EQ(read.isDaylightTime(), built.isDaylightTime()) << name;
            for (const int days : {0, 200, -200}) {
                EXPECT_EQ(read.addDays(days).toString(Qt::ISODateWithMs),
                          built.addDays(days).toString(Qt::ISODateWithMs))
                    << name << " + " << days << " days";
                EXPECT_EQ(read.addSecs(days * 3600), built.addSecs(days * 3600)) << name;
            }
            // Where the zone has the reading once, a plain local QDateTime of it agrees in every figure (a
            // reading the zone repeats may be taken at either offset).
            const QDateTime local(at.date(), at.time());
            if (!local.isValid() ||
                local.addSecs(-3600).offsetFromUtc() != local.addSecs(3600).offsetFromUtc())
                continue;
            EXPECT_EQ(read.toMSecsSinceEpoch(), local.toMSecsSinceEpoch()) << name;
            EXPECT_EQ(read.offsetFromUtc(), local.offsetFromUtc()) << name;
            const QDateTime later = read.addDays(200), localLater = local.addDays(200);
            EXPECT_EQ(later.date(), localLater.date()) << name;
            EXPECT_EQ(later.time(), localLater.time()) << name;
            EXPECT_EQ(later.offsetFromUtc(), localLater.offsetFromUtc()) << name;
        }
    }
}

// The split a dataset reads a stored reading by gives the date and time the long way gives, on both sides
// of 1899-12-30, across a midnight the rounding reaches, at 0001-01-01 and past the years it covers.
TEST(WallClockSplit, SplitsLikeTheLongWay) {
    const double values[] = {0,
                             0.5,
                             -0.5,
                             -1.25,
                             45000.999999999,
                             -2.99999999,
                             1e-12,
                             -1e-12,
                             36526.1234567891,
                             -693593.5,
                             -693594.5,
                             2899999.75,
                             2958465.999,
                             -36000.000000001};
    for (const double value : values) {
        QDate date;
        QTime time;
        SplitAtMSec(value, date, time);
        EXPECT_EQ(date, DateTimeToQDate(TruncToMSec(value))) << value;
        EXPECT_EQ(time, DateTimeToQTime(TruncToMSec(value))) << value;
    }
}

// Readings built through the offset of a known stretch are the ones the long way builds, in zones with
// daylight-saving changes either way, a half-hour one, a skipped day and none: over decades of readings in
// a row, at and around each change (its skipped or repeated hour, the ends of a stretch), far in the past
// and the future, and after jumps between them.
TEST(ZoneReadings, ReadLikeTheLongWayInEveryZone) {
    const auto same = [](const QDateTime& read, const QDateTime& built, const QString& name) {
        ASSERT_EQ(read.isValid(), built.isValid()) << name.toStdString();
        EXPECT_EQ(read.timeSpec(), built.timeSpec()) << name.toStdString();
        EXPECT_EQ(read.timeZone(), built.timeZone()) << name.toStdString();
        EXPECT_EQ(read.toString(Qt::ISODateWithMs), built.toString(Qt::ISODateWithMs)) << name.toStdString();
        EXPECT_EQ(read.toMSecsSinceEpoch(), built.toMSecsSinceEpoch()) << name.toStdString();
        EXPECT_EQ(read.isDaylightTime(), built.isDaylightTime()) << name.toStdString();
        EXPECT_EQ(read.timeZoneAbbreviation(), built.timeZoneAbbreviation()) << name.toStdString();
        EXPECT_EQ(read.addDays(100), built.addDays(100)) << name.toStdString();
    };
    const QDateTime start(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    for (const char* id : {"Europe/Istanbul", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe",
                           "Pacific/Apia", "UTC"}) {
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid()) << id;
        TZoneReadings readings(zone);
        std::vector<QDateTime> at; // readings as on a clock of UTC
        for (qint64 m = 0; m < qint64(70) * 365 * 24 * 60; m += 23 * 60 + 17)
            at.push_back(start.addSecs(m * 60));
        for (const QTimeZone::OffsetData& change :
             zone.transitions(start, QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC))) {
            const qint64 shown = change.atUtc.toMSecsSinceEpoch() + qint64(change.offsetFromUtc) * 1000;
            at.push_back(start.addMSecs(shown - qint64(10) * 86400000));
            for (const qint64 from : {0, 1, 1800000, 3600000, 172800000, 172800001, 259200000})
                for (const qint64 to : {-from, from, -from - 3600000, -from - 1})
                    at.push_back(start.addMSecs(shown + to));
        }
        for (const QDate& far :
             {QDate(1453, 5, 29), QDate(1700, 1, 1), QDate(1850, 7, 1), QDate(1900, 1, 1), QDate(2100, 1, 15),
              QDate(2100, 7, 15), QDate(2500, 1, 1), QDate(2500, 7, 1), QDate(9999, 12, 31), QDate(1, 1, 1)})
            for (const int hour : {0, 12, 23})
                at.push_back(QDateTime(far, QTime(hour, 30, 15, 250), Qt::UTC));
        const size_t count = at.size();
        for (size_t i = count; i-- > 0;) // and backwards
            at.push_back(at[i]);
        for (const QDateTime& reading : at)
            same(readings.At(reading.date(), reading.time()),
                 WallClockDateTime(reading.date(), reading.time(), zone),
                 QLatin1String(id) + QLatin1Char(' ') + reading.toString(Qt::ISODateWithMs));
    }
}

// The tests of readings again in processes of their own under other zones (the C library and Qt keep the
// zone they first read). Inside such a run this test does nothing.
TEST(WallClockZones, TheReadingsHoldInEveryZone) {
    const char* const marker = "QZ_WALL_CLOCK_ZONE_RUN";
    if (qEnvironmentVariableIsSet(marker))
        GTEST_SKIP() << "a zone's own run";
    for (const QString& zone : {QStringLiteral("UTC"), QStringLiteral("Europe/Istanbul")}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), zone);
        env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=Engines/WallClockTimes.*:ServerPaths.TimeStamps*:"
                                  "SQLiteFile.TimeStamps*")});
        ASSERT_TRUE(run.waitForFinished(240000)) << zone.toStdString();
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << zone.toStdString() << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ]"))) << output.toStdString();
    }
}
