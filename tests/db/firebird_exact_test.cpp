// Values that must cross a real Firebird server unchanged: Turkish text through every session character set,
// NUMERIC(18,4) to the last digit, times just before midnight, rows of a table without a key. Each test runs
// on a database in UTF8 and one in WIN1254, made on one throw-away server for the suite.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "db_test_support.h"
#include "support/firebird_server.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

using enum TFieldType;

const QString Turkish = QStringLiteral("İĞÜŞÖÇ ığüşöç");

const char* const ExactSchema = R"(
CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40), KOD CHAR(13),
  ESKI VARCHAR(40) CHARACTER SET NONE, NOTLAR BLOB SUB_TYPE TEXT);
CREATE TABLE TUTARLAR (ID INTEGER NOT NULL PRIMARY KEY, TUTAR NUMERIC(18,4), FIYAT NUMERIC(18,2),
  BUYUK BIGINT, ORAN FLOAT);
CREATE TABLE HAREKET (ACIKLAMA VARCHAR(40), TUTAR NUMERIC(18,4), SAAT TIME, ZAMAN TIMESTAMP);
COMMIT;
)";

class ServerDatabase : public FirebirdSuite<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override {
        static int made = 0;
        File = QStringLiteral("exact%1_%2.fdb").arg(++made).arg(QString::fromLatin1(GetParam()));
        Connect(Db, QString::fromLatin1(GetParam()), QStringLiteral("Create"));
        TSQLScript script;
        script.Connection = &Db;
        script.SQL().SetText(QString::fromUtf8(ExactSchema));
        script.Execute();
    }

    void Connect(TConnection& c, const QString& charset, const QString& mode = QStringLiteral("Open")) {
        c.SetDriverName(QStringLiteral("IB"));
        c.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        c.Params().SetValues(QStringLiteral("Port"), QString::number(Server->Port()));
        c.Params().SetValues(QStringLiteral("Database"), Server->DatabasePath(File));
        c.Params().SetValues(QStringLiteral("User_Name"), Server->User());
        c.Params().SetValues(QStringLiteral("Password"), Server->Password());
        c.Params().SetValues(QStringLiteral("CharacterSet"), charset);
        c.Params().SetValues(QStringLiteral("OpenMode"), mode);
        c.Open();
    }
    std::unique_ptr<TQuery> Query(TConnection& c, const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&c);
        q->SQL().SetText(sql);
        return q;
    }
    bool Win1254() const { return QLatin1String(GetParam()) == QLatin1String("WIN1254"); }

    QString File;
    TConnection Db; // a session in the database's own set
};

} // namespace

TEST_P(ServerDatabase, TurkishTextCrossesEverySessionCharacterSet) {
    TConnection utf8;
    Connect(utf8, QStringLiteral("UTF8"));
    int id = 0;
    for (const char* set : {"UTF8", "WIN1254", "ISO8859_9", "NONE"}) {
        const QString name = QString::fromLatin1(set);
        TConnection session;
        Connect(session, name);
        const int first = id + 1;
        // As parameters, as a literal of the statement and through Post.
        session.ExecSQL(QStringLiteral("INSERT INTO CARI (ID, ADI, KOD, ESKI, NOTLAR) "
                                       "VALUES (:ID, :ADI, :KOD, :ESKI, :NOTLAR)"),
                        {++id, Turkish, Turkish, Turkish, Turkish});
        session.ExecSQL(QStringLiteral("INSERT INTO CARI (ID, ADI) VALUES (%1, 'İĞÜŞÖÇ ığüşöç')").arg(++id));
        auto post = Query(session, QStringLiteral("SELECT ID, ADI, NOTLAR FROM CARI WHERE ID < 0"));
        post->Open();
        post->AppendRecord({++id, Turkish, Turkish});

        auto q = Query(session, QStringLiteral("SELECT ID, ADI, KOD, ESKI, NOTLAR FROM CARI "
                                               "WHERE ID >= :FIRST AND ADI = :ADI ORDER BY ID"));
        q->ParamByName(QStringLiteral("FIRST")).SetAsInteger(first);
        q->ParamByName(QStringLiteral("ADI")).SetAsString(Turkish);
        q->Open();
        EXPECT_EQ(q->RecordCount(), 3) << set;
        EXPECT_EQ(q->FieldByName(QStringLiteral("ADI"))->AsString(), Turkish) << set;
        EXPECT_EQ(q->FieldByName(QStringLiteral("KOD"))->AsString(), Turkish) << set;
        EXPECT_EQ(q->FieldByName(QStringLiteral("ESKI"))->AsString(), Turkish) << set; // NONE, as it was put
        EXPECT_EQ(q->FieldByName(QStringLiteral("NOTLAR"))->AsString(), Turkish) << set;
        q->Last();
        EXPECT_EQ(q->FieldByName(QStringLiteral("NOTLAR"))->AsString(), Turkish) << set;

        // A session of another set reads the same characters; the database holds them in its own set.
        auto check = Query(utf8, QStringLiteral("SELECT ADI, NOTLAR, OCTET_LENGTH(ADI) FROM CARI "
                                                "WHERE ID BETWEEN :A AND :B ORDER BY ID"));
        check->ParamByName(QStringLiteral("A")).SetAsInteger(first);
        check->ParamByName(QStringLiteral("B")).SetAsInteger(id);
        check->Open();
        for (; !check->Eof(); check->Next()) {
            EXPECT_EQ(check->Fields()[0]->AsString(), Turkish) << set;
            EXPECT_EQ(check->Fields()[2]->AsInteger(), Win1254() ? 13 : 25) << set;
        }
        check->First();
        EXPECT_EQ(check->Fields()[1]->AsString(), Turkish) << set;
    }
    // A character the session's set lacks is an error, never a question mark in the database.
    TConnection win;
    Connect(win, QStringLiteral("WIN1254"));
    EXPECT_THROW(
        win.ExecSQL(QStringLiteral("INSERT INTO CARI (ID, ADI) VALUES (99, :ADI)"), {QStringLiteral("€ ✓")}),
        EDBEngineError);
    EXPECT_EQ(utf8.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM CARI WHERE ID = 99")).toInt(), 0);
}

TEST_P(ServerDatabase, NumericValuesKeepEveryDigit) {
    struct Amount {
        const char* Text;   // as typed and shown
        const char* Server; // as the server prints it
    };
    const Amount amounts[] = {{"99999999999999,9999", "99999999999999.9999"},
                              {"12345678901234,5678", "12345678901234.5678"},
                              {"-0,0001", "-0.0001"},
                              {"0", "0.0000"},
                              {"-99999999999999,9999", "-99999999999999.9999"}};
    int id = 0;
    for (const Amount& a : amounts) // a decimal given as text
        Db.ExecSQL(QStringLiteral("INSERT INTO TUTARLAR (ID, TUTAR) VALUES (:ID, :TUTAR)"),
                   {++id, QString::fromLatin1(a.Text)});
    // As an exact decimal, a BIGINT as text, a FLOAT.
    Db.ExecSQL(QStringLiteral("INSERT INTO TUTARLAR (ID, TUTAR, FIYAT, BUYUK, ORAN) "
                              "VALUES (:ID, :TUTAR, :FIYAT, :BUYUK, 0.1)"),
               {++id, QVariant::fromValue(TBcd::Parse(QStringLiteral("0,0005"))),
                QStringLiteral("7640569,99"), QStringLiteral("9223372036854775807")});
    Db.ExecSQL(QStringLiteral("INSERT INTO TUTARLAR (ID, BUYUK) VALUES (:ID, :BUYUK)"),
               {++id, QStringLiteral("9007199254740993")});

    auto q = Query(Db, QStringLiteral("SELECT ID, TUTAR, FIYAT, BUYUK, ORAN FROM TUTARLAR ORDER BY ID"));
    q->Open();
    TField* tutar = q->FieldByName(QStringLiteral("TUTAR"));
    EXPECT_EQ(tutar->DataType(), ftBCD);
    EXPECT_EQ(tutar->Size(), 4);
    for (const Amount& a : amounts) {
        const QString text = QString::fromLatin1(a.Text);
        EXPECT_EQ(tutar->AsString(), text);
        EXPECT_EQ(tutar->DisplayText(), text);
        EXPECT_EQ(tutar->AsBCD(), TBcd::Parse(text));
        EXPECT_EQ(tutar->AsCurrency(), TBcd::Parse(text));
        EXPECT_EQ(
            Db.ExecSQLScalar(QStringLiteral("SELECT CAST(TUTAR AS VARCHAR(30)) FROM TUTARLAR WHERE ID = :ID"),
                             {q->FieldByName(QStringLiteral("ID"))->AsInteger()}),
            QVariant(QString::fromLatin1(a.Server)));
        q->Next();
    }
    tutar->DisplayFormat = QStringLiteral("#,##0.0000");
    q->First();
    EXPECT_EQ(tutar->DisplayText(), QStringLiteral("99.999.999.999.999,9999"));
    tutar->DisplayFormat.clear();
    q->SetRecNo(6); // the row of the decimal, the BIGINT and the FLOAT
    EXPECT_EQ(tutar->AsString(), QStringLiteral("0,0005"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("FIYAT"))->AsString(), QStringLiteral("7640569,99"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("BUYUK"))->AsLargeInt(), Q_INT64_C(9223372036854775807));
    EXPECT_EQ(q->FieldByName(QStringLiteral("ORAN"))->DisplayText(), QStringLiteral("0,1"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("ORAN"))->AsString(), QStringLiteral("0,1"));
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("BUYUK"))->AsString(), QStringLiteral("9007199254740993"));

    // Post: typed text (with thousand separators), an exact decimal, and back to the server digit for digit.
    q->First();
    q->Edit();
    tutar->SetText(QStringLiteral("12.345.678.901.234,5678"));
    EXPECT_EQ(tutar->AsString(), QStringLiteral("12345678901234,5678"));
    q->Post();
    q->Append();
    q->FieldByName(QStringLiteral("ID"))->SetAsInteger(100);
    tutar->SetAsBCD(TBcd::Parse(QStringLiteral("99999999999999,9999")));
    q->FieldByName(QStringLiteral("FIYAT"))->SetAsString(QStringLiteral("0,285"));
    q->Post();
    TConnection other;
    Connect(other, QStringLiteral("UTF8"));
    EXPECT_EQ(
        other.ExecSQLScalar(QStringLiteral("SELECT CAST(TUTAR AS VARCHAR(30)) FROM TUTARLAR WHERE ID = 1"))
            .toString(),
        QStringLiteral("12345678901234.5678"));
    EXPECT_EQ(other
                  .ExecSQLScalar(QStringLiteral("SELECT CAST(TUTAR AS VARCHAR(30)) || ' ' || CAST(FIYAT AS "
                                                "VARCHAR(30)) FROM TUTARLAR WHERE ID = 100"))
                  .toString(),
              QStringLiteral("99999999999999.9999 0.29"));
    // A value past the column's 18 digits is refused before it reaches the server.
    q->Edit();
    EXPECT_THROW(tutar->SetAsString(QStringLiteral("999999999999999")), EDatabaseError);
    q->Cancel();
}

TEST_P(ServerDatabase, TimesBeforeMidnightAndRowsWithoutAKey) {
    Db.ExecSQL(QStringLiteral("INSERT INTO HAREKET VALUES ('A', 99999999999999.9999, '23:59:59.9999', "
                              "'2024-12-31 23:59:59.9996')"));
    for (int i = 0; i < 2; ++i) // the same row twice
        Db.ExecSQL(
            QStringLiteral("INSERT INTO HAREKET VALUES ('B', 1, '12:00:00.0001', '2024-01-01 00:00:00')"));
    auto q = Query(Db, QStringLiteral("SELECT ACIKLAMA, TUTAR, SAAT, ZAMAN FROM HAREKET ORDER BY ACIKLAMA"));
    q->Open();
    TField* saat = q->FieldByName(QStringLiteral("SAAT"));
    TField* zaman = q->FieldByName(QStringLiteral("ZAMAN"));
    // Cut to the millisecond, never rounded into the next day (or year).
    EXPECT_EQ(saat->Value(), QVariant(QTime(23, 59, 59, 999)));
    EXPECT_EQ(saat->DisplayText(), QStringLiteral("23:59:59"));
    EXPECT_EQ(zaman->Value(), QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))));
    EXPECT_EQ(zaman->AsString(), QStringLiteral("31.12.2024 23:59:59"));
    EXPECT_EQ(DateTimeToQDateTime(zaman->AsDateTime()).date(), QDate(2024, 12, 31));

    // The table has no key: the row is found by all its values, at the server's precision.
    q->Edit();
    q->FieldByName(QStringLiteral("ACIKLAMA"))->SetAsString(Turkish);
    q->Post();
    TConnection other;
    Connect(other, QStringLiteral("UTF8"));
    EXPECT_EQ(other
                  .ExecSQLScalar(QStringLiteral("SELECT CAST(SAAT AS VARCHAR(20)) || ' ' || CAST(TUTAR AS "
                                                "VARCHAR(30)) FROM HAREKET WHERE ACIKLAMA = :A"),
                                 {Turkish})
                  .toString(),
              QStringLiteral("23:59:59.9999 99999999999999.9999"));

    // One of two equal rows cannot be told apart: the write fails and leaves both as they were, whether the
    // write ran in a transaction of its own or in the caller's, whose earlier work stays.
    q->Last();
    for (const bool callersTransaction : {false, true}) {
        if (callersTransaction) {
            Db.StartTransaction();
            Db.ExecSQL(QStringLiteral("INSERT INTO HAREKET (ACIKLAMA) VALUES ('C')"));
        }
        q->Edit();
        q->FieldByName(QStringLiteral("TUTAR"))->SetAsString(QStringLiteral("2"));
        try {
            q->Post();
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("2 rows matched"))) << e.Message().toStdString();
        }
        EXPECT_EQ(q->State(), TDataSetState::dsEdit);
        q->Cancel();
        if (callersTransaction) {
            EXPECT_TRUE(Db.InTransaction());
            Db.Commit();
        }
        EXPECT_FALSE(Db.InTransaction());
        EXPECT_EQ(other
                      .ExecSQLScalar(
                          QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE ACIKLAMA = 'B' AND TUTAR = 1"))
                      .toInt(),
                  2);
    }
    EXPECT_EQ(
        other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE ACIKLAMA = 'C'")).toInt(), 1);
    q->First();
    q->Delete(); // found by its values too
    EXPECT_EQ(other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM HAREKET WHERE SAAT = '23:59:59.9999'"))
                  .toInt(),
              0);
}

// Rows read once take turns in the same memory: a null, a shorter text or an empty one after a longer row
// reads as itself, as the rows read and kept do.
TEST_P(ServerDatabase, RowsReadOnceReadNothingOfTheRowBefore) {
    const QString longest = Turkish + QStringLiteral(" ") + QString(26, QLatin1Char('x'));
    for (const int id : {1, 2})
        Db.ExecSQL(
            QStringLiteral("INSERT INTO CARI (ID, ADI, KOD, ESKI, NOTLAR) VALUES (:I, :A, :K, 'eski', :N)"),
            {id, longest, Turkish, longest + longest});
    Db.ExecSQL(QStringLiteral("INSERT INTO CARI (ID) VALUES (3)"));
    Db.ExecSQL(QStringLiteral("INSERT INTO CARI (ID, ADI, KOD, ESKI, NOTLAR) VALUES (4, 'k', 'K', '', '')"));
    Db.ExecSQL(QStringLiteral("INSERT INTO CARI (ID, ADI) VALUES (5, :A)"), {longest});
    const auto rows = [&](bool once) {
        auto q = Query(Db, QStringLiteral("SELECT ID, ADI, KOD, ESKI, NOTLAR FROM CARI ORDER BY ID"));
        q->FetchOptions.Unidirectional = once;
        q->Open();
        QStringList seen;
        for (; !q->Eof(); q->Next())
            for (TField* f : q->Fields())
                seen << (f->IsNull() ? QStringLiteral("<null>")
                                     : f->AsString() + QLatin1Char('|') + f->Value().toString());
        return seen;
    };
    const QStringList once = rows(true);
    EXPECT_EQ(once, rows(false));
    ASSERT_EQ(once.size(), 25);
    EXPECT_EQ(once.mid(10, 5),
              (QStringList{QStringLiteral("3|3"), QStringLiteral("<null>"), QStringLiteral("<null>"),
                           QStringLiteral("<null>"), QStringLiteral("<null>")}));
    EXPECT_EQ(once.mid(15, 5), (QStringList{QStringLiteral("4|4"), QStringLiteral("k|k"),
                                            QStringLiteral("K            |K            "),
                                            QStringLiteral("|"), QStringLiteral("|")}));
    EXPECT_EQ(once[21], longest + QLatin1Char('|') + longest);
    EXPECT_EQ(once[22], QStringLiteral("<null>"));
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, ServerDatabase, ::testing::Values("UTF8", "WIN1254"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
