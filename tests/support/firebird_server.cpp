#include "support/firebird_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const ServerProgram = "/usr/sbin/firebird";
const char* const IsqlProgram = "/usr/bin/isql-fb";

void Check(bool ok, const QString& what) {
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

// The server's character-set module, from where Debian puts it.
QString ServerIntlFolder() {
    for (const QString& lib : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*")}, QDir::Dirs)) {
        const QString intl = QStringLiteral("/usr/lib/%1/firebird/3.0/intl").arg(lib);
        if (QFileInfo::exists(intl + QStringLiteral("/fbintl.conf")))
            return intl;
    }
    return {};
}

// The server looks for its character sets other than the Unicode ones under its root, which is the test
// folder: copies of the module and its configuration go there (copies, so that nothing of the test folder
// leads back into the installation when it is removed).
void CopyIntl(const QString& folder) {
    const QString from = ServerIntlFolder();
    Check(!from.isEmpty(), QStringLiteral("the Firebird server's intl folder is missing"));
    QDir(folder).mkpath(QStringLiteral("intl"));
    for (const char* name : {"fbintl.conf", "libfbintl.so"}) {
        const QString target = folder + QStringLiteral("/intl/") + QLatin1String(name);
        Check(QFileInfo::exists(target) ||
                  QFile::copy(from + QLatin1Char('/') + QLatin1String(name), target),
              QStringLiteral("cannot copy %1 into the server folder").arg(QLatin1String(name)));
    }
}

bool PortAnswers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

QString RunIsql(const QStringList& arguments, const QString& script, const QProcessEnvironment& env) {
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QString::fromLatin1(IsqlProgram), arguments);
    Check(isql.waitForStarted(10000), QStringLiteral("isql-fb did not start"));
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    const bool finished = isql.waitForFinished(60000);
    const QString output = QString::fromUtf8(isql.readAll());
    Check(finished && isql.exitCode() == 0 && !output.contains(QLatin1String("Statement failed")),
          QStringLiteral("isql-fb failed: ") + output);
    return output;
}

} // namespace

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    Check(fd >= 0, QStringLiteral("socket() failed"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    ::close(fd);
    Check(ok, QStringLiteral("no free port"));
    return ntohs(addr.sin_port);
}

bool FirebirdServer::Installed() {
    return QFileInfo(QString::fromLatin1(ServerProgram)).isExecutable() &&
           QFileInfo(QString::fromLatin1(IsqlProgram)).isExecutable();
}

FirebirdServer::FirebirdServer(const QString& serverMode) : FFolder(FDir.path()) {
    Check(FDir.isValid(), QStringLiteral("cannot make the server folder"));
    Check(Installed(), QStringLiteral("firebird3.0-server and firebird3.0-utils are not installed"));
    FPassword = QUuid::createUuid().toString(QUuid::Id128).left(16);
    QDir(FFolder).mkpath(QStringLiteral("lock"));
    QDir(FFolder).mkpath(QStringLiteral("tmp"));
    CopyIntl(FFolder);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), FFolder);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), FFolder + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), FFolder + QStringLiteral("/tmp"));

    // Another test may take the port between asking and listening: try a few.
    for (int attempt = 0; attempt < 5 && !FServer; ++attempt) {
        FPort = FreeLocalPort();
        QFile conf(FFolder + QStringLiteral("/firebird.conf"));
        Check(conf.open(QIODevice::WriteOnly | QIODevice::Truncate),
              QStringLiteral("cannot write firebird.conf"));
        conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                  "SecurityDatabase = %2/security3.fdb\nIpcName = qztest_%1\n"
                                  "UdfAccess = None\nWireCrypt = Enabled\n")
                       .arg(FPort)
                       .arg(FFolder)
                       .toUtf8());
        if (!serverMode.isEmpty())
            conf.write(QStringLiteral("ServerMode = %1\n").arg(serverMode).toUtf8());
        conf.close();
        if (!QFileInfo::exists(FFolder + QStringLiteral("/security3.fdb")))
            RunIsql({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                    QStringLiteral(
                        "create database '%1/security3.fdb';\ncreate user SYSDBA password '%2';\ncommit;\n")
                        .arg(FFolder, FPassword),
                    env);

        auto server = std::make_unique<QProcess>();
        server->setProcessEnvironment(env);
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setStandardOutputFile(FFolder + QStringLiteral("/server.log"));
        server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        server->start(QString::fromLatin1(ServerProgram), {});
        Check(server->waitForStarted(10000), QStringLiteral("the Firebird server did not start"));
        QDeadlineTimer deadline(30000);
        while (!PortAnswers(FPort) && !deadline.hasExpired() && server->state() == QProcess::Running)
            QThread::msleep(20);
        if (server->state() == QProcess::Running && PortAnswers(FPort))
            FServer = std::move(server);
        else {
            server->kill();
            server->waitForFinished(5000);
        }
    }
    Check(FServer != nullptr, QStringLiteral("the Firebird server did not listen"));
}

FirebirdServer::~FirebirdServer() {
    if (!FServer)
        return;
    FServer->terminate();
    if (!FServer->waitForFinished(10000)) {
        FServer->kill();
        FServer->waitForFinished(5000);
    }
}

QString FirebirdServer::RemoteName(const QString& fileName) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(DatabasePath(fileName));
}

QString FirebirdServer::Isql(const QString& database, const QString& script) const {
    // The password goes through the environment, not the command line that every process can read.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), User());
    env.insert(QStringLiteral("ISC_PASSWORD"), FPassword);
    return RunIsql({QStringLiteral("-q"), RemoteName(database)}, script, env);
}
