#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

class QLocalServer;

// The debug-trace channel: a separate viewer watches what the program does with its datasets and forms.
// The program listens on a local socket that only its own user can reach; a viewer connects, switches
// tracing on with the message 7573 (off with 7574), and receives the trace lines. Nothing is sent while
// tracing is off. On the socket the viewer sends each message as a 4-byte big-endian number, and every
// line comes as a 4-byte big-endian byte count followed by the line in UTF-16LE.

constexpr quint32 DebugTraceOnMessage = 7573;
constexpr quint32 DebugTraceOffMessage = 7574;
constexpr int DebugTraceChunkLength = 500;

// The lines a trace text goes out as: the text itself when it fits in one chunk (nothing for an empty
// text); otherwise one line per chunk made as "KIND|*_*|i|*_*|ID|*_*|piece", KIND being "QZPARSESTR" for
// the first chunk, "QZPARSEEND" for the last and "QZPARSECON" between, i counting from 1 and ID the 32
// hexadecimal digits of a new GUID shared by the chunks.
QStringList DebugTraceChunks(const QString& Line, int ChunkLength = DebugTraceChunkLength);

// The whole texts of received lines: chunks that share an identifier joined in the order of their numbers.
QStringList DebugTraceJoin(const QStringList& Lines);

// Sends "SenderName:Text" (Text alone when SenderName is blank) to the viewers while tracing is on, with
// SQL passwords masked. Any thread may call it.
void DebugViewerTrace(const QString& Text, const QString& SenderName = {});

// The program's end of the channel. While it exists it is the process's channel that DebugViewerTrace
// sends through; it lives on a thread with an event loop (the GUI thread).
class TQzDebugTraceChannel : public QObject {
public:
    // Listens on ServerName (a socket path) and accepts only peers whose process runs as AllowedUid.
    // Raises Exception when it cannot listen. The sockets that ended processes of this user left in the
    // same folder ("brivan-trace-<pid>" of a process no longer running) are removed first.
    explicit TQzDebugTraceChannel(const QString& ServerName = DefaultServerName(),
                                  uid_t AllowedUid = getuid());
    ~TQzDebugTraceChannel() override;

    // "brivan-trace-<pid>" in the user's runtime folder (XDG_RUNTIME_DIR, owner-only).
    static QString DefaultServerName();

    QString ServerName() const;
    bool TracingOn() const { return FTracingOn; }
    int ViewerCount() const { return int(FViewers.size()); }

    // Sends the lines to every viewer while tracing is on; from another thread they are queued to the
    // channel's thread.
    void Send(const QStringList& Lines);

private:
    void Accept();
    void ReadMessages(QLocalSocket* Viewer);
    void Drop(QLocalSocket* Viewer);
    void Write(const QStringList& Lines);

    QLocalServer* FServer;
    uid_t FAllowedUid;
    std::atomic<bool> FTracingOn{false};
    std::vector<QLocalSocket*> FViewers;
};

// The viewer's end, for viewer tools and tests: waits pump the caller's event loop, so a channel on the
// same thread keeps working.
class TQzDebugViewerClient {
public:
    // Connects to the channel's socket; Connected() tells whether it worked.
    explicit TQzDebugViewerClient(const QString& ServerName, int TimeoutMs = 5000);

    bool Connected() const { return FSocket.state() == QLocalSocket::ConnectedState; }
    void SwitchOn() { Post(DebugTraceOnMessage); }
    void SwitchOff() { Post(DebugTraceOffMessage); }
    void Post(quint32 Message);

    // The lines received so far, waiting up to TimeoutMs until there are at least Count.
    QStringList WaitForLines(int Count, int TimeoutMs);
    // Whether the channel closed the connection, waiting up to TimeoutMs.
    bool WaitForDisconnect(int TimeoutMs);

private:
    void ReadFrames();

    QLocalSocket FSocket;
    QByteArray FBuffer;
    QStringList FLines;
};
