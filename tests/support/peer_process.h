#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// One stand-in server of tests/peers/peer_server.py on 127.0.0.1: started with the given mode and
// options, its port read from the first line it prints, killed when the object goes.
class PeerProcess {
public:
    explicit PeerProcess(const QStringList& arguments, int startTimeoutMs = 15000);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>/" + path (or https).
    QString Url(const QString& path = {}, const QString& scheme = QStringLiteral("http")) const;

private:
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
};

QString PeerScript();

// A self-signed certificate for 127.0.0.1 made with the openssl command in the given folder.
struct TestCertificate {
    QString Cert;
    QString Key;
};
TestCertificate MakeTestCertificate(const QString& folder);
