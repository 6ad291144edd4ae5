// TQzGenelCmp's statements, scripts and transactions on real Firebird and SQLite databases.
#include "data/db/query.h"
#include "data/db/transaction.h"
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "data/sql_dialect.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "foundation/core/thread_string_list.h"
#include "platform/codepage.h"
#include "platform/string_list.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// CARI has a unique ADI and one committed row (ID 1, 'Ankara', balance 10). Every count in the
// tests below starts from this row, and the script commits after the table and again after the
// row.
const char* const DatabaseSchema = R"(
CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40) NOT NULL UNIQUE, BAKIYE NUMERIC(15,2));
COMMIT;
INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (1, 'Ankara', 10);
COMMIT;
)";

// Wraps SQL lines in a heap string list, the form the script and TrsCommit calls take as raw
// pointers. The unique_ptr keeps the list alive after the call, so a test can check whether the
// call emptied it.
std::unique_ptr<TStringList> Lines(const QStringList& Lines) {
    return std::make_unique<TStringList>(Lines);
}

// The same family on both engines: a database with the CARI table, a second connection that sees only
// what was committed, and the component.
class GenelDatabase : public ::testing::TestWithParam<const char*> {
protected:
    // db creates the file and loads the schema before other connects, because other opens an
    // existing file (Create stays false).
    void SetUp() override {
        Connect(db, true);
        RunScript(db, QString::fromUtf8(DatabaseSchema));
        Connect(other);
    }
    // Only the first connection passes Create for Firebird. ConnectSQLite takes no such flag, and
    // both paths use the same file name inside the temp folder.
    void Connect(TConnection& c, bool Create = false) {
        if (Firebird())
            ConnectFirebirdFile(c, temp.File("g.fdb"), Create);
        else
            ConnectSQLite(c, temp.File("g.sqlite"));
    }
    // GetParam is the engine name given in INSTANTIATE_TEST_SUITE_P: "IB" picks Firebird and
    // anything else SQLite.
    bool Firebird() const { return QString::fromLatin1(GetParam()) == "IB"; }
    // What another session sees, committed only.
    int Count(const QString& Where = {}) {
        // Closing and reopening gives each count a new session, so rows db has not committed stay
        // out of the number.
        other.Close();
        Connect(other);
        return other.ExecSQLScalar("SELECT COUNT(*) FROM CARI " + Where).toInt();
    }

    // Members are destroyed in reverse order, so the connections close before temp removes the
    // folder holding their files.
    TempFolder temp;
    TConnection db, other;
    TQzGenelCmp Genel;
};

TEST_P(GenelDatabase, SQLCalistir1OpensSelectsAndExecutesTheRest) {
    // Leading blanks and a lower-case "select" still count as a query, and the first column of the
    // first row, 1, comes back.
    EXPECT_EQ(Genel.SQLCalistir1(&db, "   select COUNT(*) FROM CARI", -1, true, false).toInt(), 1);
    // A statement that is not a select is executed and gives back the default it was handed, here
    // -1.
    EXPECT_EQ(Genel.SQLCalistir1(&db, "UPDATE CARI SET BAKIYE = 5 WHERE ID = 1", -1, true, false).toInt(),
              -1);
    EXPECT_EQ(Count("WHERE BAKIYE = 5"), 1); // committed at once
    // A select with no rows falls back to the default "yok"; a NULL first value (next call) does
    // the same.
    EXPECT_EQ(Genel.SQLCalistir1(&db, "SELECT ADI FROM CARI WHERE ID = 99", "yok", true, false),
              QVariant("yok"));
    EXPECT_EQ(Genel.SQLCalistir1(&db, "SELECT NULL FROM CARI", "boş", true, false), QVariant("boş"));
    // INSERT ... SELECT starts with INSERT, so it is executed rather than opened. It adds one row
    // per row of CARI, and CARI holds one, so the count becomes 2.
    EXPECT_EQ(Genel.SQLCalistir1(&db, "INSERT INTO CARI (ID, ADI) SELECT 2, 'Rize' FROM CARI", 0, true, true),
              QVariant(0));
    EXPECT_EQ(Count(), 2);

    // A failing statement: without ShowException the default comes back and what came before is committed.
    ASSERT_TRUE(db.InTransaction()); // started by the first call, kept by its retaining commits
    // This insert goes into db's still-open transaction with no commit of its own, so only a later
    // commit by SQLCalistir1 can make row 3 visible to Count.
    db.ExecSQL("INSERT INTO CARI (ID, ADI) VALUES (3, 'Sinop')");
    // The bad column makes the select fail. With ShowException false the 7 comes back, and Count
    // then sees 3, so the pending insert was committed. With the flag set, the same statement
    // throws.
    EXPECT_EQ(Genel.SQLCalistir1(&db, "SELECT NOPE FROM CARI", 7, false, false), QVariant(7));
    EXPECT_EQ(Count(), 3);
    EXPECT_THROW(Genel.SQLCalistir1(&db, "SELECT NOPE FROM CARI", 7, true, false), EDBEngineError);
}

TEST_P(GenelDatabase, ScriptRunsAsOneAndEmptiesTheLists) {
    // An empty sqldebug.txt is placed in the folder TTraceFolder points at. With it there, the
    // joined script is expected in sqlquery2.txt, each statement ended by the ';' separator and
    // read back through AnsiToUnicode.
    temp.Write("sqldebug.txt", "");
    TTraceFolder trace(temp.Path());
    auto first = Lines(
        {"INSERT INTO CARI (ID, ADI) VALUES (2, 'Rize')", "INSERT INTO CARI (ID, ADI) VALUES (3, 'Sinop')"});
    auto second = Lines({"UPDATE CARI SET BAKIYE = BAKIYE + 1 WHERE ID <= 2"});
    // Both lists run as one script, so the UPDATE sees row 2 inserted just before it. Row 1 goes
    // from 10 to 11, while row 2's NULL balance plus 1 stays NULL, so exactly one row has 11.
    EXPECT_TRUE(Genel.SQLCalistirScr(&db, {first.get(), second.get()}, true, ";", true));
    EXPECT_EQ(first->Count() + second->Count(), 0);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Count("WHERE BAKIYE = 11"), 1);
    EXPECT_TRUE(AnsiToUnicode(temp.Read("sqlquery2.txt")).contains("VALUES (3, 'Sinop');"));

    auto untouched = Lines({"DELETE FROM CARI"});
    // An empty set of lists returns false.
    EXPECT_FALSE(Genel.SQLCalistirScr(&db, {}, true, ";", false));
    db.Close();
    // With db closed the call returns false rather than throwing. It leaves the list as it was,
    // and nothing is deleted.
    EXPECT_FALSE(Genel.SQLCalistirScr(&db, {untouched.get()}, true, ";", false));
    EXPECT_EQ(untouched->Count(), 1);
    EXPECT_EQ(Count(), 3);
}

TEST_P(GenelDatabase, AFailedScriptLeavesNothingCommitted) {
    // The third statement repeats the name 'Ankara' and breaks ADI's UNIQUE constraint. The thrown
    // message carries the engine's text and the failing statement, and the same text is kept in
    // FUpdateError.
    auto script = Lines({"INSERT INTO CARI (ID, ADI) VALUES (2, 'Rize')", "UPDATE CARI SET BAKIYE = 0",
                         "INSERT INTO CARI (ID, ADI) VALUES (3, 'Ankara')"});
    try {
        Genel.SQLCalistirScr(&db, {script.get()}, true, ";", false);
        FAIL() << "the duplicate name passed";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(Firebird() ? "UNIQUE KEY" : "UNIQUE constraint failed"))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("VALUES (3, 'Ankara')")) << e.Message().toStdString();
        EXPECT_EQ(Genel.FUpdateError, e.Message());
    }
    // The next statement's commit must not carry the failed script's first statements along.
    Genel.SQLCalistir1(&db, "UPDATE CARI SET ADI = 'Ankara' WHERE ID = 1", 0, true, false);
    // Row 2 is missing and row 1 still has 10, so the script's insert and update were both undone
    // before the later commit.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Count("WHERE BAKIYE = 10"), 1);
}

// The failed statement the error shows has its passwords masked, also one named after its value.
TEST_P(GenelDatabase, AFailedScriptsStatementShowsNoPassword) {
    // The literal is aliased SIFRE. The test expects the message to show it as '****' and no part
    // of the original value to appear anywhere in the text.
    auto script = Lines({"INSERT INTO CARI (ID, ADI) SELECT 3, 'Ankara' FROM (SELECT 'S3CRgizli' AS SIFRE "
                         "FROM CARI WHERE ID = 1) X"});
    try {
        Genel.SQLCalistirScr(&db, {script.get()}, true, ";", false);
        FAIL() << "the duplicate name passed";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("SELECT 3, 'Ankara' FROM (SELECT '****' AS SIFRE"))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("S3CR")) << e.Message().toStdString();
    }
}

TEST_P(GenelDatabase, TrsCommitAAppliesCachedUpdatesAndScriptsTogether) {
    // The query is put into cached-update mode and gets one appended row. TrsCommitA must apply
    // that row together with the script in a single transaction.
    auto q = Genel.QueryCreate(&db, "SELECT ID, ADI, BAKIYE FROM CARI", false, nullptr);
    q->SetCachedUpdates(true);
    q->Append();
    q->FieldByName("ID")->SetAsInteger(2);
    q->FieldByName("ADI")->SetAsString("Rize");
    q->Post();
    auto ok = Lines({"UPDATE CARI SET BAKIYE = 20 WHERE ID = 1"});
    Genel.TrsCommitA(&db, {q.get()}, {ok.get()}, true, true);
    // After success no updates are pending, Rize is in the table, and row 1 has balance 20.
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count("WHERE BAKIYE = 20"), 1);

    q->Append();
    q->FieldByName("ID")->SetAsInteger(3);
    q->FieldByName("ADI")->SetAsString("Sinop");
    q->Post();
    auto bad = Lines({"UPDATE CARI SET BAKIYE = 30 WHERE ID = 1", "UPDATE NOWHERE SET X = 1"});
    // The second script statement names a missing table, so the whole call throws. The cached
    // Sinop row comes back as pending and the query is left in dsEdit.
    EXPECT_THROW(Genel.TrsCommitA(&db, {q.get()}, {bad.get()}, false, true), EDatabaseError);
    EXPECT_TRUE(q->UpdatesPending()); // rolled back with its transaction: pending again
    EXPECT_EQ(q->State(), TDataSetState::dsEdit);
    q->Cancel();
    // The later commit finds nothing of the failed batch: still two rows, and balance 20 rather
    // than 30.
    Genel.TrsCommit(&db);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count("WHERE BAKIYE = 20"), 1);

    // TrsRollbackA drops what is still cached. The query ends with two records and nothing
    // pending.
    Genel.TrsRollbackA({q.get()});
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(q->RecordCount(), 2);
}

TEST_P(GenelDatabase, TrsCommitBWritesBothDatabasesOrNeither) {
    TConnection second;
    // A second database, SQLite in its own file, takes the HAREKET part of the TrsCommitB pair.
    ConnectSQLite(second, temp.File("mh.sqlite"));
    second.ExecSQL("CREATE TABLE HAREKET (ID INTEGER PRIMARY KEY, CARI_ID INTEGER)");
    auto main = Lines({"INSERT INTO CARI (ID, ADI) VALUES (2, 'Rize')"});
    auto mh = Lines({"INSERT INTO HAREKET (CARI_ID) VALUES (2)"});
    Genel.TrsCommitB(&db, {}, {main.get()}, &second, mh.get());
    EXPECT_EQ(Count(), 2);
    // Sqlite3 reads the file from outside this connection, so it sees only what was committed.
    EXPECT_EQ(Sqlite3(temp.File("mh.sqlite"), "SELECT COUNT(*) FROM HAREKET"), "1");

    auto main2 = Lines({"INSERT INTO CARI (ID, ADI) VALUES (3, 'Sinop')"});
    auto bad = Lines({"INSERT INTO HAREKET (CARI_ID) VALUES (3)", "INSERT INTO NOWHERE VALUES (1)"});
    // The HAREKET list fails on its second statement. Afterwards neither the CARI insert of Sinop
    // nor the first HAREKET insert survives, even after both connections commit.
    EXPECT_THROW(Genel.TrsCommitB(&db, {}, {main2.get()}, &second, bad.get()), EDatabaseError);
    Genel.TrsCommit(&db);
    Genel.TrsCommit(&second);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Sqlite3(temp.File("mh.sqlite"), "SELECT COUNT(*) FROM HAREKET"), "1");
}

TEST_P(GenelDatabase, QueriesAndTransactionsMadeForTheCaller) {
    // Blank SQL leaves the query closed. Passing the component as owner gives a query with no
    // owner.
    const auto closed = Genel.QueryCreate(&db, "  ", false, &Genel);
    EXPECT_FALSE(closed->Active());
    EXPECT_EQ(closed->Owner(), nullptr); // the component itself owns nothing
    TComponent form;
    // A real owner is kept. With this flag set the query is opened and made unidirectional, and
    // its first row is readable at once.
    const auto owned = Genel.QueryCreate(&db, "SELECT ID FROM CARI", true, &form);
    EXPECT_EQ(owned->Owner(), &form);
    EXPECT_TRUE(owned->Active() && owned->FetchOptions.Unidirectional);
    EXPECT_EQ(owned->FieldByName("ID")->AsInteger(), 1);

    const auto ib = Genel.QueryCreateIB(&db, "SELECT ID#002, ADI#002 FROM CARI", false);
    EXPECT_EQ(ib->Fields()[1]->AsString(), "Ankara");
    // SQLCalistirIB2 and SQLCalistir2 reuse the given query and return whether the select produced
    // a row: true for ID 1, false when nothing matches.
    EXPECT_TRUE(Genel.SQLCalistirIB2(ib.get(), "SELECT ID FROM CARI WHERE ID = 1"));
    EXPECT_FALSE(Genel.SQLCalistirIB2(ib.get(), "SELECT ID FROM CARI WHERE ID = 2"));

    const auto reused = Genel.QueryCreate(&db, {}, false, nullptr);
    EXPECT_TRUE(Genel.SQLCalistir2(reused.get(), "SELECT ID FROM CARI"));
    EXPECT_FALSE(Genel.SQLCalistir2(reused.get(), "SELECT ID FROM CARI WHERE ID < 0"));

    auto proc = Genel.QueryCreate(&db, {}, false, nullptr);
    proc->SQL().SetText("UPDATE CARI SET BAKIYE = :B WHERE ID = 1");
    // The parameter is set through the component's ParamByName and run by ExecProc. The update
    // shows to Count only after TrsCommit.
    Genel.ParamByName(proc.get(), "B").SetAsInteger(4);
    Genel.ExecProc(proc.get());
    Genel.TrsCommit(&db);
    EXPECT_EQ(Count("WHERE BAKIYE = 4"), 1);
}

// Each TEST_P runs once per engine, and the name generator turns the parameter into the test-name
// suffix IB or SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, GenelDatabase, ::testing::Values("IB", "SQLite"),
                         [](const auto& Info) { return std::string(Info.param); });

// ---- Firebird only ----

class GenelFirebird : public ::testing::Test {
protected:
    // Firebird-only fixture: the same schema in a new file, with no second connection.
    void SetUp() override {
        ConnectFirebirdFile(db, temp.File("f.fdb"), true);
        RunScript(db, QString::fromUtf8(DatabaseSchema));
    }
    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
};

TEST_F(GenelFirebird, TransactionsCommitRetainingAndRollBackRetaining) {
    TConnection other;
    ConnectFirebirdFile(other, temp.File("f.fdb"));
    auto seen = [&] { return other.ExecSQLScalar("SELECT BAKIYE FROM CARI WHERE ID = 1").toInt(); };
    // With no transaction active, TrsCommit does nothing and does not start one.
    Genel.TrsCommit(&db); // nothing active: nothing happens
    EXPECT_FALSE(db.InTransaction());
    db.StartTransaction();
    db.ExecSQL("UPDATE CARI SET BAKIYE = 1 WHERE ID = 1");
    // The commit is retaining: other sees balance 1, yet db stays in its transaction.
    Genel.TrsCommit(&db);
    EXPECT_TRUE(db.InTransaction()); // retaining
    EXPECT_EQ(seen(), 1);
    db.ExecSQL("UPDATE CARI SET BAKIYE = 2 WHERE ID = 1");
    // A retaining rollback undoes the change to 2 but keeps the transaction, so the next commit
    // leaves other still seeing 1.
    Genel.TrsRollBack(&db);
    EXPECT_TRUE(db.InTransaction());
    Genel.TrsCommit(&db);
    EXPECT_EQ(seen(), 1);
    EXPECT_EQ(Genel.SQLCalistirIB1(Genel.QueryCreateIB(&db, {}).get(),
                                   "EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 42; SUSPEND; END", 0, true,
                                   false),
              QVariant(42)); // a statement that gives rows without a select word
}

TEST_F(GenelFirebird, TransactionsOfTheInterBaseFamily) {
    TConnection other;
    ConnectFirebirdFile(other, temp.File("f.fdb"));
    // The transaction the component builds is read committed, with record versions and no wait.
    const auto trs = Genel.CreateTransactionIB(&db);
    EXPECT_EQ(trs->Options.Isolation, TTxIsolation::xiReadCommitted);
    EXPECT_TRUE(trs->Options.RecVersion);
    EXPECT_FALSE(trs->Options.Wait);
    // SQLCalistirIB3 commits on its own, since the other connection reads 3 straight away.
    EXPECT_EQ(Genel.SQLCalistirIB3(trs.get(), "UPDATE CARI SET BAKIYE = 3 WHERE ID = 1", -1, true),
              QVariant(-1));
    EXPECT_EQ(other.ExecSQLScalar("SELECT BAKIYE FROM CARI").toInt(), 3);
    EXPECT_EQ(Genel.SQLCalistirIB3(trs.get(), "SELECT ADI FROM CARI", "", false), QVariant("Ankara"));
    // A bad statement here returns the default "hata" instead of throwing.
    EXPECT_EQ(Genel.SQLCalistirIB3(trs.get(), "SELECT NOPE", "hata", false), QVariant("hata")); // swallowed

    // No wait: a row another transaction holds is an error at once, swallowed here, and nothing is written.
    other.StartTransaction();
    other.ExecSQL("UPDATE CARI SET BAKIYE = 9 WHERE ID = 1");
    QElapsedTimer clock;
    clock.start();
    // other holds row 1 uncommitted. Under no wait the update fails at once and gives -1, and the
    // elapsed time bounds that wait at five seconds.
    EXPECT_EQ(Genel.SQLCalistirIB3(trs.get(), "UPDATE CARI SET BAKIYE = 4 WHERE ID = 1", -1, true),
              QVariant(-1));
    EXPECT_LT(clock.elapsed(), 5000);
    other.Rollback();
    EXPECT_EQ(other.ExecSQLScalar("SELECT BAKIYE FROM CARI").toInt(), 3);

    auto scr = Lines({"UPDATE CARI SET BAKIYE = 5", "UPDATE CARI SET ADI = NULL"});
    // The second statement breaks ADI's NOT NULL and the call throws. other still reads 3, so the
    // first update was not committed either.
    EXPECT_THROW(Genel.SQLCalistirScrIB(trs.get(), {scr.get()}, true, ";", false), EDatabaseError);
    EXPECT_EQ(other.ExecSQLScalar("SELECT BAKIYE FROM CARI").toInt(), 3);
}

TEST_F(GenelFirebird, ServerDateAndClock) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // The server time must lie within two seconds either side of the local clock read around the
    // call. A null connection gives 0.
    const TDateTime now = Genel.GetServerDate(&db);
    EXPECT_GE(DateTimeToQDateTime(now), before);
    EXPECT_LE(DateTimeToQDateTime(now), QDateTime::currentDateTime().addSecs(2));
    EXPECT_EQ(Genel.GetServerDate(nullptr), 0);

    Genel.Master_DB = &db;
    Genel.ServerTarihCreate();
    // 5.0 / SecsPerDay turns five seconds into the TDateTime unit of days, which is about
    // 0.0000579.
    EXPECT_NEAR(Genel.ServerDate, now, 5.0 / SecsPerDay); // the first tick reads the server
    ASSERT_TRUE(Genel.ServerTimer && Genel.ServerTimer->isActive());
    // Setting a time keeps the timer running. The loop then pumps events for up to 1.5 s until a
    // tick moves the value, and the tick must advance from 45000.5 by under five seconds.
    Genel.ServerTarihSet(45000.5);
    EXPECT_TRUE(Genel.ServerTimer->isActive());
    EXPECT_EQ(Genel.ServerDate, 45000.5);
    QDeadlineTimer deadline(1500);
    while (Genel.ServerDate == 45000.5 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(Genel.ServerDate, 45000.5); // ticks run on from the time set
    EXPECT_LT(Genel.ServerDate, 45000.5 + 5.0 / SecsPerDay);
}

TEST_F(GenelFirebird, AuditUserNameIsBoundNotSpliced) {
    // The name holds a quote and SQL text. Reading back exactly this string, with CARI still
    // counting 1, shows it reached the session context as a parameter value.
    Genel.LoginUserName = "O'Brien #001x#001 '); DROP TABLE CARI; --";
    Genel.CreateAuditConstsOnDB(&db);
    EXPECT_EQ(db.ExecSQLScalar("SELECT RDB$GET_CONTEXT('USER_SESSION', 'USER_NAME') FROM RDB$DATABASE"),
              QVariant(Genel.LoginUserName));
    EXPECT_EQ(db.ExecSQLScalar("SELECT COUNT(*) FROM CARI").toInt(), 1);
}

TEST_F(GenelFirebird, ConnectDatabaseSaysWhichDatabaseFailed) {
    TConnection dest;
    // dest takes its settings from db plus the given file. It ends up connected, inside a
    // transaction, with the IB driver.
    Genel.ConnectDatabase(&db, &dest, temp.File("f.fdb"), true);
    EXPECT_TRUE(dest.Connected());
    EXPECT_TRUE(dest.InTransaction());
    EXPECT_EQ(dest.DriverName(), "IB");
    const QString missing = temp.File("none.fdb");
    try {
        Genel.ConnectDatabase(&db, &dest, missing, true);
        FAIL() << "connected to a missing file";
    } catch (const EDatabaseError& e) {
        // The message starts with the file path, then the engine's own I/O error. dest is left
        // disconnected afterwards.
        EXPECT_TRUE(e.Message().startsWith("Veritabanı : " + missing + " Bağlantısı Başarısız!\r\nI/O error"))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(dest.Connected());
}

TEST_F(GenelFirebird, ThreadVariantsHoldTheCriticalSection) {
    TThreadStringList params, names;
    params.SetText(db.Params().Text());
    names.SetText("DriverName=IB");
    std::atomic<bool> done{false};
    int count = 0;
    // The test holds ThreadCriticalSec itself, so the worker's ConnectDatabaseT or QueryCreateT
    // has to block until the unlock.
    std::unique_lock lock(Genel.ThreadCriticalSec);
    std::thread worker([&] {
        TConnection own;
        Genel.ConnectDatabaseT(params, names, &own, temp.File("f.fdb"), true);
        count = Genel.QueryCreateT(&own, "SELECT COUNT(*) FROM CARI")->Fields()[0]->AsInteger();
        // done is atomic because the main thread reads it while the worker runs. count is read
        // only after join, which orders the worker's write before that read.
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done); // waits for the section
    lock.unlock();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(count, 1);
}

// ---- small members ----

TEST(GenelDatabaseNames, SuffixesOriginsParametersAndTheUnicodeSwitch) {
    TQzGenelCmp genel;
    TQuery proc;
    proc.SQL().SetText("EXEC P :ID");
    // The procedure's parameter is named "@ID". The default lookup finds it by "ID", while the SQL
    // Server lookup asks for "@ID".
    proc.Params().CreateParam("@ID"); // as an SQL Server procedure names its parameters
    EXPECT_EQ(genel.GetTableSuffix(17), "");
    EXPECT_EQ(&genel.ParamByName(&proc, "ID"), &proc.ParamByName("ID"));
    genel.DatabaseType = TDatabaseType::dbtSQLServer;
    // The table suffix is empty by default. Under SQL Server the number is appended after an
    // underscore, so 17 gives "_17".
    EXPECT_EQ(genel.GetTableSuffix(17), "_17");
    EXPECT_EQ(&genel.ParamByName(&proc, "ID"), &proc.ParamByName("@ID"));
    // The double quotes around each part are stripped, leaving "T.F".
    EXPECT_EQ(TQzGenelCmp::GetOrigin("\"T\".\"F\""), "T.F");

    // SQLDialectUnicode is read without the component, so the switch outlives genel. Under it,
    // MSSQL string literals get the N prefix, and turning it off again keeps other tests
    // unaffected.
    genel.SetDBIsUnicode(true);
    EXPECT_TRUE(SQLDialectUnicode());
    EXPECT_EQ(SQLDialectConvert("MSSQL", "SELECT 'a'"), "SELECT N'a'");
    genel.SetDBIsUnicode(false);
    EXPECT_FALSE(SQLDialectUnicode());
}

// No SQL Server runs here: the batch is read where the connection would send it.
TEST(GenelDatabaseNames, AuditBatchForSqlServerQuotesTheUserName) {
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("a.sqlite"));
    QString sent;
    // The hook records the batch meant for SQL Server and hands SQLite "SELECT 1" to run instead.
    db.OnTransformSQL = [&](TConnection*, const QString& Sql) {
        sent = Sql;
        return QStringLiteral("SELECT 1");
    };
    TQzGenelCmp genel;
    genel.DatabaseType = TDatabaseType::dbtSQLServer;
    genel.LoginUserName = "O'Brien";
    genel.CreateAuditConstsOnDB(&db);
    EXPECT_TRUE(sent.startsWith("DECLARE @TNAME VARCHAR(32); \r\nDECLARE @SQL1 NVARCHAR(1000);\r\n"));
    // The single quote in O'Brien is doubled inside the SQL literal.
    EXPECT_TRUE(sent.contains("\r\nSET @USER = 'O''Brien';\r\nEXEC sp_executesql @SQL1;\r\n"));
    EXPECT_TRUE(sent.endsWith("EXEC sp_executesql @SQL1, N'@USER NVARCHAR(32)', @USER;\r\n"));
}

} // namespace
