/*
 * Checks the debug trace channel, a per-user socket server. A viewer client connects to it and
 * switches tracing on, after which DebugViewerTrace sends lines to it. Texts longer than 500
 * characters go out as numbered chunks that DebugTraceJoin reassembles. Tracing stays off until a
 * viewer asks, ends when the last viewer leaves, and is refused to viewers of another user id.
 * Secrets are masked and lines from worker threads arrive. The last group checks that opening a
 * channel removes stale trace sockets of ended processes in its folder and nothing else.
 */
#include "data/debug_trace_channel.h"
#include "support/secret_forms.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Timeout in milliseconds for waits expected to succeed; waits expected to see nothing use 200 ms
// instead.
constexpr int Wait = 5000;

// Processes events in 5 ms slices until Condition holds or the time is up. It then checks once
// more, so a state reached right at the deadline still counts.
bool PumpUntil(const std::function<bool()>& Condition, int TimeoutMs = Wait) {
    const QDeadlineTimer deadline(TimeoutMs);
    while (!Condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Condition();
}

// Empty text gives no chunks, and 500 characters stay one plain line. The 1001-character text
// splits into 500, 500 and 1 characters, each tagged STR, CON or END, numbered from 1, and sharing
// one 32-digit hex identifier.
TEST(DebugTraceChunks, LongLinesGoOutInNumberedChunks) {
    EXPECT_EQ(DebugTraceChunks(""), QStringList());
    EXPECT_EQ(DebugTraceChunks(QString(500, 'a')), QStringList{QString(500, 'a')});

    const QString text = QString(500, 'a') + QString(500, 'b') + "c";
    const QStringList chunks = DebugTraceChunks(text);
    ASSERT_EQ(chunks.size(), 3);
    const QRegularExpression form("^(QZPARSESTR|QZPARSECON|QZPARSEEND)\\|\\*_\\*\\|(\\d+)\\|\\*_\\*\\|([0-9A-"
                                  "F]{32})\\|\\*_\\*\\|(.*)$");
    QStringList kinds, ids, pieces;
    for (const QString& c : chunks) {
        const auto m = form.match(c);
        ASSERT_TRUE(m.hasMatch()) << c.left(80).toStdString();
        kinds << m.captured(1);
        ids << m.captured(3);
        pieces << m.captured(4);
        EXPECT_EQ(m.captured(2).toInt(), kinds.size());
    }
    EXPECT_EQ(kinds, QStringList({"QZPARSESTR", "QZPARSECON", "QZPARSEEND"}));
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_EQ(pieces, QStringList({QString(500, 'a'), QString(500, 'b'), "c"}));
    EXPECT_NE(DebugTraceChunks(text)[0], chunks[0]); // each text gets its own identifier

    // 501 characters give just a start and an end chunk, and the end carries the single leftover
    // 'x'.
    const QStringList two = DebugTraceChunks(QString(501, 'x'));
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[0].startsWith("QZPARSESTR|*_*|1|*_*|"));
    EXPECT_TRUE(two[1].startsWith("QZPARSEEND|*_*|2|*_*|") && two[1].endsWith("|*_*|x"));
}

class DebugTraceChannel : public ::testing::Test {
protected:
    TempFolder temp;
    // temp is declared first, so the folder exists when the channel creates its socket there.
    TQzDebugTraceChannel channel{temp.File("trace")};
};

// No group or other read/write bit may be set on the socket file, and the default name ends in
// brivan-trace- plus this process id.
TEST_F(DebugTraceChannel, SocketIsTheUsersOnly) {
    const QFileInfo socket(channel.ServerName());
    EXPECT_EQ(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(TQzDebugTraceChannel::DefaultServerName().endsWith(
        "/brivan-trace-" + QString::number(QCoreApplication::applicationPid())));
}

// A line sent before SwitchOn must not arrive within 200 ms. Once on, a tag and name arrive as
// 'Query1:AfterOpen-After', and a tag of only blanks leaves the text alone. An SQL of over 1200
// characters comes as three chunks that DebugTraceJoin restores exactly, Turkish letters and CR LF
// included, giving five lines.
TEST_F(DebugTraceChannel, NothingIsSentUntilTheViewerSwitchesTracingOn) {
    TQzDebugViewerClient viewer(channel.ServerName());
    ASSERT_TRUE(viewer.Connected());
    ASSERT_TRUE(PumpUntil([&] { return channel.ViewerCount() == 1; }));
    DebugViewerTrace("AfterOpen-After", "Query1");
    EXPECT_TRUE(viewer.WaitForLines(1, 200).isEmpty());

    viewer.SwitchOn();
    ASSERT_TRUE(PumpUntil([&] { return channel.TracingOn(); }));
    DebugViewerTrace("AfterOpen-After", "Query1");
    DebugViewerTrace("-----------------", "  ");
    const QString sql =
        "SELECT * FROM T WHERE AD = 'İstanbul''da' AND " + QString(1200, 'X') + "\r\n AND B = 1";
    DebugViewerTrace(sql);
    const QStringList lines = viewer.WaitForLines(5, Wait);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Query1:AfterOpen-After");
    EXPECT_EQ(lines[1], "-----------------");
    EXPECT_TRUE(lines[2].startsWith("QZPARSESTR|*_*|1|*_*|"));
    EXPECT_EQ(DebugTraceJoin(lines), QStringList({"Query1:AfterOpen-After", "-----------------", sql}));

    // After SwitchOff the count must stay at five, so the later line is not sent.
    viewer.SwitchOff();
    ASSERT_TRUE(PumpUntil([&] { return !channel.TracingOn(); }));
    DebugViewerTrace("BeforeScroll-Before", "Query1");
    EXPECT_EQ(viewer.WaitForLines(6, 200).size(), 5);
}

TEST_F(DebugTraceChannel, LinesFromWorkerThreadsArrive) {
    TQzDebugViewerClient viewer(channel.ServerName());
    viewer.SwitchOn();
    ASSERT_TRUE(PumpUntil([&] { return channel.TracingOn(); }));
    // Joining before the wait ensures the call from the other thread has returned.
    std::thread worker([] { DebugViewerTrace("BeforeOpen-Before", "Worker"); });
    worker.join();
    EXPECT_EQ(viewer.WaitForLines(1, Wait), QStringList{"Worker:BeforeOpen-Before"});
}

TEST_F(DebugTraceChannel, PasswordsAreMasked) {
    TQzDebugViewerClient viewer(channel.ServerName());
    viewer.SwitchOn();
    ASSERT_TRUE(PumpUntil([&] { return channel.TracingOn(); }));
    DebugViewerTrace("ALTER USER ALI PASSWORD 'gizli'");
    EXPECT_EQ(viewer.WaitForLines(1, Wait), QStringList{"ALTER USER ALI PASSWORD '****'"});
}

// The channel carries SQL: every form of the table, as a literal or a comment, reaches the viewer masked.
TEST_F(DebugTraceChannel, EverySecretFormIsMasked) {
    TQzDebugViewerClient viewer(channel.ServerName());
    viewer.SwitchOn();
    ASSERT_TRUE(PumpUntil([&] { return channel.TracingOn(); }));
    const QStringList forms = SecretForms();
    for (const QString& form : forms)
        DebugViewerTrace("INSERT INTO LOG (MSG) VALUES ('" + form + "') /* " + form + " */", "Query1");
    // Each form yields exactly one line, and no line may still hold SecretMarker.
    const QStringList lines = viewer.WaitForLines(int(forms.size()), Wait);
    ASSERT_EQ(lines.size(), forms.size());
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(SecretMarker)) << line.toStdString();
}

// Leaving the block destroys the viewer. The channel must see the disconnect and end tracing with
// no viewer counted.
TEST_F(DebugTraceChannel, TracingStopsWhenTheLastViewerLeaves) {
    {
        TQzDebugViewerClient viewer(channel.ServerName());
        viewer.SwitchOn();
        ASSERT_TRUE(PumpUntil([&] { return channel.TracingOn(); }));
    }
    EXPECT_TRUE(PumpUntil([&] { return !channel.TracingOn() && channel.ViewerCount() == 0; }));
}

TEST(DebugTraceChannelPeers, OtherUsersCannotSwitchTracingOn) {
    TempFolder temp;
    // Allowing only getuid()+1 makes this process's own viewer a stranger: its SwitchOn ends in a
    // disconnect and tracing stays off.
    TQzDebugTraceChannel channel(temp.File("trace"), getuid() + 1); // as if we were another user
    TQzDebugViewerClient viewer(channel.ServerName());
    viewer.SwitchOn();
    EXPECT_TRUE(viewer.WaitForDisconnect(Wait));
    EXPECT_EQ(channel.ViewerCount(), 0);
    EXPECT_FALSE(channel.TracingOn());
}

TEST(DebugTraceChannelPeers, NoChannelNoTrace) {
    // With no channel the call just returns, and after the channel is destroyed its socket name
    // accepts no connection within 500 ms.
    DebugViewerTrace("nobody listens", "Query1"); // must simply do nothing
    TempFolder temp;
    auto channel = std::make_unique<TQzDebugTraceChannel>(temp.File("trace"));
    const QString name = channel->ServerName();
    channel.reset();
    DebugViewerTrace("after the channel is gone", "Query1");
    EXPECT_FALSE(TQzDebugViewerClient(name, 500).Connected());
}

} // namespace

namespace {
// A socket file at the path, as a process that died without closing it leaves one.
void LeaveSocket(const QString& Path) {
    // Binding creates the socket file, and closing without unlinking leaves it on disk with nobody
    // listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path);
    // The name must leave room in sun_path for the terminating zero, which the zeroed address
    // already holds.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

pid_t EndedProcess() {
    // Forks a child that exits at once and reaps it, giving the pid of a process that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}
} // namespace

// What runs ended by a signal left: their sockets go when the next channel opens in the folder; a running
// process's socket, and anything that is not such a socket, stay.
TEST(DebugTraceChannelFolder, SocketsOfEndedProcessesGoAndNothingElse) {
    TempFolder temp;
    // ended and plainFile carry pids of finished children, while running carries the pid of the
    // parent, which is alive. Only the socket of the ended process may go; the regular file with
    // the same naming pattern must stay.
    const QString ended = temp.File("brivan-trace-" + QString::number(EndedProcess()));
    const QString running = temp.File("brivan-trace-" + QString::number(::getppid()));
    LeaveSocket(ended);
    LeaveSocket(running);
    const QString plainFile = temp.Write("brivan-trace-" + QString::number(EndedProcess()), "mine");
    {
        // Opening the channel does the cleanup, so the checks run while it exists.
        TQzDebugTraceChannel channel(temp.File("brivan-trace-" + QString::number(::getpid())));
        EXPECT_FALSE(QFileInfo::exists(ended));
        EXPECT_TRUE(QFileInfo::exists(running));
        EXPECT_TRUE(QFileInfo::exists(plainFile));
    }
}
