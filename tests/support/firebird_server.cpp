#include "support/firebird_server.h"

#include "support/throw_unless.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const ServerProgram = "/usr/sbin/firebird";
const char* const IsqlProgram = "/usr/bin/isql-fb";
const char* const DeathSignalProgram = "/usr/bin/setpriv"; // util-linux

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
    ThrowUnless(!from.isEmpty(), QStringLiteral("the Firebird server's intl folder is missing"));
    QDir(folder).mkpath(QStringLiteral("intl"));
    for (const char* name : {"fbintl.conf", "libfbintl.so"}) {
        const QString target = folder + QStringLiteral("/intl/") + QLatin1String(name);
        ThrowUnless(QFileInfo::exists(target) ||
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

// Whether the socket listening on 127.0.0.1:port is one of the process's own: another test's server that
// was given the same free port answers it too, and knows no password of ours.
bool ListensOn(pid_t pid, int port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> cells = line.simplified().split(' ');
        if (cells.size() > 9 && cells[1] == local && cells[3] == "0A")
            inode = cells[9];
    }
    if (inode.isEmpty())
        return false;
    const QByteArray target = "socket:[" + inode + "]";
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char link[64];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), link, sizeof link);
        if (n > 0 && QByteArray(link, static_cast<int>(n)) == target)
            return true;
    }
    return false;
}

// The script goes in by a file and the output comes back in one: isql reads no pipe of ours.
QString RunIsql(const QString& folder, const QStringList& arguments, const QString& script,
                const QStringList& environment) {
    QTemporaryFile input(folder + QStringLiteral("/isql-XXXXXX.sql"));
    ThrowUnless(input.open() && input.write(script.toUtf8()) >= 0 && input.flush(),
                QStringLiteral("cannot write the isql-fb script"));
    const QString outputPath = input.fileName() + QStringLiteral(".out");
    TChildOptions options;
    options.StdoutFile = outputPath;
    options.MergeStderr = true;
    options.Environment = environment;
    TChildProcess isql(QString::fromLatin1(IsqlProgram),
                       arguments + QStringList{QStringLiteral("-i"), input.fileName()}, options);
    const bool finished = isql.Wait(60000);
    QFile output(outputPath);
    const QString text = output.open(QIODevice::ReadOnly) ? QString::fromUtf8(output.readAll()) : QString();
    output.remove();
    ThrowUnless(finished && isql.ExitCode() == 0 && !text.contains(QLatin1String("Statement failed")),
                QStringLiteral("isql-fb failed: ") + text);
    return text;
}

} // namespace

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ThrowUnless(fd >= 0, QStringLiteral("socket() failed"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    ::close(fd);
    ThrowUnless(ok, QStringLiteral("no free port"));
    return ntohs(addr.sin_port);
}

bool FirebirdServer::Installed() {
    return QFileInfo(QString::fromLatin1(ServerProgram)).isExecutable() &&
           QFileInfo(QString::fromLatin1(IsqlProgram)).isExecutable();
}

FirebirdServer::FirebirdServer(const QString& serverMode) : FFolder(FDir.path()) {
    ThrowUnless(FDir.isValid(), QStringLiteral("cannot make the server folder"));
    ThrowUnless(Installed(), QStringLiteral("firebird3.0-server and firebird3.0-utils are not installed"));
    FPassword = QUuid::createUuid().toString(QUuid::Id128).left(16);
    QDir(FFolder).mkpath(QStringLiteral("lock"));
    QDir(FFolder).mkpath(QStringLiteral("tmp"));
    CopyIntl(FFolder);

    const QStringList env{QStringLiteral("FIREBIRD=") + FFolder,
                          QStringLiteral("FIREBIRD_LOCK=") + FFolder + QStringLiteral("/lock"),
                          QStringLiteral("FIREBIRD_TMP=") + FFolder + QStringLiteral("/tmp")};

    // Another test may take the port between asking and listening: try a few.
    for (int attempt = 0; attempt < 5 && !FServer; ++attempt) {
        FPort = FreeLocalPort();
        QFile conf(FFolder + QStringLiteral("/firebird.conf"));
        ThrowUnless(conf.open(QIODevice::WriteOnly | QIODevice::Truncate),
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
            RunIsql(FFolder, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                    QStringLiteral(
                        "create database '%1/security3.fdb';\ncreate user SYSDBA password '%2';\ncommit;\n")
                        .arg(FFolder, FPassword),
                    env);

        // Started without a fork of this process (a fork hides its later locks from ThreadSanitizer),
        // killed by the system when the test process ends first.
        TChildOptions options;
        options.StdoutFile = FFolder + QStringLiteral("/server.log");
        options.MergeStderr = true;
        options.Environment = env;
        auto server =
            std::make_unique<TChildProcess>(QString::fromLatin1(DeathSignalProgram),
                                            QStringList{QStringLiteral("--pdeathsig"), QStringLiteral("KILL"),
                                                        QString::fromLatin1(ServerProgram)},
                                            options);
        QDeadlineTimer deadline(30000);
        const auto ours = [&] { return PortAnswers(FPort) && ListensOn(server->Pid(), FPort); };
        while (!ours() && !deadline.hasExpired() && server->Running())
            QThread::msleep(20);
        if (server->Running() && ours())
            FServer = std::move(server);
    }
    ThrowUnless(FServer != nullptr, QStringLiteral("the Firebird server did not listen"));
}

FirebirdServer::~FirebirdServer() = default; // the server is killed with its process object

QString FirebirdServer::RemoteName(const QString& fileName) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(DatabasePath(fileName));
}

QString FirebirdServer::Isql(const QString& database, const QString& script) const {
    // The password goes through the environment, not the command line that every process can read.
    return RunIsql(FFolder, {QStringLiteral("-q"), RemoteName(database)}, script,
                   {QStringLiteral("ISC_USER=") + User(), QStringLiteral("ISC_PASSWORD=") + FPassword});
}
