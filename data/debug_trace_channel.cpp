/*
 * Carries trace lines from the program to viewer processes over a local socket. DebugViewerTrace
 * masks a line, cuts it into chunks and hands them to the registered TQzDebugTraceChannel. The
 * channel writes each chunk as a length-prefixed UTF-16LE frame to every accepted viewer, but only
 * after a viewer's 4-byte message has switched tracing on. The channel registers itself in a
 * mutex-guarded global once it listens and unregisters in its destructor. TQzDebugViewerClient is
 * the other end: it posts the switch messages, rebuilds frames from a byte buffer, and pumps the
 * caller's event loop while it waits.
 */
#include "data/debug_trace_channel.h"

#include "data/sql_secrets.h"
#include "platform/exception.h"
#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ChunkSeparator = QStringLiteral("|*_*|");
const QString ChunkFirst = QStringLiteral("QZPARSESTR");
const QString ChunkMiddle = QStringLiteral("QZPARSECON");
const QString ChunkLast = QStringLiteral("QZPARSEEND");

// The process's channel; the lock keeps it alive while a line is handed to it.
std::mutex ChannelLock;
// Set by the constructor only after listen succeeded and cleared by the destructor, so
// DebugViewerTrace never reaches a channel that failed to start.
TQzDebugTraceChannel* Channel = nullptr;

// The user the process at the other end of a local socket runs as; -1 when it cannot be told.
uid_t PeerUid(qintptr Descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (Descriptor < 0 || getsockopt(int(Descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return uid_t(-1);
    return credentials.uid;
}

// A 4-byte big-endian byte count, twice the number of UTF-16 units, then each unit low byte first;
// "Ab" gives 00 00 00 04, 41 00, 62 00.
QByteArray Frame(const QString& Line) {
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(Line.size() * 2), frame.data());
    frame.reserve(4 + Line.size() * 2);
    for (const QChar c : Line) { // unit by unit, so that a surrogate cut between chunks survives
        frame += char(c.unicode() & 0xFF);
        frame += char(c.unicode() >> 8);
    }
    return frame;
}

const QString ServerPrefix = QStringLiteral("brivan-trace-");

// The sockets of ended processes in the folder (theirs when they died without closing the channel, by a
// signal say): only sockets of this user named for a process that no longer runs.
void RemoveEndedChannels(const QString& Folder) {
    const QDir dir(Folder);
    // A name counts only when its suffix parses as a positive pid within pid_t's range and kill
    // with signal 0 fails with ESRCH, so no such process exists; any other failure, such as EPERM
    // for another user's running process, keeps the socket.
    for (const QString& name : dir.entryList({ServerPrefix + u'*'}, QDir::System | QDir::Hidden)) {
        bool number = false;
        const qint64 pid = QStringView(name).mid(ServerPrefix.size()).toLongLong(&number);
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
            !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        // lstat so that a symbolic link is never followed; only a socket owned by the running user
        // is unlinked.
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}

void Pump(int TimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, TimeoutMs);
}

} // namespace

QStringList DebugTraceChunks(const QString& Line, int ChunkLength) {
    // Rounds up: with length 500, a 1200-unit line gives (1200 + 499) / 500 = 3 chunks of 500, 500
    // and 200 units; a 500-unit line gives one, an empty line none.
    const qsizetype count = (Line.size() + ChunkLength - 1) / ChunkLength;
    if (count <= 1)
        return Line.isEmpty() ? QStringList() : QStringList{Line};
    const QString id = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    QStringList chunks;
    for (qsizetype i = 1; i <= count; ++i) {
        const QString& kind = i == 1 ? ChunkFirst : i == count ? ChunkLast : ChunkMiddle;
        chunks << kind + ChunkSeparator + QString::number(i) + ChunkSeparator + id + ChunkSeparator +
                      Line.mid((i - 1) * ChunkLength, ChunkLength);
    }
    return chunks;
}

QStringList DebugTraceJoin(const QStringList& Lines) {
    QStringList texts;
    std::map<QString, std::map<int, QString>> pending;
    for (const QString& line : Lines) {
        const QStringList parts = line.split(ChunkSeparator);
        if (parts.size() < 4 ||
            !(parts[0] == ChunkFirst || parts[0] == ChunkMiddle || parts[0] == ChunkLast)) {
            texts << line;
            continue;
        }
        auto& pieces = pending[parts[2]];
        // A piece may contain the separator itself, so everything after the identifier is joined
        // back with it; the inner map orders pieces by number whatever order they arrive in.
        pieces[parts[1].toInt()] = parts.mid(3).join(ChunkSeparator);
        // Only the last-marked chunk completes a text; chunks whose last never arrives stay
        // pending and are not returned.
        if (parts[0] != ChunkLast)
            continue;
        QString text;
        for (const auto& [number, piece] : pieces)
            text += piece;
        texts << text;
        pending.erase(parts[2]);
    }
    return texts;
}

void DebugViewerTrace(const QString& Text, const QString& SenderName) {
    // The destructor takes this lock before unregistering, so the channel stays alive through the
    // hand-off; from another thread Send only queues the lines.
    std::lock_guard lock(ChannelLock);
    if (!Channel || !Channel->TracingOn())
        return;
    const QString line = SenderName.trimmed().isEmpty() ? Text : SenderName + u':' + Text;
    // Masking runs on the whole line before it is cut, so a value the mask looks for is never
    // split between two chunks.
    Channel->Send(DebugTraceChunks(MaskSqlSecrets(line)));
}

TQzDebugTraceChannel::TQzDebugTraceChannel(const QString& ServerName, uid_t AllowedUid)
    : FServer(new QLocalServer(this)), FAllowedUid(AllowedUid) {
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    RemoveEndedChannels(QFileInfo(ServerName).absolutePath());
    QLocalServer::removeServer(ServerName); // a socket file left by an ended process of the same name
    if (!FServer->listen(ServerName))
        throw Exception(QStringLiteral("Debug trace channel %1: %2").arg(ServerName, FServer->errorString()));
    connect(FServer, &QLocalServer::newConnection, this, &TQzDebugTraceChannel::Accept);
    std::lock_guard lock(ChannelLock);
    Channel = this;
}

TQzDebugTraceChannel::~TQzDebugTraceChannel() {
    {
        std::lock_guard lock(ChannelLock);
        if (Channel == this)
            Channel = nullptr;
    }
    for (QLocalSocket* viewer : FViewers)
        viewer->disconnect(this);
    FViewers.clear();
}

QString TQzDebugTraceChannel::DefaultServerName() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + ServerPrefix +
           QString::number(QCoreApplication::applicationPid());
}

QString TQzDebugTraceChannel::ServerName() const {
    return FServer->fullServerName();
}

void TQzDebugTraceChannel::Accept() {
    // Drains every pending connection per signal; a peer of another user, or whose uid cannot be
    // read, is aborted before it can receive any frame.
    while (QLocalSocket* viewer = FServer->nextPendingConnection()) {
        if (PeerUid(viewer->socketDescriptor()) != FAllowedUid) {
            viewer->abort();
            viewer->deleteLater();
            continue;
        }
        FViewers.push_back(viewer);
        connect(viewer, &QLocalSocket::readyRead, this, [this, viewer] { ReadMessages(viewer); });
        connect(viewer, &QLocalSocket::disconnected, this, [this, viewer] { Drop(viewer); });
    }
}

void TQzDebugTraceChannel::ReadMessages(QLocalSocket* Viewer) {
    // Takes only whole 4-byte messages; a shorter remainder waits in the socket for the next
    // readyRead, and numbers other than the two switches are ignored.
    while (Viewer->bytesAvailable() >= 4) {
        const QByteArray bytes = Viewer->read(4);
        const quint32 message = qFromBigEndian<quint32>(bytes.constData());
        if (message == DebugTraceOnMessage)
            FTracingOn = true;
        else if (message == DebugTraceOffMessage)
            FTracingOn = false;
    }
}

// Without viewers nobody switches tracing off, so the last one leaving does.
void TQzDebugTraceChannel::Drop(QLocalSocket* Viewer) {
    FViewers.erase(std::remove(FViewers.begin(), FViewers.end(), Viewer), FViewers.end());
    Viewer->deleteLater();
    if (FViewers.empty())
        FTracingOn = false;
}

void TQzDebugTraceChannel::Send(const QStringList& Lines) {
    if (Lines.isEmpty())
        return;
    if (QThread::currentThread() == thread())
        Write(Lines);
    else
        PostToGuiThread([this, Lines] { Write(Lines); }, this); // the channel lives on the GUI thread
}

void TQzDebugTraceChannel::Write(const QStringList& Lines) {
    // Checked again here because a queued write can arrive after tracing was switched off.
    if (!FTracingOn)
        return;
    for (QLocalSocket* viewer : FViewers) {
        for (const QString& line : Lines)
            viewer->write(Frame(line));
        viewer->flush();
    }
}

TQzDebugViewerClient::TQzDebugViewerClient(const QString& ServerName, int TimeoutMs) {
    FSocket.connectToServer(ServerName);
    FSocket.waitForConnected(TimeoutMs);
}

void TQzDebugViewerClient::Post(quint32 Message) {
    char bytes[4];
    qToBigEndian(Message, bytes);
    FSocket.write(bytes, 4);
    FSocket.flush();
}

void TQzDebugViewerClient::ReadFrames() {
    // Bytes accumulate across calls, so a frame split between reads is decoded once its count and
    // all its bytes are buffered; a count of 4 needs 8 bytes.
    FBuffer += FSocket.readAll();
    while (FBuffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(FBuffer.constData());
        if (FBuffer.size() < qsizetype(4 + length))
            break;
        QString line(length / 2, Qt::Uninitialized);
        for (quint32 i = 0; i < length / 2; ++i)
            line[i] = QChar(char16_t(quint8(FBuffer[4 + 2 * i]) | quint8(FBuffer[5 + 2 * i]) << 8));
        FLines << line;
        FBuffer.remove(0, 4 + length);
    }
}

QStringList TQzDebugViewerClient::WaitForLines(int Count, int TimeoutMs) {
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        ReadFrames();
        // Stops at Count lines, at the deadline or when the socket closed, and returns every line
        // received so far, which may be more or fewer than Count.
        if (FLines.size() >= Count || deadline.hasExpired() || !Connected())
            break;
        Pump(5);
        FSocket.waitForReadyRead(5);
    }
    return FLines;
}

bool TQzDebugViewerClient::WaitForDisconnect(int TimeoutMs) {
    const QDeadlineTimer deadline(TimeoutMs);
    while (Connected() && !deadline.hasExpired()) {
        Pump(5);
        FSocket.waitForReadyRead(5);
    }
    return !Connected();
}
