// Values on the paths beside the main one, against a real Firebird server: decimals copied through Value(),
// integer texts out of range, time stamps before 1899-12-30, pending changes kept by CommitUpdates, exact
// server figures, declared precisions and a commit lost with its connection.

#include "data/db/connection.h"
#include "data/db/db_error.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/db/sql_script.h"
#include "data/db/variants.h"
#include "db_test_support.h"
#include "platform/date_time.h"
#include "support/firebird_server.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using enum TFieldType;

// Four tables, one per path: TUTAR holds NUMERIC(18,4) and DECIMAL(15,3), SAYI the three integer
// widths, ZAMAN a time stamp beside a date, and ADLAR a unique name so an insert can be made to
// fail. The closing COMMIT makes the tables visible to the second connections that ServerText
// opens.
const char* const PathsSchema = R"(
CREATE TABLE TUTAR (ID INTEGER NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4), FIYAT DECIMAL(15,3));
CREATE TABLE SAYI (ID INTEGER NOT NULL PRIMARY KEY, KUCUK SMALLINT, ORTA INTEGER, BUYUK BIGINT);
CREATE TABLE ZAMAN (ID INTEGER NOT NULL PRIMARY KEY, ANI TIMESTAMP, GUN DATE);
CREATE TABLE ADLAR (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(20) NOT NULL UNIQUE);
COMMIT;
)";

// The extremes and some ordinary values of NUMERIC(18,4), with a comma as the decimal mark. With
// 14 digits before it and 4 after they carry 18 significant digits, more than a double holds
// exactly, so any copy through double shows. Their sum is 12345678901234,5678 - 75073,9637 +
// 0,0001 = 12345678826160,6042, the two extremes cancelling.
const char* const Amounts[] = {"99999999999999,9999", "12345678901234,5678", "-99999999999999,9999",
                               "-75073,9637", "0,0001"};

class ServerPaths : public FirebirdSuite<::testing::Test> {
protected:
    void SetUp() override {
        // Counts across the process, so each test creates a database file of its own (paths1.fdb,
        // paths2.fdb, ...) and sees no other test's rows.
        static int made = 0;
        File = QStringLiteral("paths%1.fdb").arg(++made);
        Connect(Db, *Server, QStringLiteral("Create"));
        TSQLScript script;
        script.Connection = &Db;
        script.SQL().SetText(QString::fromUtf8(PathsSchema));
        script.Execute();
    }

    // Uses the member File, so SetUp names the file before the first call; the default mode opens
    // an existing database, while SetUp and the lost-commit test pass Create.
    void Connect(TConnection& c, const FirebirdServer& server, const QString& mode = QStringLiteral("Open")) {
        c.SetDriverName(QStringLiteral("IB"));
        c.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        c.Params().SetValues(QStringLiteral("Port"), QString::number(server.Port()));
        c.Params().SetValues(QStringLiteral("Database"), server.DatabasePath(File));
        c.Params().SetValues(QStringLiteral("User_Name"), server.User());
        c.Params().SetValues(QStringLiteral("Password"), server.Password());
        c.Params().SetValues(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        c.Params().SetValues(QStringLiteral("OpenMode"), mode);
        c.Open();
    }
    // Returns the query unopened, so callers can still change its SQL or turn on cached updates;
    // the caller owns it.
    static std::unique_ptr<TQuery> Query(TConnection& c, const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&c);
        q->SQL().SetText(sql);
        return q;
    }
    // What the server itself prints for a value, asked on a connection of its own.
    QString ServerText(const QString& expression, const QString& table, int id) {
        // A separate Firebird connection sees only committed work, so a match also shows the value
        // reached the server, in the server's own text with a dot and every declared decimal.
        TConnection other;
        Connect(other, *Server);
        return other
            .ExecSQLScalar(QStringLiteral("SELECT CAST(%1 AS VARCHAR(40)) FROM %2 WHERE ID = %3")
                               .arg(expression, table)
                               .arg(id))
            .toString();
    }
    // IDs 1 to 5 follow the order of Amounts, so a walk ordered by ID pairs row n with Amounts[n];
    // the comma texts go in through a parameter.
    void InsertAmounts() {
        int id = 0;
        for (const char* a : Amounts)
            Db.ExecSQL(QStringLiteral("INSERT INTO TUTAR (ID, TUTAR) VALUES (:ID, :T)"),
                       {++id, QString::fromLatin1(a)});
    }

    QString File;
    TConnection Db;
};

} // namespace

TEST_F(ServerPaths, DecimalsCopiedThroughValueKeepEveryDigit) {
    InsertAmounts();
    auto source = Query(Db, QStringLiteral("SELECT ID, TUTAR FROM TUTAR ORDER BY ID"));
    source->Open();

    // Each way a value is copied inside the library, read back as text.
    TQzMemoryData loaded;
    EXPECT_EQ(loaded.LoadFromDataSet(source.get()), 5);
    // No row meets the condition, so it opens empty and only receives the appended copies with IDs
    // -1 to -5.
    auto written = Query(Db, QStringLiteral("SELECT ID, TUTAR FROM TUTAR WHERE ID < 0"));
    written->Open();
    source->First();
    for (int row = 0; !source->Eof(); source->Next(), ++row) {
        const QString expected = QString::fromLatin1(Amounts[row]);
        const QString server = QString(expected).replace(u',', u'.');
        const TField* from = source->FieldByName(QStringLiteral("TUTAR"));
        EXPECT_EQ(VarToStr(from->Value()), expected);
        EXPECT_EQ(from->Value().toString(), server); // QVariant's own readings work on it too
        // Both readings go through double, so for 18-digit amounts they need only agree with each
        // other, not with the text.
        EXPECT_EQ(from->Value().toDouble(), from->AsFloat());

        loaded.SetRecNo(row + 1);
        EXPECT_EQ(loaded.FieldByName(QStringLiteral("TUTAR"))->AsString(), expected) << "memory table";

        written->Append();
        written->FieldByName(QStringLiteral("ID"))->SetValue(-(row + 1));
        // The variant is handed over as it is, so the posted copy is exact only if Value() kept
        // all 18 digits.
        written->FieldByName(QStringLiteral("TUTAR"))->SetValue(from->Value());
        written->Post();
        EXPECT_EQ(ServerText(QStringLiteral("TUTAR"), QStringLiteral("TUTAR"), -(row + 1)), server)
            << "posted copy";
        // Only positive IDs are counted so the copy does not add a second match; exactly one means
        // the parameter compared equal without rounding.
        EXPECT_EQ(Db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM TUTAR WHERE ID > 0 AND TUTAR = :T"),
                                   {from->Value()})
                      .toInt(),
                  1)
            << "parameter " << expected.toStdString();
    }
    // The memory table's own copy back keeps them too.
    written->Close();
    // Ordered by ID the first row is -5, the copy of Amounts[4] (0,0001), and the memory table is
    // still on record 5 from the last pass, so both sides hold 0,0001.
    written->SQL().SetText(QStringLiteral("SELECT ID, TUTAR FROM TUTAR WHERE ID < 0 ORDER BY ID"));
    written->Open();
    EXPECT_EQ(loaded.FieldByName(QStringLiteral("TUTAR"))->Value(),
              written->FieldByName(QStringLiteral("TUTAR"))->Value());
}

TEST_F(ServerPaths, ServerFiguresOfDecimalsAreExact) {
    InsertAmounts();
    auto q = Query(Db, QStringLiteral("SELECT ID, TUTAR FROM TUTAR"));
    q->Open();
    TField* tutar = q->FieldByName(QStringLiteral("TUTAR"));
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    // The figures are worked out by the server over the open query's rows; Sum is read through its
    // own ToString because the exact total needs more digits than a double.
    ASSERT_TRUE(q->ServerFigures({tutar}, {fkSum | fkMin | fkMax}, count, figures));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(VarToStr(figures[0].Min), QStringLiteral("-99999999999999,9999"));
    EXPECT_EQ(VarToStr(figures[0].Max), QStringLiteral("99999999999999,9999"));
    EXPECT_EQ(figures[0].Sum.ToString(), QStringLiteral("12345678826160,6042"));
    q->Close();
    // With only ID 4 left, Min and Max are both -75073,9637, and Max must arrive as a BCD variant
    // rather than a double.
    q->SQL().SetText(QStringLiteral("SELECT ID, TUTAR FROM TUTAR WHERE ID = 4"));
    q->Open();
    ASSERT_TRUE(q->ServerFigures({q->FieldByName(QStringLiteral("TUTAR"))}, {fkMin | fkMax}, count, figures));
    EXPECT_EQ(VarToStr(figures[0].Min), QStringLiteral("-75073,9637"));
    EXPECT_TRUE(VarIsBcd(figures[0].Max));
}

TEST_F(ServerPaths, DecimalFieldsReportTheirDeclaredPrecision) {
    auto q = Query(Db, QStringLiteral("SELECT T.TUTAR, T.FIYAT, T.FIYAT * 2 AS IKI FROM TUTAR T"));
    q->Open();
    const struct {
        const char* Field;
        int Precision, Size;
    } cases[] = {{"TUTAR", 18, 4}, {"FIYAT", 15, 3}, {"IKI", 18, 3}};
    for (const auto& c : cases) {
        const TField* f = q->FieldByName(QString::fromLatin1(c.Field));
        EXPECT_EQ(f->Precision, c.Precision) << c.Field;
        EXPECT_EQ(f->Size(), c.Size) << c.Field;
    }
}

TEST_F(ServerPaths, IntegerTextsOutsideTheRangeOrWithAFractionAreRefused) {
    Db.ExecSQL(QStringLiteral("INSERT INTO SAYI VALUES (1, 7, 7, 7)"));
    auto q = Query(Db, QStringLiteral("SELECT ID, KUCUK, ORTA, BUYUK FROM SAYI"));
    q->Open();
    // BIGINT runs from -9223372036854775808 to 9223372036854775807, INTEGER from -2147483648 to
    // 2147483647 and SMALLINT from -32768 to 32767; a fraction passes only when zero (12,0 gives
    // 12), and spaces around a number are dropped.
    const struct {
        const char* Field;
        const char* Text;
        const char* Stored; // nullptr: refused
    } cases[] = {
        {"BUYUK", "9223372036854775808", nullptr},
        {"BUYUK", "99999999999999999999", nullptr},
        {"BUYUK", "-9223372036854775809", nullptr},
        {"BUYUK", "1,5", nullptr},
        {"BUYUK", "abc", nullptr},
        {"BUYUK", "9223372036854775807", "9223372036854775807"},
        {"BUYUK", "-9223372036854775808", "-9223372036854775808"},
        {"ORTA", "2147483648", nullptr},
        {"ORTA", "9223372036854775808", nullptr},
        {"ORTA", "-2147483649", nullptr},
        {"ORTA", "1,5", nullptr},
        {"ORTA", "2147483647", "2147483647"},
        {"ORTA", " -2147483648 ", "-2147483648"},
        {"KUCUK", "-2147483648", nullptr},
        {"KUCUK", "32768", nullptr},
        {"KUCUK", "0,5", nullptr},
        {"KUCUK", "-32768", "-32768"},
        {"KUCUK", "12,0", "12"},
    };
    // Each case starts from 7 in every column: a refused text must leave 7 in the field and on the
    // server, and an accepted one is set back to 7 before the next case.
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.Field), text = QString::fromLatin1(c.Text);
        q->Edit();
        TField* f = q->FieldByName(field);
        if (!c.Stored) {
            try {
                f->SetAsString(text);
                ADD_FAILURE() << c.Field << " took " << c.Text;
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(field)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(text.trimmed())) << e.Message().toStdString();
            }
            EXPECT_EQ(f->AsString(), QStringLiteral("7")) << c.Field << " " << c.Text;
            q->Post(); // what is posted is the value before
            EXPECT_EQ(ServerText(field, QStringLiteral("SAYI"), 1), QStringLiteral("7"))
                << c.Field << " " << c.Text;
            continue;
        }
        f->SetAsString(text);
        q->Post();
        EXPECT_EQ(ServerText(field, QStringLiteral("SAYI"), 1), QString::fromLatin1(c.Stored)) << c.Text;
        q->Edit();
        f->SetAsInteger(7);
        q->Post();
    }
    // The numeric setters keep to the range too.
    q->Edit();
    // 40000 is above SMALLINT's 32767, 1 << 40 = 1099511627776 is above INTEGER's 2147483647, and
    // 1e300 fits no integer.
    EXPECT_THROW(q->FieldByName(QStringLiteral("KUCUK"))->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(q->FieldByName(QStringLiteral("ORTA"))->SetAsLargeInt(Q_INT64_C(1) << 40), EDatabaseError);
    EXPECT_THROW(q->FieldByName(QStringLiteral("ORTA"))->SetAsFloat(1e300), EDatabaseError);
    // 2.5 gives 3, so a half is not rounded to its even neighbour.
    q->FieldByName(QStringLiteral("ORTA"))->SetAsFloat(2.5); // a double is rounded, as before
    EXPECT_EQ(q->FieldByName(QStringLiteral("ORTA"))->AsInteger(), 3);
    q->Cancel();
}

TEST_F(ServerPaths, TimeStampsBefore1899ReadAndWriteExactly) {
    // The server keeps tenths of a millisecond, the field milliseconds, and the extra digit is
    // cut, not rounded: 23:59:59.9999 reads as .999 and posts back as .9990, and 00:00:00.0001 as
    // .0000, where rounding would carry the first into the next day.
    const struct {
        const char* Server; // as written by SQL and printed by the server
        QDateTime Read;     // as the field gives it (cut to the millisecond)
        const char* Posted; // what a Post of the field's value writes
    } cases[] = {
        {"1800-06-15 10:20:30.0000", QDateTime(QDate(1800, 6, 15), QTime(10, 20, 30)),
         "1800-06-15 10:20:30.0000"},
        {"0001-01-01 00:00:00.0001", QDateTime(QDate(1, 1, 1), QTime(0, 0)), "0001-01-01 00:00:00.0000"},
        {"1899-12-29 23:59:59.9990", QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59, 999)),
         "1899-12-29 23:59:59.9990"},
        {"1899-12-29 06:00:00.0000", QDateTime(QDate(1899, 12, 29), QTime(6, 0)), "1899-12-29 06:00:00.0000"},
        {"1899-12-30 06:00:00.0000", QDateTime(QDate(1899, 12, 30), QTime(6, 0)), "1899-12-30 06:00:00.0000"},
        {"1453-05-29 13:45:00.5000", QDateTime(QDate(1453, 5, 29), QTime(13, 45, 0, 500)),
         "1453-05-29 13:45:00.5000"},
        {"2024-02-29 23:59:59.9999", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
         "2024-02-29 23:59:59.9990"},
    };
    // Written as SQL literals so the server parses them; GUN gets the date part of the same
    // moment.
    int id = 0;
    for (const auto& c : cases)
        Db.ExecSQL(
            QStringLiteral("INSERT INTO ZAMAN (ID, ANI, GUN) VALUES (%1, TIMESTAMP '%2', CAST(TIMESTAMP "
                           "'%2' AS DATE))")
                .arg(++id)
                .arg(QString::fromLatin1(c.Server)));
    auto q = Query(Db, QStringLiteral("SELECT ID, ANI, GUN FROM ZAMAN ORDER BY ID"));
    q->Open();
    TField* ani = q->FieldByName(QStringLiteral("ANI"));
    id = 0;
    for (const auto& c : cases) {
        ++id;
        // The variant, AsDateTime converted back and the DATE column must all match, including the
        // pair at 06:00 on 1899-12-29 and 1899-12-30, which must come out exactly one day apart.
        EXPECT_EQ(ani->Value(), QVariant(c.Read)) << c.Server;
        EXPECT_EQ(DateTimeToQDateTime(ani->AsDateTime()), c.Read) << c.Server;
        EXPECT_EQ(q->FieldByName(QStringLiteral("GUN"))->Value(), QVariant(c.Read.date())) << c.Server;
        // Written back through both setters, the server keeps the same moment.
        q->Edit();
        // A round trip through AsDateTime, then the QDateTime through SetValue; both must leave
        // the server text given in Posted.
        ani->SetAsDateTime(ani->AsDateTime());
        q->Post();
        EXPECT_EQ(ServerText(QStringLiteral("ANI"), QStringLiteral("ZAMAN"), id),
                  QString::fromLatin1(c.Posted));
        q->Edit();
        ani->SetValue(c.Read);
        q->Post();
        EXPECT_EQ(ServerText(QStringLiteral("ANI"), QStringLiteral("ZAMAN"), id),
                  QString::fromLatin1(c.Posted));
        q->Next();
    }
    // As a parameter too.
    EXPECT_EQ(Db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM ZAMAN WHERE ANI = :A"),
                               {QDateTime(QDate(1800, 6, 15), QTime(10, 20, 30))})
                  .toInt(),
              1);
}

TEST_F(ServerPaths, CommitUpdatesForgetsOnlyTheWrittenChanges) {
    Db.ExecSQL(QStringLiteral("INSERT INTO ADLAR VALUES (1, 'Ankara')"));
    auto q = Query(Db, QStringLiteral("SELECT ID, ADI FROM ADLAR ORDER BY ID"));
    q->SetCachedUpdates(true);
    q->Open();
    q->AppendRecord({2, QStringLiteral("Bursa")});
    q->AppendRecord({3, QStringLiteral("Ankara")}); // the name is taken
    q->AppendRecord({4, QStringLiteral("Konya")});
    // The first error stops the apply: one written, one failed, one not tried.
    Db.StartTransaction();
    // ID 3 repeats Ankara against ADLAR's unique name, so one error is counted: Bursa (ID 2) is
    // written and Konya (ID 4) is not tried. The transaction is committed before CommitUpdates.
    EXPECT_EQ(q->ApplyUpdates(0), 1);
    Db.Commit();
    // Only Bursa's insert is forgotten; the failed and untried rows stay pending, and record 3 is
    // still the refused insert.
    q->CommitUpdates();
    EXPECT_TRUE(q->UpdatesPending());
    q->SetRecNo(3);
    EXPECT_EQ(q->UpdateStatus(), TUpdateStatus::usInserted);
    q->Edit();
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("Adana"));
    q->Post();
    EXPECT_EQ(q->ApplyUpdates(), 0);
    q->CommitUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    TConnection other;
    Connect(other, *Server);
    EXPECT_EQ(
        other.ExecSQLScalar(QStringLiteral("SELECT LIST(ADI, ',') FROM (SELECT ADI FROM ADLAR ORDER BY ID)"))
            .toString(),
        QStringLiteral("Ankara,Bursa,Adana,Konya"));

    // A failed apply whose transaction was rolled back leaves every change pending.
    q->AppendRecord({5, QStringLiteral("Sivas")});
    q->AppendRecord({6, QStringLiteral("Bursa")});
    // ID 6 repeats Bursa; with no transaction started here the failure takes Sivas back too, so
    // after CommitUpdates both appends are still pending.
    EXPECT_EQ(q->ApplyUpdates(), 1);
    q->CommitUpdates();
    // Last is the ID 6 row; renamed to Muş, the next apply writes it and Sivas, which the count of
    // 2 confirms.
    q->Last();
    q->Edit();
    q->FieldByName(QStringLiteral("ADI"))->SetAsString(QStringLiteral("Muş"));
    q->Post();
    EXPECT_EQ(q->ApplyUpdates(), 0);
    q->CommitUpdates();
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM ADLAR WHERE ADI IN ('Sivas', 'Muş')"))
                  .toInt(),
              2);
}

TEST_F(ServerPaths, ACommitLostWithTheConnectionEndsTheTransaction) {
    // A server of its own can be stopped without touching the fixture's Server; the database takes
    // the fixture's File name on it.
    auto server = std::make_unique<FirebirdServer>();
    TConnection db;
    Connect(db, *server, QStringLiteral("Create"));
    db.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    db.StartTransaction();
    db.ExecSQL(QStringLiteral("INSERT INTO T VALUES (1)"));
    EXPECT_TRUE(db.InTransaction());
    server.reset(); // the server goes before the commit
    try {
        db.Commit();
        ADD_FAILURE() << "the commit succeeded";
    } catch (const EDBEngineError& e) {
        // The error is typed as the server being gone, and afterwards the connection no longer
        // reports a transaction.
        EXPECT_EQ(e.Kind(), TDBErrorKind::ekServerGone) << e.Message().toStdString();
    }
    EXPECT_FALSE(db.InTransaction());
}
