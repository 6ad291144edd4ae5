#include "peer_process.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

const char* const Python = "/usr/bin/python3";

void Check(bool ok, const QString& what) {
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

} // namespace

QString PeerScript() {
    // Found next to this source, so the benchmark can use the helper too.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../peers/peer_server.py");
}

PeerProcess::PeerProcess(const QStringList& arguments, int startTimeoutMs) : FProcess(new QProcess) {
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess->start(QString::fromLatin1(Python), QStringList{PeerScript()} + arguments);
    Check(FProcess->waitForStarted(startTimeoutMs), QStringLiteral("peer did not start"));
    while (!FProcess->canReadLine()) {
        Check(FProcess->waitForReadyRead(startTimeoutMs),
              QStringLiteral("peer printed no port: ") + arguments.join(QLatin1Char(' ')));
    }
    bool ok = false;
    FPort = QString::fromUtf8(FProcess->readLine()).trimmed().toInt(&ok);
    Check(ok && FPort > 0, QStringLiteral("peer printed no port"));
}

PeerProcess::~PeerProcess() {
    FProcess->kill();
    FProcess->waitForFinished(5000);
}

QString PeerProcess::Url(const QString& path, const QString& scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(FPort).arg(path);
}

TestCertificate MakeTestCertificate(const QString& folder) {
    TestCertificate result{folder + QStringLiteral("/peer-cert.pem"),
                           folder + QStringLiteral("/peer-key.pem")};
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), result.Key, QStringLiteral("-out"), result.Cert});
    Check(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
          QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll()));
    return result;
}
