// A cursor that writes is a unit of work of its own. A grid over a statement that writes one row for each
// row it gives (a selectable procedure or EXECUTE BLOCK on Firebird, INSERT/UPDATE/DELETE ... RETURNING on
// SQLite) is scrolled past its first 1024 rows; then the library's TrsRollBack, the user's
// StartTransaction, UPDATE and Rollback, a Commit, another statement or the connection's close reach the
// transaction: the cursor is read to its end first and every row it wrote is stored, as isql or sqlite3
// count them, while the user's own update is rolled back. Where the rows cannot be stored (the connection
// killed, a file another connection reads) the caller hears it, naming the dataset.

#include "data/db/db_error.h"
#include "data/db/query.h"
#include "db/db_test_support.h"
#include "db_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int Rows = 20000; // far more than one wire batch: a killed connection leaves rows unwritten
constexpr int Shown = 1100; // past the counters' check at 1024 rows

struct TWriter {
    const char* Name;
    const char* Sql;
    const char* Stored; // counts the rows it wrote
    int Written = Rows; // what Stored gives when all its rows are stored
};

// The last two write nothing with the rows shown: only their later rows write. Another statement leaves
// them reading on in the transaction (they wrote nothing it could take), and is not tried with them.
const TWriter FirebirdWriters[] = {
    {"selectable procedure", "SELECT ID FROM W_MANY(20000, 1)", "(SELECT COUNT(*) FROM W)"},
    {"execute block",
     "EXECUTE BLOCK RETURNS (ID INTEGER) AS BEGIN ID = 1; WHILE (ID <= 20000) DO BEGIN "
     "INSERT INTO W (ID, V) VALUES (:ID, 0); SUSPEND; ID = ID + 1; END END",
     "(SELECT COUNT(*) FROM W)"},
    {"selectable procedure writing from row 10001", "SELECT ID FROM W_MANY(20000, 10001)",
     "(SELECT COUNT(*) FROM W)", Rows / 2},
    {"view over a procedure writing from row 10001", "SELECT ID FROM W_LATER", "(SELECT COUNT(*) FROM W)",
     Rows / 2},
};

const TWriter SQLiteWriters[] = {
    {"insert returning",
     "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 20000) "
     "INSERT INTO W (ID, V) SELECT 100000 + I, 0 FROM N RETURNING ID",
     "SELECT count(*) FROM W WHERE ID > 100000"},
    {"update returning", "UPDATE W SET V = 1 RETURNING ID", "SELECT count(*) FROM W WHERE V = 1"},
    {"delete returning", "DELETE FROM W RETURNING ID", "SELECT 20000 - count(*) FROM W"},
};

// What reaches the transaction while the cursor has more to give.
enum class TEnd {
    TrsRollBack,
    CallersRollback,
    Commit,
    OtherStatement,
    Disconnect,
    LostConnection,
    LockedStart
};

const char* EndName(TEnd end) {
    static const char* const names[] = {"TrsRollBack",
                                        "StartTransaction+UPDATE+Rollback",
                                        "Commit",
                                        "another statement",
                                        "disconnect",
                                        "killed connection",
                                        "StartTransaction on a file another connection reads"};
    return names[static_cast<int>(end)];
}

class CursorWrites : public EngineDatabaseTest {
protected:
    void SetUp() override {
        if (IsFirebird() && !Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        Create(QStringLiteral("cursorwrites"));
        Db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open")); // opened again, not made
        Db.ExecSQL(QStringLiteral("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
        Db.ExecSQL(QStringLiteral("CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
        Db.ExecSQL(QStringLiteral("INSERT INTO U VALUES (1, 0)"));
        if (IsFirebird()) {
            Run(QStringLiteral("SET TERM ^ ;\n"
                               "CREATE PROCEDURE W_MANY (N INTEGER, FROM_ID INTEGER) RETURNS (ID INTEGER)\n"
                               "AS BEGIN\n"
                               "  ID = 1;\n"
                               "  WHILE (ID <= N) DO BEGIN\n"
                               "    IF (ID >= FROM_ID) THEN INSERT INTO W (ID, V) VALUES (:ID, 0);\n"
                               "    SUSPEND; ID = ID + 1;\n"
                               "  END\n"
                               "END^\n"
                               "SET TERM ; ^\n"
                               "CREATE VIEW W_LATER AS SELECT ID FROM W_MANY(20000, 10001);\n"));
        } else {
            // A reader's lock refuses the commit soon.
            Db.Close();
            Db.Params().SetValues(QStringLiteral("BusyTimeout"), QStringLiteral("100"));
            Db.Open();
        }
    }

    void Reset() {
        Db.ExecSQL(QStringLiteral("DELETE FROM W"));
        Db.ExecSQL(QStringLiteral("UPDATE U SET V = 0"));
        if (!IsFirebird())
            Db.ExecSQL(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                                      "WHERE I < 20000) INSERT INTO W (ID, V) SELECT I, 0 FROM N"));
    }

    // A value as isql or sqlite3 sees it, in a process of its own.
    QString Outside(const QString& expression) const {
        if (!IsFirebird())
            return Sqlite3(File, expression);
        const QString out = Server->Isql(
            File, QStringLiteral("SET LIST ON;\nSELECT %1 AS X FROM RDB$DATABASE;\n").arg(expression));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("X\\s+(\\S+)")).match(out);
        return m.hasMatch() ? m.captured(1) : out;
    }
    QString UsersValue() const {
        return Outside(IsFirebird() ? QStringLiteral("(SELECT V FROM U)")
                                    : QStringLiteral("SELECT V FROM U"));
    }

    // Runs what reaches the transaction; returns the error's text, "" when none.
    QString Reach(TEnd end) {
        try {
            switch (end) {
            case TEnd::TrsRollBack:
                Genel.TrsRollBack(&Db);
                break;
            case TEnd::CallersRollback:
                Db.StartTransaction();
                EXPECT_TRUE(Db.InTransaction());
                Db.ExecSQL(QStringLiteral("UPDATE U SET V = -1"));
                Db.Rollback();
                break;
            case TEnd::Commit:
                Db.Commit();
                break;
            case TEnd::OtherStatement:
                Db.ExecSQLScalar(QStringLiteral("SELECT V FROM U"));
                break;
            case TEnd::Disconnect:
                Db.Close();
                Db.Open();
                break;
            case TEnd::LostConnection: {
                TConnection killer;
                Connect(killer);
                killer.ExecSQL(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"),
                               {Own});
                Genel.TrsRollBack(&Db);
                break;
            }
            case TEnd::LockedStart: {
                TConnection reader;
                Connect(reader);
                reader.StartTransaction();
                reader.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM U"));
                Db.StartTransaction();
                break;
            }
            }
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    }

    // The connection again, after one the server dropped.
    void Reconnect() {
        try {
            Db.Close();
        } catch (const EDatabaseError&) {
        }
        Db.Open();
    }

    TQzGenelCmp Genel;
    QVariant Own; // the attachment's number on Firebird
};

} // namespace

TEST_P(CursorWrites, AWritingCursorIsReadToItsEndAndStoredBeforeAnythingElseReachesItsTransaction) {
    const bool firebird = IsFirebird();
    std::vector<TWriter> writers(firebird ? std::begin(FirebirdWriters) : std::begin(SQLiteWriters),
                                 firebird ? std::end(FirebirdWriters) : std::end(SQLiteWriters));
    std::vector<TEnd> ends = {TEnd::TrsRollBack, TEnd::CallersRollback, TEnd::Commit, TEnd::OtherStatement,
                              TEnd::Disconnect};
    ends.push_back(firebird ? TEnd::LostConnection : TEnd::LockedStart);
    for (const TWriter& writer : writers) {
        for (const TEnd end : ends) {
            if (end == TEnd::OtherStatement && writer.Written != Rows)
                continue;
            SCOPED_TRACE(testing::Message() << writer.Name << ", then " << EndName(end));
            Reset();
            if (firebird)
                Own = Db.ExecSQLScalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            const UnheardErrors heard;
            auto grid = std::make_unique<TQuery>();
            grid->SetName(QStringLiteral("Hareketler"));
            grid->SetConnection(&Db);
            grid->SQL().SetText(QString::fromLatin1(writer.Sql));
            grid->Open();
            grid->MoveBy(Shown - 1);
            ASSERT_EQ(grid->RecNo(), Shown);
            ASSERT_TRUE(grid->CanFetchMore()) << "the cursor was read to its end";
            EXPECT_TRUE(Db.Transaction()->Implicit());
            EXPECT_FALSE(Db.InTransaction()); // the user started nothing

            const QString error = Reach(end);
            const QString stored = Outside(QString::fromLatin1(writer.Stored));
            if (end == TEnd::LostConnection || end == TEnd::LockedStart) {
                EXPECT_TRUE(
                    error.startsWith(QLatin1String("Hareketler: not all the rows it wrote are stored")))
                    << error.toStdString();
                EXPECT_LT(stored.toInt(), writer.Written) << "the cursor's rows were all stored";
                if (end == TEnd::LockedStart) {
                    EXPECT_TRUE(error.contains(QLatin1String("database is locked"))) << error.toStdString();
                }
                EXPECT_FALSE(Db.InTransaction());
                grid.reset(); // closing the grid after it was told adds nothing
                EXPECT_TRUE(heard.Shown.isEmpty()) << heard.Shown.join(u'\n').toStdString();
                if (end == TEnd::LostConnection)
                    Reconnect();
                continue;
            }
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(stored, QString::number(writer.Written));
            EXPECT_EQ(UsersValue(), QStringLiteral("0")); // the user's own update was rolled back
            EXPECT_FALSE(Db.InTransaction());
            if (end == TEnd::Disconnect) {
                EXPECT_FALSE(grid->Active());
            } else {
                EXPECT_FALSE(grid->CanFetchMore());
                EXPECT_EQ(grid->RecordCount(), Rows);
                EXPECT_EQ(grid->RecNo(), Shown); // the user's row stays current
            }
            grid.reset();
            EXPECT_TRUE(heard.Shown.isEmpty()) << heard.Shown.join(u'\n').toStdString();
            EXPECT_FALSE(Db.Transaction()->Active());
        }
    }
}

// A select that calls no stored routine, directly or through a view, only reads: the caller's
// StartTransaction leaves its later rows unread.
TEST_P(CursorWrites, ASelectCallingNoRoutineIsNotReadToItsEndAtTheCallersTransaction) {
    if (!IsFirebird())
        GTEST_SKIP() << "a SQLite select never writes";
    Db.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
                              "INSERT INTO W (ID, V) VALUES (:I, 0); I = I + 1; END END"));
    Db.ExecSQL(QStringLiteral("CREATE VIEW W_PLAIN AS SELECT ID, V FROM W WHERE V = 0"));
    for (const char* sql : {"SELECT ID FROM W", "SELECT ID FROM W_PLAIN"}) {
        SCOPED_TRACE(sql);
        TQuery grid;
        grid.SetConnection(&Db);
        grid.SQL().SetText(QString::fromLatin1(sql));
        grid.Open();
        grid.MoveBy(Shown - 1);
        Db.StartTransaction();
        EXPECT_TRUE(grid.CanFetchMore());
        Db.ExecSQL(QStringLiteral("UPDATE U SET V = -1"));
        Db.Rollback(); // a hard end: the grid keeps its rows, read to their end
        EXPECT_EQ(grid.RecNo(), Shown);
        EXPECT_EQ(UsersValue(), QStringLiteral("0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CursorWrites, ::testing::Values("Firebird", "SQLite"));
