// Sessions beside a connection's own (a throw-away Firebird server on 127.0.0.1): statements run
// at once on threads and sessions of their own, the sessions are kept for the next run, and a part that
// fails stops the statements the others still run; a query's expected figures begin on one as it opens.

#include "data/db/connection.h"
#include "data/db/db_error.h"
#include "data/db/figure_job.h"
#include "data/db/query.h"
#include "data/db/session_pool.h"
#include "support/firebird_server.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Runs for minutes unless stopped.
const QString EndlessCount =
    QStringLiteral("SELECT COUNT(*) FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D");

struct SessionPoolTest : FirebirdSuite<::testing::Test> {
    void SetUp() override {
        if (!Server)
            GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
        static int made = 0;
        db.SetDriverName(QStringLiteral("IB"));
        db.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        db.Params().SetValues(QStringLiteral("Port"), QString::number(Server->Port()));
        db.Params().SetValues(QStringLiteral("Database"),
                              Server->DatabasePath(QStringLiteral("pool%1.fdb").arg(++made)));
        db.Params().SetValues(QStringLiteral("User_Name"), Server->User());
        db.Params().SetValues(QStringLiteral("Password"), Server->Password());
        db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
        db.Open();
    }

    TConnection db;

    static QVariant Ask(IDriverConnection& session, const QString& sql) {
        auto transaction = session.CreateTransaction();
        transaction->Start({});
        const std::vector<QVariantList> rows = DriverQuery(session, transaction.get(), sql);
        transaction->Commit();
        return rows.front().value(0);
    }
    static qint64 SessionId(IDriverConnection& session) {
        return Ask(session, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    }
    // The sessions count parts run on, and the run's own work.
    std::vector<qint64> RunIds(TSessionPool& pool, size_t count) {
        std::vector<qint64> ids(count);
        pool.RunBeside(
            count, [&](size_t i, IDriverConnection& session) { ids[i] = SessionId(session); }, [] {});
        return ids;
    }
};

} // namespace

TEST_F(SessionPoolTest, PartsRunOnSessionsOfTheirOwnKeptForTheNextRun) {
    TSessionPool* pool = db.Siblings();
    ASSERT_NE(pool, nullptr);
    const std::vector<qint64> first = RunIds(*pool, 3);
    const std::set<qint64> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_FALSE(distinct.contains(SessionId(db.Driver())));
    EXPECT_EQ(pool->OpenCount(), 3u);
    EXPECT_EQ(RunIds(*pool, 3), first);
    const QString attachments =
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0");
    EXPECT_EQ(Ask(db.Driver(), attachments).toInt(), 4);
    db.Close(); // the pool's sessions close with the connection
    db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
    db.Open();
    EXPECT_EQ(Ask(db.Driver(), attachments).toInt(), 1);
}

// The failing part may be the caller's own work or one of the pool's; either way the endless statements
// of the others end at once with the run, whether the stop reaches them on the server or just before they
// begin there, and the error that goes on is the failing part's. The sessions stopped are opened anew for
// the next run.
TEST_F(SessionPoolTest, AFailingPartStopsTheOthers) {
    for (const bool ownFails : {true, false}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message()
                         << (ownFails ? "own fails, round " : "a part fails, round ") << round);
            TSessionPool& pool = *db.Siblings();
            const std::vector<qint64> before = RunIds(pool, 2);
            std::latch begun(ownFails ? 2 : 1); // the others are about to run their statements
            QElapsedTimer clock;
            clock.start();
            try {
                pool.RunBeside(
                    2,
                    [&](size_t i, IDriverConnection& session) {
                        if (!ownFails && i == 0) {
                            begun.wait();
                            throw EDatabaseError(QStringLiteral("part failed"));
                        }
                        begun.count_down();
                        Ask(session, EndlessCount);
                    },
                    [&] {
                        if (ownFails) {
                            begun.wait();
                            throw EDatabaseError(QStringLiteral("own failed"));
                        }
                    });
                ADD_FAILURE() << "the run went through";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(),
                          ownFails ? QStringLiteral("own failed") : QStringLiteral("part failed"));
            }
            EXPECT_LT(clock.elapsed(), 20000);
            EXPECT_EQ(pool.OpenCount(), 0u);
            const std::vector<qint64> after = RunIds(pool, 2);
            EXPECT_NE(after, before);
        }
    }
}

// Where cancels leave a statement running, its session's link is ended: the statement ends with an error
// at once. The stop escalates to that only after some seconds of cancels.
TEST_F(SessionPoolTest, AnAbortEndsTheStatementAfterCancelsDidNot) {
    std::unique_ptr<IDriverConnection> session = db.Siblings()->Lend();
    std::unique_ptr<IDriverConnection> monitor = db.Siblings()->Lend();
    QElapsedTimer clock;
    clock.start();
    // The abort comes once the statement runs on the server, however long its start takes.
    bool seenRunning = false;
    std::atomic<qint64> abortedAt{0};
    std::thread stopper([&] {
        const QString runningEndless =
            QStringLiteral(
                "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH '%1'")
                .arg(EndlessCount);
        QElapsedTimer waited;
        waited.start();
        while (!(seenRunning = Ask(*monitor, runningEndless).toInt() > 0) && waited.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        abortedAt = clock.elapsed();
        session->AbortRunning();
    });
    EXPECT_THROW(Ask(*session, EndlessCount), EDatabaseError);
    const qint64 thrownAt = clock.elapsed();
    stopper.join();
    EXPECT_TRUE(seenRunning);
    EXPECT_LT(thrownAt - abortedAt, 20000);
    session.reset(); // closing an ended link says nothing

    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::pair<qint64, bool>> tries;
    clock.restart();
    std::unique_lock held(lock);
    TSessionPool::CancelUntil(
        held, ended, [&] { return !tries.empty() && tries.back().second; },
        [&](bool abort) { tries.emplace_back(clock.elapsed(), abort); });
    ASSERT_GE(tries.size(), 3u);
    EXPECT_FALSE(tries.front().second);
    EXPECT_FALSE(tries[tries.size() - 2].second);
    EXPECT_GE(tries.back().first, 3000) << "aborted before the cancels had their time";
}

// A session opened ahead is the one the next Lend gives, also while it is still logging in; asking again
// while one is idle opens no other, and the connection's close waits for an opening still under way.
TEST_F(SessionPoolTest, SessionOpenedAheadIsTheOneLent) {
    TSessionPool& pool = *db.Siblings();
    pool.OpenAhead();
    std::unique_ptr<IDriverConnection> lent = pool.Lend(); // waits for the login begun ahead
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(pool.OpenCount(), 0u);
    const qint64 id = SessionId(*lent);
    pool.Keep(std::move(lent));
    pool.OpenAhead(); // one is idle
    EXPECT_EQ(pool.OpenCount(), 1u);
    lent = pool.Lend();
    EXPECT_EQ(SessionId(*lent), id);
    const QString attachments =
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0");
    EXPECT_EQ(Ask(db.Driver(), attachments).toInt(), 2);
    lent.reset();
    pool.OpenAhead();
    db.Close();
    db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open"));
    db.Open();
    EXPECT_EQ(Ask(db.Driver(), attachments).toInt(), 1);
}

// Figures expected of a query begin on a session beside it as it opens. Asking for that statement takes the
// running one over; asking for another stops it, and what was asked is expected at the next open; once
// no figures are expected, an open begins none.
TEST_F(SessionPoolTest, ExpectedFiguresBeginAsTheQueryOpens) {
    TQuery q;
    q.SetConnection(&db);
    q.SQL().SetText(QStringLiteral("SELECT A.RDB$TYPE AS N, B.RDB$TYPE AS M FROM RDB$TYPES A, RDB$TYPES B, "
                                   "RDB$TYPES C, RDB$TYPES D")); // its sums run for minutes unless stopped
    // The aggregates running on the server now.
    auto running = [&] {
        auto transaction = db.Driver().CreateTransaction();
        transaction->Start({});
        std::set<qint64> ids;
        for (const QVariantList& row :
             DriverQuery(db.Driver(), transaction.get(),
                         QStringLiteral("SELECT MON$STATEMENT_ID FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                        "AND MON$SQL_TEXT STARTING WITH 'SELECT COUNT(*), SUM('")))
            ids.insert(row.value(0).toLongLong());
        transaction->Commit();
        return ids;
    };
    auto awaitRunning = [&](const std::set<qint64>& not_) {
        QElapsedTimer clock;
        clock.start();
        std::set<qint64> ids;
        while ((ids = running()) == not_ && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ids;
    };

    q.ExpectServerFigures({QStringLiteral("N")}, {fkSum});
    q.Open();
    EXPECT_TRUE(q.FiguresBegunAhead());
    const std::set<qint64> begun = awaitRunning({});
    ASSERT_EQ(begun.size(), 1u);
    std::unique_ptr<TFigureJob> job = q.StartServerFigures({q.FieldByName(QStringLiteral("N"))}, {fkSum}, {});
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(running(), begun) << "taken over, not run again";
    job.reset();
    EXPECT_TRUE(awaitRunning(begun).empty());

    q.Close();
    q.Open();
    const std::set<qint64> again = awaitRunning({});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again, begun);
    job = q.StartServerFigures({q.FieldByName(QStringLiteral("M"))}, {fkSum}, {});
    ASSERT_NE(job, nullptr);
    const std::set<qint64> other = awaitRunning({});
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other, again) << "the statement begun was stopped";
    job.reset();
    q.Close();
    q.Open(); // M is expected now
    const std::set<qint64> learnt = awaitRunning({});
    ASSERT_EQ(learnt.size(), 1u);
    job = q.StartServerFigures({q.FieldByName(QStringLiteral("M"))}, {fkSum}, {});
    EXPECT_EQ(running(), learnt);
    job.reset();

    q.Close();
    q.ExpectServerFigures({}, {});
    q.Open();
    EXPECT_FALSE(q.FiguresBegunAhead());
}
