// The library's queries on a real Firebird database: rewriting, markers, parameters, traces, events.
#include "data/db/query.h"
#include "data/debug_trace_channel.h"
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "data/sql_dialect.h"
#include "db_fixture.h"
#include "platform/codepage.h"
#include "sql_dialect_cases.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class QzQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a new q.fdb from the shared schema. The tests rely on GEN_X giving 101 on
        // first use, on ID 1 being Ankara at 2024-03-05 14:30, and on ID 2 being İstanbul on
        // 2024-12-31.
        ConnectFirebirdFile(db, temp.File("q.fdb"), true);
        RunFirebirdDialectSchema(db, FirebirdDialectSchema());
    }

    // Every query is named Q1, which is the prefix of the debug channel's lines; the caller owns
    // the result.
    template <typename Q> std::unique_ptr<Q> Query(const QString& Sql) {
        auto q = std::make_unique<Q>();
        q->SetName("Q1");
        q->SetConnection(&db);
        q->SQL().SetText(Sql);
        return q;
    }
    // The TQzAdQuery trace is written in the ANSI code page, while TQzIBQuery writes UTF-8 with a
    // BOM and is read directly.
    QString Trace(const QString& Name = "sqlquery.txt") const { return AnsiToUnicode(temp.Read(Name)); }

    TempFolder temp;
    // Trace files go to temp; the tests that check a trace first write sqldebug.txt there.
    TTraceFolder traceFolder{temp.Path()};
    TConnection db;
};

// Open rewrites the text for its connection and stores the result back in SQL: GEN_ID becomes a
// subselect on SP_GEN_ID, and the #001 pair around T.TARIH turns the value into that day at
// midnight.
TEST_F(QzQueries, RewritesForItsConnectionAndHoldsTheRewrittenText) {
    auto q = Query<TQzAdQuery>("SELECT GEN_ID(GEN_X, 1) AS G, #001T.TARIH#001 AS GUN FROM T\r\n"
                               "WHERE ID = :ID #003AND AD = :AD#003");
    q->ParamByName("ID").SetAsInteger(2);
    q->ParamByName("AD").SetAsString("İstanbul");
    q->Open();
    EXPECT_EQ(q->FieldByName("G")->AsLargeInt(), 101);
    EXPECT_EQ(q->FieldByName("GUN")->Value(), QVariant(QDateTime(QDate(2024, 12, 31), QTime(0, 0))));
    const QString held = q->SQL().Text();
    EXPECT_TRUE(held.contains("(SELECT GEN_VALUE FROM SP_GEN_ID('GEN_X', 1))")) << held.toStdString();
    EXPECT_TRUE(held.contains("AND AD = :AD")) << held.toStdString(); // marker pair 3 keeps its content
    q->Close();
    // The generator moving from 101 to 102 shows the statement really ran again with the held
    // text.
    q->Open(); // the held text is rewritten already: nothing changes
    EXPECT_EQ(q->SQL().Text(), held);
    EXPECT_EQ(q->FieldByName("G")->AsLargeInt(), 102);
}

TEST_F(QzQueries, StringParametersAreDataUnlessTheyHoldSql) {
    auto q = Query<TQzAdQuery>("SELECT CAST(:V AS VARCHAR(60)) AS V, CAST(:S AS VARCHAR(60)) AS S "
                               "FROM RDB$DATABASE");
    // A plain string value is bound as data: markers, quotes and GEN_ID come back untouched.
    q->ParamByName("V").SetAsString("İstanbul'da #003x#003 || GEN_ID(");
    q->ParamByName("S").SetAsString("LEFT JOIN1 #002A#002");
    // With HoldsSql the value goes through the same rewriting as query text, so it comes back as
    // "LEFT JOIN A".
    q->ParamByName("S").HoldsSql = true;
    q->Open();
    EXPECT_EQ(q->FieldByName("V")->AsString(), "İstanbul'da #003x#003 || GEN_ID(");
    EXPECT_EQ(q->FieldByName("S")->AsString(), "LEFT JOIN A");
}

TEST_F(QzQueries, TraceFileShowsWhatRanWithPasswordsMasked) {
    // Each Open appends a trace: a separator ending in " : " plus 107 dashes, the SQL with quoted
    // values inlined and markers resolved, then an empty line.
    temp.Write("sqldebug.txt", "ALLSQL=1\r\n");
    auto q = Query<TQzAdQuery>(
        "SELECT ID FROM T WHERE AD = :AD AND CAST(:PAROLA AS VARCHAR(9)) <> '' #003AND 1 = 1#003");
    q->ParamByName("AD").SetAsString("Ankara");
    q->ParamByName("PAROLA").SetAsString("gizli");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    q->Close();
    q->Open();
    const QStringList lines = Trace().split("\r\n");
    // Two traces of three lines each, plus the empty piece after the final CRLF, make seven.
    ASSERT_EQ(lines.size(), 7) << Trace().toStdString(); // two traces appended, each ending in an empty line
    EXPECT_TRUE(lines[0].endsWith(" : " + QString(107, '-')));
    EXPECT_EQ(lines[1],
              "SELECT ID FROM T WHERE AD = 'Ankara' AND CAST('****' AS VARCHAR(9)) <> '' AND 1 = 1");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], lines[1]);
    EXPECT_FALSE(Trace().contains("gizli"));
    // The trace file is created unreadable for group and others.
    EXPECT_EQ(QFileInfo(temp.File("sqlquery.txt")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// TQzIBQuery drops #002, casts #005 to TIME and #001 to a midnight TIMESTAMP, and keeps #003
// content. It replaces any older trace, keeps the placeholders and lists the parameter values
// after "//Parameters".
TEST_F(QzQueries, IBQueryHandlesEveryMarkerTheFirebirdWayAndTracesItsParameters) {
    temp.Write("sqldebug.txt", "");
    temp.Write("sqlquery.txt", "an older trace");
    auto q = Query<TQzIBQuery>("SELECT ID#002, AD#002, #005T.TARIH#005 AS SAAT, #001T.TARIH#001 AS GUN\r\n"
                               "FROM T WHERE ID = :ID #003AND AD = :AD#003");
    q->ParamByName("ID").SetAsInteger(1);
    q->ParamByName("AD").SetAsString("Ankara");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldCount(), 4); // "ID#002, AD#002" is "ID, AD": no column lost with its marker
    EXPECT_EQ(q->FieldByName("AD")->AsString(), "Ankara");
    EXPECT_EQ(q->FieldByName("SAAT")->Value(), QVariant(QTime(14, 30)));
    EXPECT_EQ(q->FieldByName("GUN")->Value(), QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));

    const QByteArray bytes = temp.Read("sqlquery.txt");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 6) << bytes.toStdString();
    EXPECT_EQ(
        lines[0],
        "SELECT ID, AD, CAST(T.TARIH AS TIME) AS SAAT, CAST(CAST(T.TARIH AS DATE) AS TIMESTAMP) AS GUN");
    EXPECT_EQ(lines[1], "FROM T WHERE ID = :ID AND AD = :AD");
    EXPECT_EQ(lines.mid(2), QStringList({"//Parameters", "1", "Ankara", ""}));
}

// A parameter given to a password column reaches neither query's trace; the other parameter's value does.
TEST_F(QzQueries, ParameterGivenToAPasswordColumnIsMaskedInBothTraces) {
    temp.Write("sqldebug.txt", "");
    const QString sql = "SELECT ID, CAST(:S AS VARCHAR(20)) AS SIFRE FROM T WHERE AD = :AD";
    // The real value still comes back from the database; masking touches only the traces.
    const auto open = [](TQuery& AQuery) {
        AQuery.ParamByName("S").SetAsString("S3CRgizli");
        AQuery.ParamByName("AD").SetAsString("Ankara");
        AQuery.Open();
        EXPECT_EQ(AQuery.FieldByName("SIFRE")->AsString(), "S3CRgizli");
    };
    open(*Query<TQzIBQuery>(sql));
    // Read now, because the TQzAdQuery run writes to the same file.
    const QString ib = QString::fromUtf8(temp.Read("sqlquery.txt"));
    EXPECT_TRUE(ib.endsWith("//Parameters\r\n****\r\nAnkara\r\n")) << ib.toStdString();
    open(*Query<TQzAdQuery>(sql));
    EXPECT_TRUE(Trace().contains("CAST('****' AS VARCHAR(20)) AS SIFRE FROM T WHERE AD = 'Ankara'"))
        << Trace().toStdString();
    EXPECT_FALSE((ib + Trace()).contains("S3CR"));
}

TEST_F(QzQueries, ForSqlServerTheTextIsRewrittenAndTracedBeforeItConnects) {
    temp.Write("sqldebug.txt", "");
    // A process-wide dialect setting that adds the N prefix to string literals; it is switched off
    // again so it does not carry into later tests.
    SetSQLDialectUnicode(true);
    TConnection server;
    server.SetDriverName("MSSQL");
    // Nothing is expected to accept a connection on port 1, so Open fails, yet the rewrite and the
    // trace are already done.
    server.Params().SetText(QStringLiteral("Server=127.0.0.1\r\nPort=1\r\nUser_Name=sa\r\nPassword=x"));
    TQzAdQuery q;
    q.SetConnection(&server);
    q.SQL().SetText("SELECT FIRST 10 A||B FROM T WHERE X STARTING WITH 'K' AND P = :PASSWORD");
    q.ParamByName("PASSWORD").SetAsString("s3cret");
    EXPECT_THROW(q.Open(), EDatabaseError);
    SetSQLDialectUnicode(false);
    EXPECT_EQ(q.SQL().ToStringList().join("\n"),
              "SELECT TOP 10 A+B FROM T WHERE X LIKE N'K' AND P = :PASSWORD");
    EXPECT_TRUE(Trace().contains("WHERE X LIKE N'K' AND P = '****'")) << Trace().toStdString();
    EXPECT_FALSE(Trace().contains("s3cret"));
}

TEST_F(QzQueries, EventsGoToTheDebugChannelWithTheQuerysName) {
    TQzDebugTraceChannel channel(temp.File("trace"));
    TQzDebugViewerClient viewer(channel.ServerName());
    ASSERT_TRUE(viewer.Connected());
    viewer.SwitchOn();
    QDeadlineTimer deadline(5000);
    // The switch-on reaches the channel through the event loop, so the loop is pumped until
    // TracingOn reports it, for at most 5 s.
    while (!channel.TracingOn() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto q = Query<TQzAdQuery>("SELECT ID FROM T ORDER BY ID");
    q->Open();
    q->Next();
    // Open gives the separator, BeforeOpen with the SQL, AfterOpen and a first AfterScroll; Next
    // adds a BeforeScroll/AfterScroll pair.
    const QStringList lines = viewer.WaitForLines(7, 5000);
    EXPECT_EQ(lines, QStringList({"-----------------", "Q1:BeforeOpen-Before", "SELECT ID FROM T ORDER BY ID",
                                  "Q1:AfterOpen-After", "Q1:AfterScroll-After", "Q1:BeforeScroll-Before",
                                  "Q1:AfterScroll-After"}));
}

TEST_F(QzQueries, LastErrorKeepsTheServersTextAndTheHandlerBeforeRuns) {
    auto q = Query<TQzAdQuery>("SELECT ID, AD FROM T ORDER BY ID");
    q->Open();
    EXPECT_EQ(q->GetPrimaryKey(), "ID");
    int seen = 0;
    // The query's own handler is saved before being replaced, so the wrapper can still run it.
    const TDataSetErrorEvent own = q->OnPostError;
    q->OnPostError = [&](TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
        ++seen;
        own(DataSet, E, Action); // a form's handler that chains to the query's
    };
    q->Append();
    q->FieldByName("ID")->SetAsInteger(1);
    // ID 1 already exists, so Post fails in the database and the server's key violation text is
    // kept.
    EXPECT_THROW(q->Post(), EDBEngineError);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(q->GetLastError().contains("PRIMARY or UNIQUE KEY")) << q->GetLastError().toStdString();
    q->Cancel();

    q->SetCachedUpdates(true);
    q->First();
    q->Edit();
    q->FieldByName("ID")->SetAsInteger(2);
    // With cached updates the edit to the existing ID 2 succeeds locally, and the clash appears
    // only when applying.
    q->Post();
    // Returns 1 for the one change that failed to apply.
    EXPECT_EQ(q->ApplyUpdates(), 1);
    EXPECT_TRUE(q->GetLastError().contains("PRIMARY or UNIQUE KEY"));
    q->CancelUpdates();
    EXPECT_EQ(q->ApplyUpdates(), 0);
    EXPECT_TRUE(q->GetLastError().isEmpty()); // cleared before each apply
}

TEST_F(QzQueries, IndexesAndTheRefreshKey) {
    // With ID bound to 0, the condition selects IDs 1 and 2.
    auto q = Query<TQzAdQuery>("SELECT ID, AD FROM T WHERE ID=:ID OR ID > 0");
    q->ParamByName("ID").SetAsInteger(0);
    q->Open();
    q->Qz_CreateNewIndex("BYID", "ID", true, true);
    EXPECT_EQ(q->IndexName(), "BYID");
    q->First();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2); // descending
    q->Refresh();
    // Refresh copied the current record's ID into the parameter (0 becomes 2), and the cursor
    // stays on that record.
    EXPECT_EQ(q->ParamByName("ID").AsLargeInt(), 2); // the key's parameter follows the current record
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
}

} // namespace
