#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// A stand-in server from tests/peers, started on a free loopback port and stopped with the test.
// The peer writes its port to a file, which is polled, so start-up does not hang on pipe notifications.
class TPythonPeer {
public:
    TPythonPeer(const QString& script, const QStringList& args) {
        const QString portFile = FDir.filePath(QStringLiteral("port"));
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QZ_SOURCE_DIR "/tests/peers/") + script,
                                   QStringLiteral("--port-file"), portFile} +
                           args);
        for (int i = 0; i < 400 && FPort == 0 && FProcess.state() != QProcess::NotRunning; ++i) {
            QThread::msleep(25);
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly))
                FPort = file.readAll().trimmed().toInt();
        }
    }
    ~TPythonPeer() {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TPythonPeer(const TPythonPeer&) = delete;
    TPythonPeer& operator=(const TPythonPeer&) = delete;

    int Port() const { return FPort; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};
