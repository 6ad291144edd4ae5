// A program that has used the Firebird client ends on SIGTERM and SIGINT as it did before its first
// connection. The test program itself runs as the child: it connects to a throw-away server, says so, and
// waits in its event loop (or held on its thread) for the signal the test sends.

#include "data/db/connection.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "platform/child_process.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// What the child does, named by this variable: "loop" waits in its event loop, "held" sleeps on its
// thread, "ignores-int" ignores SIGINT before it connects, "own-term" handles SIGTERM itself, "attach"
// attaches to a server that never answers, with a time-out longer than the test waits, "writer" opens a
// selectable procedure that wrote a row and keeps its cursor open, then sleeps on its thread.
const char* const EndingChildMode = "QZ_ENDING_CHILD";

void OwnTermHandler(int) {
    static const char said[] = "own handler\n";
    (void)!write(STDOUT_FILENO, said, sizeof said - 1);
    _exit(7);
}

QString EndingChildOutput(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the child is told: its mode, its database on a server of 127.0.0.1, and the file for what it prints.
struct TEndingChild {
    const char* Mode;
    int Port;
    QString Database, User, Password, Output;
};

// The test program run again as the child of EndingSignalsChild.ConnectsAndWaits.
std::unique_ptr<TChildProcess> StartEndingChild(const TEndingChild& c) {
    TChildOptions options;
    options.StdoutFile = c.Output;
    options.Environment = {QLatin1String(EndingChildMode) + QLatin1Char('=') + QLatin1String(c.Mode),
                           QStringLiteral("QZ_ENDING_Server=127.0.0.1"),
                           QStringLiteral("QZ_ENDING_Port=%1").arg(c.Port),
                           QStringLiteral("QZ_ENDING_Database=") + c.Database,
                           QStringLiteral("QZ_ENDING_User_Name=") + c.User,
                           QStringLiteral("QZ_ENDING_Password=") + c.Password};
    return std::make_unique<TChildProcess>(
        QStringLiteral("/proc/self/exe"),
        QStringList{QStringLiteral("--gtest_filter=EndingSignalsChild.ConnectsAndWaits")}, options);
}

// Waits until the child says it is ready (connected, its work begun); false when it ended before.
bool AwaitReady(TChildProcess& child, const QString& output) {
    const QDeadlineTimer connected(60000);
    while (!EndingChildOutput(output).contains(QLatin1String("ready\n")) && child.Running() &&
           !connected.hasExpired())
        QThread::msleep(20);
    return child.Running();
}

} // namespace

// Run only as the child of the test below.
TEST(EndingSignalsChild, ConnectsAndWaits) {
    const QByteArray mode = qgetenv(EndingChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "the child of EndingSignals.AProgramThatConnectedEndsOnItsSignals";
    if (mode == "ignores-int")
        std::signal(SIGINT, SIG_IGN);
    if (mode == "own-term")
        std::signal(SIGTERM, OwnTermHandler);
    TConnection db;
    db.SetDriverName(QStringLiteral("IB"));
    for (const char* name : {"Server", "Port", "Database", "User_Name", "Password"})
        db.Params().SetValues(QString::fromLatin1(name),
                              QString::fromUtf8(qgetenv(QByteArray("QZ_ENDING_") + name)));
    // Far beyond what the tests wait, so that only the signal can end these children in time.
    if (mode == "attach")
        db.Params().SetValues(QStringLiteral("ConnectTimeout"), QStringLiteral("600"));
    db.Open();
    db.ExecSQLScalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    TQuery writer;
    if (mode == "writer") {
        writer.SetConnection(&db);
        writer.SQL().SetText(QStringLiteral("SELECT NEWID, R FROM W_MANY(100)"));
        writer.Open();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int code = 0;
    if (mode == "held" || mode == "writer")
        std::this_thread::sleep_for(std::chrono::minutes(10));
    else
        code = QCoreApplication::exec();
    db.Close();
    std::printf("closed %d\n", code);
    std::fflush(stdout);
    std::_Exit(code);
}

// The signal ends the child in its event loop through an orderly quit (its connection closed, the exit
// code a shell gives for the signal), or by the signal itself when its thread is held; a signal the
// program ignored or handled itself before it connected stays so.
TEST(EndingSignals, AProgramThatConnectedEndsOnItsSignals) {
    if (!FirebirdServer::Installed())
        GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
    const FirebirdServer server;
    {
        TConnection create;
        create.SetDriverName(QStringLiteral("IB"));
        create.Params().SetValues(QStringLiteral("Database"),
                                  server.RemoteName(QStringLiteral("ending.fdb")));
        create.Params().SetValues(QStringLiteral("User_Name"), server.User());
        create.Params().SetValues(QStringLiteral("Password"), server.Password());
        create.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
        create.Open();
    }
    const struct {
        const char* Mode;
        int Signal;
        int Exit; // -1: ended by the signal
        const char* Says;
    } cases[] = {
        {"loop", SIGTERM, 128 + SIGTERM, "closed 143"},
        {"loop", SIGINT, 128 + SIGINT, "closed 130"},
        {"held", SIGTERM, -1, nullptr},
        {"ignores-int", SIGTERM, 128 + SIGTERM, "closed 143"},
        {"own-term", SIGTERM, 7, "own handler"},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << ", signal " << c.Signal);
        const QString output =
            folder.File(QStringLiteral("%1-%2.txt").arg(QLatin1String(c.Mode)).arg(c.Signal));
        const auto started =
            StartEndingChild({c.Mode, server.Port(), server.DatabasePath(QStringLiteral("ending.fdb")),
                              server.User(), server.Password(), output});
        TChildProcess& child = *started;
        ASSERT_TRUE(AwaitReady(child, output)) << EndingChildOutput(output).toStdString();
        if (QByteArray(c.Mode) == "ignores-int") {
            ASSERT_EQ(kill(child.Pid(), SIGINT), 0);
            EXPECT_FALSE(child.Wait(1000)) << "SIGINT was ignored before the connection";
        }
        ASSERT_EQ(kill(child.Pid(), c.Signal), 0);
        // A minute: sanitizers and a busy machine slow the ending, which takes seconds; without the
        // handling the child would run for ten minutes.
        ASSERT_TRUE(child.Wait(60000)) << "still running after the signal";
        EXPECT_EQ(child.ExitCode(), c.Exit);
        const QString said = EndingChildOutput(output);
        if (c.Says)
            EXPECT_TRUE(said.contains(QLatin1String(c.Says))) << said.toStdString();
        else
            EXPECT_FALSE(said.contains(QLatin1String("closed"))) << said.toStdString();
    }
}

namespace {

// A server on 127.0.0.1 that accepts connections and never answers (a hung server, a firewall that
// passes the connection).
class SilentListener {
public:
    SilentListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FListen, 4) != 0 ||
            getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listener on the loopback");
        FPort = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (FAccepted >= 0)
            close(FAccepted);
        close(FListen);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return FPort; }
    // True once a client connected within the time.
    bool Accept(int timeoutMs) {
        pollfd waiting{FListen, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1)
            return false;
        FAccepted = accept(FListen, nullptr, nullptr);
        return FAccepted >= 0;
    }

private:
    int FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int FAccepted = -1;
    int FPort = 0;
};

} // namespace

// A signal while the first attach waits on a server that never answers is not lost in the client: the
// program ends within seconds, as on a signal outside the call.
TEST(EndingSignals, ASignalDuringTheFirstAttachEndsTheProgram) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(testing::Message() << "signal " << sig);
        SilentListener listener;
        const TempFolder folder;
        const QString output = folder.File(QStringLiteral("attach.txt"));
        const auto child = StartEndingChild({"attach", listener.Port(), QStringLiteral("/silent.fdb"),
                                             QStringLiteral("SYSDBA"), QStringLiteral("none"), output});
        ASSERT_TRUE(listener.Accept(60000)) << "the child did not connect";
        ASSERT_EQ(kill(child->Pid(), sig), 0);
        EXPECT_TRUE(child->Wait(60000)) << "still running a minute after the signal";
        EXPECT_FALSE(EndingChildOutput(output).contains(QLatin1String("ready")));
    }
}

// A program whose open cursor wrote a row (a grid over a selectable procedure) is ended by SIGTERM while
// its thread is held, so that nothing of it closes in order: the row was kept as the cursor showed it.
TEST(EndingSignals, AnOpenCursorsWriteOutlivesTheEndingSignal) {
    if (!FirebirdServer::Installed())
        GTEST_SKIP() << "Firebird 3 server (firebird3.0-server) is not installed";
    const FirebirdServer server;
    TConnection db;
    db.SetDriverName(QStringLiteral("IB"));
    db.Params().SetValues(QStringLiteral("Database"), server.RemoteName(QStringLiteral("writer.fdb")));
    db.Params().SetValues(QStringLiteral("User_Name"), server.User());
    db.Params().SetValues(QStringLiteral("Password"), server.Password());
    db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Create"));
    db.Open();
    TSQLScript script;
    script.Connection = &db;
    script.SQL().SetText(
        QStringLiteral("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY);\n"
                       "SET TERM ^ ;\n"
                       "CREATE PROCEDURE W_MANY (ROWS_ INTEGER) RETURNS (NEWID INTEGER, R INTEGER)\n"
                       "AS BEGIN\n"
                       "  INSERT INTO W (ID) VALUES (100001) RETURNING ID INTO :NEWID;\n"
                       "  R = 1;\n"
                       "  WHILE (R <= ROWS_) DO BEGIN SUSPEND; R = R + 1; END\n"
                       "END^\n"
                       "SET TERM ; ^\n"));
    script.Execute();
    const TempFolder folder;
    const QString output = folder.File(QStringLiteral("writer.txt"));
    const auto child =
        StartEndingChild({"writer", server.Port(), server.DatabasePath(QStringLiteral("writer.fdb")),
                          server.User(), server.Password(), output});
    ASSERT_TRUE(AwaitReady(*child, output)) << EndingChildOutput(output).toStdString();
    ASSERT_EQ(kill(child->Pid(), SIGTERM), 0);
    ASSERT_TRUE(child->Wait(60000)) << "still running after the signal";
    EXPECT_EQ(child->ExitCode(), -1); // ended by the signal itself
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM W")).toInt(), 1);
}
