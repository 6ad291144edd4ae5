// Rows written by a statement that may write (a selectable procedure, an EXECUTE BLOCK that suspends, a
// select calling a function that writes) stay written once the statement gave its row, whatever fails
// later in the transaction a command started, also while its cursor stays open; a transaction the caller
// started stays the caller's. A commit that fails is never a success, and the caller's end of a
// transaction is not stopped by a grid that cannot read its rows. Against a throw-away Firebird server;
// what stays is read from a second connection or by isql.

#include "data/db/db_error.h"
#include "data/db/query.h"
#include "db_test_support.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct WrittenRowsTest : FirebirdSuite<::testing::Test> {
    void SetUp() override {
        if (!Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        static int made = 0;
        File = QStringLiteral("written%1.fdb").arg(++made);
        ConnectToServer(db, *Server, File, QStringLiteral("UTF8"), true);
        db.Open();
        db.ExecSQL(QStringLiteral("CREATE TABLE F6 (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, G INTEGER)"));
        db.ExecSQL(QStringLiteral("CREATE TABLE F6_LOG (ID INTEGER)"));
        Run(QStringLiteral(
            "SET TERM ^ ;\n"
            "CREATE PROCEDURE F6_INS (N INTEGER) RETURNS (NEWID INTEGER) AS BEGIN\n"
            "  INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) RETURNING ID INTO :NEWID;\n"
            "  SUSPEND;\n"
            "END^\n"
            "CREATE FUNCTION F6_FN (N INTEGER) RETURNS INTEGER AS DECLARE R INTEGER; BEGIN\n"
            "  INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) RETURNING ID INTO :R;\n"
            "  RETURN R;\n"
            "END^\n"
            // One row written, then more rows given than one fetch reads: the cursor stays open.
            "CREATE PROCEDURE F6_MANY (N INTEGER, ROWS_ INTEGER) RETURNS (NEWID INTEGER, R INTEGER) AS\n"
            "BEGIN\n"
            "  INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) RETURNING ID INTO :NEWID;\n"
            "  R = 1;\n"
            "  WHILE (R <= ROWS_) DO BEGIN SUSPEND; R = R + 1; END\n"
            "END^\n"
            // Called for every row: writes its row once and keeps it.
            "CREATE FUNCTION F6_KEEP (N INTEGER) RETURNS INTEGER AS BEGIN\n"
            "  UPDATE OR INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) MATCHING (ID);\n"
            "  RETURN 100000 + :N;\n"
            "END^\n"
            // A trigger writes too: each new row's key above 100000 into the log.
            "CREATE TRIGGER F6_LOGGED FOR F6 AFTER INSERT AS BEGIN\n"
            "  IF (NEW.ID > 100000) THEN INSERT INTO F6_LOG VALUES (NEW.ID);\n"
            "END^\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= 2000) DO BEGIN INSERT INTO F6 VALUES (:I, :I, MOD(:I, 3)); I = I + 1; END\n"
            "END^\n"
            "SET TERM ; ^\n"));
    }

    void Run(const QString& sql) {
        TSQLScript script;
        script.Connection = &db;
        script.SQL().SetText(sql);
        script.Execute();
    }

    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }
    // Rows with the key as another session sees them.
    int CountElsewhere(const QVariant& id) {
        TConnection other;
        ConnectToServer(other, *Server, File, QStringLiteral("UTF8"), false);
        other.Open();
        return other.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM F6 WHERE ID = :ID"), {id}).toInt();
    }
    // A value as isql sees it, in a session of its own.
    QString IsqlValue(const QString& expression) const {
        const QString out = Server->Isql(
            File, QStringLiteral("SET LIST ON;\nSELECT %1 AS X FROM RDB$DATABASE;\n").arg(expression));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("X\\s+(\\S+)")).match(out);
        return m.hasMatch() ? m.captured(1) : out;
    }
    int IsqlCount(int id, const QString& table = QStringLiteral("F6")) const {
        return IsqlValue(QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE ID = %2)").arg(table).arg(id))
            .toInt();
    }
    // A Post the server refuses: the key is there already.
    void RefusedPost() {
        auto other = Query(QStringLiteral("SELECT ID, V, G FROM F6"));
        other->Open();
        other->Append();
        other->FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
        EXPECT_THROW(other->Post(), EDatabaseError);
        other->Cancel();
    }

    QString File;
    TConnection db;
};

struct TWriter {
    const char* Name;
    const char* Sql;
    int Id;
};

const TWriter Writers[] = {
    {"selectable procedure", "SELECT NEWID FROM F6_INS(777)", 100777},
    {"execute block",
     "EXECUTE BLOCK RETURNS (NEWID INTEGER) AS BEGIN INSERT INTO F6 (ID, V, G) "
     "VALUES (100778, 1, 0) RETURNING ID INTO NEWID; SUSPEND; END",
     100778},
    {"function", "SELECT F6_FN(779) FROM RDB$DATABASE", 100779},
};

enum class TAfter { RefusedPost, FetchError, RefusedPostWhileOpen };

// Statements that write one row and keep their cursor open (more rows than one fetch reads).
const TWriter OpenWriters[] = {
    {"selectable procedure", "SELECT NEWID, R FROM F6_MANY(1, 100)", 100001},
    {"execute block",
     "EXECUTE BLOCK RETURNS (NEWID INTEGER, R INTEGER) AS BEGIN "
     "INSERT INTO F6 (ID, V, G) VALUES (100002, 2, 0) RETURNING ID INTO NEWID; "
     "R = 1; WHILE (R <= 100) DO BEGIN SUSPEND; R = R + 1; END END",
     100002},
    {"function", "SELECT F6_KEEP(3) AS NEWID, ID AS R FROM F6 WHERE ID <= 100 ORDER BY ID", 100003},
};

// What happens beside the open cursor.
enum class TBeside { FetchError, FailedApply, CallersRollback, LostConnection };

} // namespace

// A grid reads with more rows to fetch (the implicit transaction stays open); the statement writes and
// gives its key; then a Post is refused, or the grid fails on a later row, or a Post is refused while
// the writing statement's own cursor is still open.
TEST_F(WrittenRowsTest, AWriteThatGaveItsRowOutlivesALaterFailure) {
    for (const TAfter after : {TAfter::RefusedPost, TAfter::FetchError, TAfter::RefusedPostWhileOpen}) {
        for (const TWriter& writer : Writers) {
            SCOPED_TRACE(testing::Message() << writer.Name << ", after " << static_cast<int>(after));
            db.ExecSQL(QStringLiteral("DELETE FROM F6 WHERE ID > 100000"));
            auto grid = Query(after == TAfter::FetchError
                                  ? QStringLiteral("SELECT ID, V, 1 / (ID - 1500) AS R FROM F6")
                                  : QStringLiteral("SELECT ID, V, G FROM F6 ORDER BY ID"));
            grid->Open();
            ASSERT_TRUE(db.Transaction()->Implicit());
            std::unique_ptr<TQuery> open;
            QVariant id;
            if (after == TAfter::RefusedPostWhileOpen) {
                open = Query(QString::fromLatin1(writer.Sql));
                open->FetchOptions.RowsetSize = 1; // the end of its rows is not read yet
                open->Open();
                id = open->Fields()[0]->Value();
            } else {
                id = db.ExecSQLScalar(QString::fromLatin1(writer.Sql));
            }
            EXPECT_EQ(id.toInt(), writer.Id);
            if (after == TAfter::FetchError)
                EXPECT_THROW(grid->Last(), EDatabaseError);
            else
                RefusedPost();
            open.reset();
            grid.reset();
            EXPECT_FALSE(db.Transaction()->Active());
            EXPECT_EQ(CountElsewhere(writer.Id), 1);
        }
    }
}

// In a transaction the caller started nothing is committed for it: its rollback takes the row.
TEST_F(WrittenRowsTest, TheCallersTransactionStaysTheCallers) {
    db.StartTransaction();
    auto grid = Query(QStringLiteral("SELECT ID, V, G FROM F6 ORDER BY ID"));
    grid->Open();
    EXPECT_EQ(db.ExecSQLScalar(QString::fromLatin1(Writers[0].Sql)).toInt(), Writers[0].Id);
    RefusedPost();
    EXPECT_EQ(CountElsewhere(Writers[0].Id), 0);
    EXPECT_TRUE(db.Transaction()->Active());
    db.Rollback();
    grid.reset();
    EXPECT_EQ(CountElsewhere(Writers[0].Id), 0);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM F6")).toInt(), 2000);
}

// The writing statement's cursor is still open (a grid shows its first rows) when another grid fails to
// read, a cached grid's ApplyUpdates fails on a duplicate key, the user starts a transaction, updates and
// rolls back, or the connection is killed: isql counts its row, and the row its trigger wrote, all along.
TEST_F(WrittenRowsTest, AnOpenCursorsWriteIsKeptFromTheMomentItIsMade) {
    for (const TBeside beside :
         {TBeside::FetchError, TBeside::FailedApply, TBeside::CallersRollback, TBeside::LostConnection}) {
        for (const TWriter& writer : OpenWriters) {
            SCOPED_TRACE(testing::Message() << writer.Name << ", beside " << static_cast<int>(beside));
            db.ExecSQL(QStringLiteral("DELETE FROM F6 WHERE ID > 100000"));
            db.ExecSQL(QStringLiteral("DELETE FROM F6_LOG"));
            const QVariant own =
                db.ExecSQLScalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            auto open = Query(QString::fromLatin1(writer.Sql));
            open->Open();
            EXPECT_EQ(open->Fields()[0]->AsInteger(), writer.Id);
            ASSERT_TRUE(open->CanFetchMore()) << "the cursor was read to its end";
            switch (beside) {
            case TBeside::FetchError: {
                auto grid = Query(QStringLiteral("SELECT ID, V, 1 / (ID - 1500) AS R FROM F6"));
                grid->Open();
                EXPECT_THROW(grid->Last(), EDatabaseError);
                break;
            }
            case TBeside::FailedApply: {
                auto grid = Query(QStringLiteral("SELECT ID, V, G FROM F6"));
                grid->SetCachedUpdates(true);
                grid->Open();
                grid->AppendRecord({1, 1, 1});
                EXPECT_EQ(grid->ApplyUpdates(), 1);
                break;
            }
            case TBeside::CallersRollback:
                db.StartTransaction();
                db.ExecSQL(QStringLiteral("UPDATE F6 SET V = -1 WHERE ID = 7"));
                db.Rollback();
                EXPECT_EQ(IsqlValue(QStringLiteral("(SELECT V FROM F6 WHERE ID = 7)")), QStringLiteral("7"));
                break;
            case TBeside::LostConnection: {
                TConnection killer;
                ConnectToServer(killer, *Server, File, QStringLiteral("UTF8"), false);
                killer.ExecSQL(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"),
                               {own});
                break;
            }
            }
            EXPECT_EQ(IsqlCount(writer.Id), 1);
            EXPECT_EQ(IsqlCount(writer.Id, QStringLiteral("F6_LOG")), 1);
            if (beside == TBeside::LostConnection) {
                const UnheardErrors heard; // the close of a query whose connection is gone fails
                open.reset();
                EXPECT_FALSE(heard.Shown.isEmpty());
                try {
                    db.Close();
                } catch (const EDatabaseError&) {
                }
                db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
                db.Open();
                continue;
            }
            open->Last(); // the cursor reads on
            EXPECT_EQ(open->RecordCount(), 100);
            open.reset();
            EXPECT_FALSE(db.Transaction()->Active());
            EXPECT_EQ(IsqlCount(writer.Id), 1);
        }
    }
}

// Every way a commit ends reports its failure: ExecSQLScalar with more rows than one fetch and with one,
// a dataset whose write the commit refuses, a dataset freed while open (nobody left to hear: the error
// log and the user), the connection closing. A database trigger refuses the commit.
TEST_F(WrittenRowsTest, ACommitThatFailsIsNeverASuccess) {
    db.ExecSQL(QStringLiteral("CREATE EXCEPTION F6_REFUSED 'commit refused'"));
    Run(QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE TRIGGER F6_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
        "  IF (EXISTS (SELECT 1 FROM F6 WHERE V = -999) OR\n"
        "      RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION F6_REFUSED;\n"
        "END^\n"
        "SET TERM ; ^\n"));

    for (const int rows : {100, 1}) {
        SCOPED_TRACE(rows);
        QVariant key;
        EXPECT_THROW(key = db.ExecSQLScalar(QStringLiteral("SELECT NEWID FROM F6_MANY(-999, %1)").arg(rows)),
                     EDatabaseError);
        EXPECT_FALSE(key.isValid());
        EXPECT_FALSE(db.Transaction()->Active());
        EXPECT_EQ(IsqlCount(99001), 0);
    }
    auto writer = Query(QStringLiteral("SELECT NEWID, R FROM F6_MANY(-999, 100)"));
    EXPECT_THROW(writer->Open(), EDatabaseError);
    EXPECT_FALSE(writer->Active());
    EXPECT_EQ(IsqlCount(99001), 0);

    auto refuseTheCommit = [&] {
        db.ExecSQLScalar(
            QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE"));
    };
    {
        const UnheardErrors heard;
        auto grid = Query(QStringLiteral("SELECT ID, V, G FROM F6 ORDER BY ID"));
        grid->SetName(QStringLiteral("Kalemler"));
        grid->Open();
        refuseTheCommit();
        grid.reset(); // a form closing
        ASSERT_EQ(heard.Shown.size(), 1);
        EXPECT_TRUE(heard.Shown[0].startsWith(QLatin1String("Kalemler"))) << heard.Shown[0].toStdString();
        EXPECT_TRUE(heard.Shown[0].contains(QLatin1String("commit refused"))) << heard.Shown[0].toStdString();
        EXPECT_TRUE(heard.Logged().contains(QLatin1String("commit refused"))) << heard.Logged().toStdString();
        EXPECT_FALSE(db.Transaction()->Active());
    }
    auto grid = Query(QStringLiteral("SELECT ID, V, G FROM F6 ORDER BY ID"));
    grid->Open();
    refuseTheCommit();
    EXPECT_THROW(db.Close(), EDatabaseError);
    EXPECT_FALSE(grid->Active());
    EXPECT_FALSE(db.Connected());
}

// The caller's Commit or Rollback is done while a grid of the transaction cannot read its remaining rows:
// the grid keeps the rows it read, its cursor is closed and its error reported.
TEST_F(WrittenRowsTest, TheCallersEndIsNotStoppedByAGridThatCannotReadItsRows) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const UnheardErrors heard;
        auto grid = Query(QStringLiteral("SELECT ID, V, 1 / (ID - 1500) AS R FROM F6 ORDER BY ID"));
        grid->Open();
        db.StartTransaction();
        db.ExecSQL(QStringLiteral("UPDATE F6 SET V = -5 WHERE ID = 7"));
        EXPECT_NO_THROW(commit ? db.Commit() : db.Rollback());
        EXPECT_FALSE(db.Transaction()->Active());
        EXPECT_EQ(IsqlValue(QStringLiteral("(SELECT V FROM F6 WHERE ID = 7)")),
                  commit ? QStringLiteral("-5") : QStringLiteral("7"));
        EXPECT_TRUE(grid->Active());
        EXPECT_FALSE(grid->CanFetchMore());
        EXPECT_LT(grid->RecordCount(), 1500);
        ASSERT_EQ(heard.Shown.size(), 1);
        EXPECT_TRUE(heard.Shown[0].contains(QLatin1String("arithmetic exception")))
            << heard.Shown[0].toStdString();
        db.ExecSQL(QStringLiteral("UPDATE F6 SET V = 7 WHERE ID = 7"));
    }
}
