/*
 * Starts helper servers and makes a certificate for tests by running outside programs as
 * TChildProcess objects. A peer is a Python script from the source tree's tests/peers, told to
 * write its port into a file in the object's temporary folder. The constructor polls that file
 * until a port appears, and Url builds addresses from it. MakeTestCertificate runs openssl and
 * raises with its log when it fails.
 */
#include "peer_process.h"

#include "support/throw_unless.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace {

const char* const Python = "/usr/bin/python3";

TChildOptions SilentOutput() {
    TChildOptions options;
    // Peers' standard output is discarded; stderr is not merged into it here.
    options.StdoutFile = QStringLiteral("/dev/null");
    return options;
}

TChildOptions OutputTo(const QString& log) {
    TChildOptions options;
    options.StdoutFile = log;
    // Errors go into the same log, which the failure message quotes.
    options.MergeStderr = true;
    return options;
}

} // namespace

QString PeerScript(const QString& script) {
    // From the source tree, not __FILE__: a compiler cache may compile with relative paths.
    return QStringLiteral(QZ_SOURCE_DIR "/tests/peers/") + script;
}

PeerProcess::PeerProcess(const QStringList& arguments, int startTimeoutMs)
    : PeerProcess(QStringLiteral("peer_server.py"), arguments, startTimeoutMs) {}

PeerProcess::PeerProcess(const QString& script, const QStringList& arguments, int startTimeoutMs) {
    // The port file lives in FDir, so each peer has its own and it goes with the folder.
    const QString portFile = FDir.filePath(QStringLiteral("port"));
    FProcess = std::make_unique<TChildProcess>(
        QString::fromLatin1(Python),
        QStringList{PeerScript(script), QStringLiteral("--port-file"), portFile} + arguments, SilentOutput());
    QDeadlineTimer deadline(startTimeoutMs);
    // Polls every 20 ms until a port is read, the deadline passes or the peer exits; an empty file
    // reads as 0 and the poll goes on.
    while (FPort == 0 && !deadline.hasExpired() && FProcess->Running()) {
        QThread::msleep(20);
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            FPort = file.readAll().trimmed().toInt();
    }
    // A peer that exited, or stayed silent past startTimeoutMs, raises here.
    ThrowUnless(FPort > 0, QStringLiteral("peer printed no port: ") + arguments.join(QLatin1Char(' ')));
}

PeerProcess::~PeerProcess() = default;

QString PeerProcess::Url(const QString& path, const QString& scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(FPort).arg(path);
}

TestCertificate MakeTestCertificate(const QString& folder) {
    TestCertificate result{folder + QStringLiteral("/peer-cert.pem"),
                           folder + QStringLiteral("/peer-key.pem")};
    const QString log = folder + QStringLiteral("/openssl.log");
    TChildProcess openssl(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                           QStringLiteral("-keyout"), result.Key, QStringLiteral("-out"), result.Cert},
                          OutputTo(log));
    QFile output(log);
    // Waits up to a minute; a timeout or a nonzero exit raises with the log's text.
    ThrowUnless(openssl.Wait(60000) && openssl.ExitCode() == 0,
                QStringLiteral("openssl failed: ") + (output.open(QIODevice::ReadOnly)
                                                          ? QString::fromLocal8Bit(output.readAll())
                                                          : QString()));
    return result;
}
