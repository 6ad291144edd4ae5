// Rows written by a statement that may write (a selectable procedure, an EXECUTE BLOCK that suspends, a
// select calling a function that writes) stay written once the statement gave its row, whatever fails
// later in the transaction a command started; a transaction the caller started stays the caller's.
// Against a throw-away Firebird server; what stays is read from a second connection.

#include "data/db/db_error.h"
#include "data/db/query.h"
#include "db_test_support.h"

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
        TSQLScript script;
        script.Connection = &db;
        script.SQL().SetText(QStringLiteral(
            "SET TERM ^ ;\n"
            "CREATE PROCEDURE F6_INS (N INTEGER) RETURNS (NEWID INTEGER) AS BEGIN\n"
            "  INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) RETURNING ID INTO :NEWID;\n"
            "  SUSPEND;\n"
            "END^\n"
            "CREATE FUNCTION F6_FN (N INTEGER) RETURNS INTEGER AS DECLARE R INTEGER; BEGIN\n"
            "  INSERT INTO F6 (ID, V, G) VALUES (100000 + :N, :N, 0) RETURNING ID INTO :R;\n"
            "  RETURN R;\n"
            "END^\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= 2000) DO BEGIN INSERT INTO F6 VALUES (:I, :I, MOD(:I, 3)); I = I + 1; END\n"
            "END^\n"
            "SET TERM ; ^\n"));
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
