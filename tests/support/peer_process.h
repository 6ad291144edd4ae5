#pragma once

#include "platform/child_process.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// One stand-in server of tests/peers on 127.0.0.1, started with the given options and killed when the
// object goes. The peer writes its port to a file that is polled, so start-up never depends on pipe
// notifications of an event loop that earlier tests may have left busy.
class PeerProcess {
public:
    // A peer_server.py peer (the first argument is its mode).
    explicit PeerProcess(const QStringList& arguments, int startTimeoutMs = 15000);
    PeerProcess(const QString& script, const QStringList& arguments, int startTimeoutMs = 15000);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>/" + path (or https).
    QString Url(const QString& path = {}, const QString& scheme = QStringLiteral("http")) const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

// Path of a peer script under tests/peers.
QString PeerScript(const QString& script = QStringLiteral("peer_server.py"));

// A self-signed certificate for 127.0.0.1 made with the openssl command in the given folder.
struct TestCertificate {
    QString Cert;
    QString Key;
};
TestCertificate MakeTestCertificate(const QString& folder);
