// Figures worked out beside a query (a throw-away Firebird server on 127.0.0.1): rows that are the
// query's session's own (a global temporary table, a view over one, context variables, the connection's
// number, views, procedures and computed columns that read these) are summed on that session, never on
// another that sees other rows; a figure job that is stopped while its server hangs still ends, and one that
// outlives its connection's Close ends with it.

#include "data/db/db_error.h"
#include "data/db/figure_job.h"
#include "data/db/query.h"
#include "db_test_support.h"

#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct FiguresBesideTest : FirebirdSuite<::testing::Test> {
    void SetUp() override {
        if (!Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        static int made = 0;
        ConnectToServer(db, *Server, QStringLiteral("beside%1.fdb").arg(++made), QString(), true);
        db.Open();
    }

    std::unique_ptr<TQuery> Query(const QString& sql) {
        auto q = std::make_unique<TQuery>();
        q->SetConnection(&db);
        q->SQL().SetText(sql);
        return q;
    }
    // Whether the server runs a figures statement now (what MON$STATEMENTS shows).
    bool FiguresRunning() {
        TConnection watcher;
        watcher.SetDriverName(QStringLiteral("IB"));
        watcher.Params() = db.Params();
        watcher.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
        watcher.Open();
        return watcher
                   .ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                                 "AND MON$SQL_TEXT STARTING WITH 'SELECT COUNT(*), SUM('"))
                   .toInt() > 0;
    }
    void AwaitFiguresRunning() {
        QElapsedTimer clock;
        clock.start();
        while (!FiguresRunning() && clock.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(FiguresRunning());
    }
    // The query opened and the sum of its N started beside it, running on the server once returned.
    std::unique_ptr<TFigureJob> RunningSum(TQuery& q) {
        q.Open();
        std::unique_ptr<TFigureJob> job =
            q.StartServerFigures({q.FieldByName(QStringLiteral("N"))}, {fkSum}, {});
        if (job)
            AwaitFiguresRunning();
        return job;
    }

    TConnection db;
};

// Count and sum of a column, walked.
std::pair<qint64, double> Walk(TQuery& q, const QString& field) {
    qint64 count = 0;
    double sum = 0;
    q.DisableControls();
    for (q.First(); !q.Eof(); q.Next()) {
        ++count;
        sum += q.FieldByName(field)->AsFloat();
    }
    q.EnableControls();
    return {count, sum};
}

// Runs for minutes unless stopped.
const QString Endless =
    QStringLiteral("SELECT A.RDB$TYPE AS N FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D");

} // namespace

TEST_F(FiguresBesideTest, RowsOfTheSessionAreSummedOnIt) {
    db.ExecSQL(QStringLiteral("CREATE GLOBAL TEMPORARY TABLE PTMP_F (ID INTEGER NOT NULL PRIMARY KEY, "
                              "V INTEGER) ON COMMIT PRESERVE ROWS"));
    db.ExecSQL(QStringLiteral("CREATE VIEW PTMP_V AS SELECT ID, V FROM PTMP_F"));
    db.ExecSQL(QStringLiteral("CREATE TABLE F7 (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER, V INTEGER)"));
    db.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
                              "INSERT INTO PTMP_F VALUES (:I, :I); I = I + 1; END END"));
    db.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 2000) DO BEGIN "
                              "INSERT INTO F7 VALUES (:I, MOD(:I, 3) + 6, 1000); I = I + 1; END END"));
    // Views and a procedure that read the session's context or number (the usual per-company view), and
    // a view over one of them.
    db.ExecSQL(QStringLiteral("CREATE VIEW F7_CTX_V AS SELECT ID, V FROM F7 "
                              "WHERE G = CAST(rdb$get_context('USER_SESSION', 'QZ_G') AS INTEGER)"));
    db.ExecSQL(QStringLiteral("CREATE VIEW F7_CTX_VV AS SELECT ID, V FROM F7_CTX_V"));
    db.ExecSQL(QStringLiteral("CREATE PROCEDURE F7_CTX_P RETURNS (ID INTEGER, V INTEGER) AS BEGIN "
                              "FOR SELECT ID, V FROM F7 "
                              "WHERE G = CAST(RDB$GET_CONTEXT('USER_SESSION', 'QZ_G') AS INTEGER) "
                              "INTO :ID, :V DO SUSPEND; END"));
    db.ExecSQL(QStringLiteral("CREATE TABLE F7_OWN (CONN BIGINT, ID INTEGER, V INTEGER)"));
    db.ExecSQL(QStringLiteral("INSERT INTO F7_OWN SELECT CURRENT_CONNECTION, ID, V FROM F7 WHERE G = 7"));
    db.ExecSQL(
        QStringLiteral("CREATE VIEW F7_OWN_V AS SELECT ID, V FROM F7_OWN WHERE CONN = CURRENT_CONNECTION"));
    // Computed columns that read the session, straight or through a function, and a view over them.
    db.ExecSQL(QStringLiteral("CREATE FUNCTION F7_G RETURNS INTEGER AS BEGIN "
                              "RETURN CAST(RDB$GET_CONTEXT('USER_SESSION', 'QZ_G') AS INTEGER); END"));
    db.ExecSQL(QStringLiteral(
        "CREATE TABLE F7_CC (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER, CONN BIGINT, "
        "V_CTX COMPUTED BY (IIF(G = CAST(RDB$GET_CONTEXT('USER_SESSION', 'QZ_G') AS INTEGER), 1000, 0)), "
        "V_CONN COMPUTED BY (IIF(CONN = CURRENT_CONNECTION, 1000, 0)), "
        "V_TX COMPUTED BY (IIF(CURRENT_TRANSACTION > 0, G, 0)), "
        "V_FN COMPUTED BY (IIF(G = F7_G(), 1000, 0)))"));
    db.ExecSQL(QStringLiteral("CREATE VIEW F7_CC_V AS SELECT ID, V_CTX AS V FROM F7_CC"));
    db.ExecSQL(QStringLiteral("CREATE TABLE F7_FN (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER, "
                              "V COMPUTED BY (IIF(G = F7_G(), 1000, 0)))"));
    db.ExecSQL(
        QStringLiteral("INSERT INTO F7_CC (ID, G, CONN) SELECT ID, G, IIF(G = 7, CURRENT_CONNECTION, 0) "
                       "FROM F7"));
    db.ExecSQL(QStringLiteral("INSERT INTO F7_FN (ID, G) SELECT ID, G FROM F7"));
    db.ExecSQLScalar(QStringLiteral(
        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'QZ_G', '7') FROM RDB$DATABASE")); // 667 rows of F7
    const qint64 own =
        db.ExecSQLScalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    struct TCase {
        const char* Sql;
        qint64 Count;
        double Sum;
    };
    const TCase cases[] = {
        {"SELECT ID, V FROM PTMP_F", 500, 125250},
        {"SELECT ID, V FROM PTMP_V", 500, 125250},
        {"SELECT ID, V FROM F7 WHERE G = CAST(rdb$get_context('USER_SESSION', 'QZ_G') AS INTEGER)", 667,
         667000},
        {"SELECT ID, V FROM F7 WHERE G = 7 AND CURRENT_CONNECTION = :C", 667, 667000},
        {"SELECT ID, V FROM F7_CTX_V", 667, 667000},
        {"SELECT ID, V FROM F7_CTX_VV", 667, 667000},
        {"SELECT ID, V FROM F7_CTX_P", 667, 667000},
        {"SELECT ID, V FROM F7_OWN_V", 667, 667000},
        {"SELECT ID, V_CTX AS V FROM F7_CC", 2000, 667000},
        {"SELECT ID, V_CONN AS V FROM F7_CC", 2000, 667000},
        {"SELECT ID, V_TX AS V FROM F7_CC", 2000, 14001},
        {"SELECT ID, V FROM F7_CC_V", 2000, 667000},
        {"SELECT ID, V FROM F7_FN", 2000, 667000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        for (const int parts : {1, 3}) {
            auto q = Query(QString::fromLatin1(c.Sql));
            if (q->ParamCount() > 0)
                q->ParamByName(QStringLiteral("C")).SetValue(own);
            q->FigureOptions.Parts = parts;
            q->FigureOptions.PartsFrom = 10;
            q->ExpectServerFigures({QStringLiteral("V")}, {fkSum});
            q->Open();
            EXPECT_FALSE(q->FiguresBegunAhead());
            TField* v = q->FieldByName(QStringLiteral("V"));
            EXPECT_EQ(q->StartServerFigures({v}, {fkSum}, {}), nullptr) << "summed beside";
            qint64 count = 0;
            std::vector<TColumnFigures> figures;
            ASSERT_TRUE(q->ServerFigures({v}, {fkSum}, count, figures));
            EXPECT_EQ(q->FigureStatements(), 1);
            const auto [walked, sum] = Walk(*q, QStringLiteral("V"));
            EXPECT_EQ(walked, c.Count);
            EXPECT_EQ(sum, c.Sum);
            EXPECT_EQ(count, walked);
            EXPECT_EQ(figures[0].Sum.ToDouble(), sum);
        }
    }

    // Rows any session sees alike are still summed beside.
    auto shared = Query(QStringLiteral("SELECT ID, V FROM F7 WHERE G = 7"));
    shared->Open();
    std::unique_ptr<TFigureJob> job =
        shared->StartServerFigures({shared->FieldByName(QStringLiteral("V"))}, {fkSum}, {});
    ASSERT_NE(job, nullptr);
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    ASSERT_TRUE(job->Wait(count, figures));
    EXPECT_EQ(count, 667);
    EXPECT_EQ(figures[0].Sum.ToDouble(), 667000);
}

// The server holds still with the figures statement running: cancels reach nothing, and the wait after a
// stop ends the session's link instead.
TEST_F(FiguresBesideTest, AStoppedJobEndsWhileTheServerHangs) {
    auto q = Query(Endless);
    std::unique_ptr<TFigureJob> job = RunningSum(*q);
    ASSERT_NE(job, nullptr);
    ASSERT_GT(Server->ProcessId(), 0);
    ASSERT_EQ(::kill(Server->ProcessId(), SIGSTOP), 0);
    struct TResume {
        pid_t Pid;
        ~TResume() { ::kill(Pid, SIGCONT); }
    } resume{Server->ProcessId()};
    job->Stop();
    auto waited = std::async(std::launch::async, [&] {
        qint64 count = 0;
        std::vector<TColumnFigures> figures;
        return job->Wait(count, figures);
    });
    ASSERT_EQ(waited.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the wait hangs";
    EXPECT_FALSE(waited.get());
}

// A job a caller still holds when the connection closes is ended by the close; it gives no figures.
TEST_F(FiguresBesideTest, AJobOutlivingItsConnectionsCloseEndsWithIt) {
    auto q = Query(Endless);
    std::unique_ptr<TFigureJob> job = RunningSum(*q);
    ASSERT_NE(job, nullptr);
    db.Close();
    EXPECT_FALSE(q->Active());
    qint64 count = 0;
    std::vector<TColumnFigures> figures;
    EXPECT_FALSE(job->Wait(count, figures));
    job.reset();
    db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
    db.Open();
    EXPECT_FALSE(FiguresRunning());
}
