#pragma once

// nginx on 127.0.0.1 as the static server of a benchmark (or a test): serves one folder from a
// throw-away prefix with its own configuration and a free port, in the foreground, stopped with the
// object; plain HTTP, or HTTPS with HTTP/1.1 only or with HTTP/2 offered too. Started with posix_spawn
// (TChildProcess), not QProcess's clone, which hides the locks a thread sanitizer build takes later.

#include "platform/child_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace QzBench {

class TNginx {
public:
    enum class TListen { Http, Https, Http2 };
    // Certificate and key files (PEM) of the HTTPS kinds.
    struct TTls {
        QString Cert;
        QString Key;
    };

    // AServerLines: more directives for the server block.
    TNginx(const QString& AFolder, const QString& ARoot, const QString& AServerLines = {},
           TListen AListen = TListen::Http, const TTls& ATls = {})
        : FListen(AListen) {
        const QString tls =
            QStringLiteral("ssl_certificate %1; ssl_certificate_key %2; ").arg(ATls.Cert, ATls.Key);
        const QString lines = AListen == TListen::Http ? AServerLines : tls + AServerLines;
        const QString nginx =
            QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"});
        if (nginx.isEmpty())
            throw std::runtime_error("nginx is not installed (Debian: nginx-light)");
        QDir().mkpath(AFolder + "/temp");
        // Another program may take the free port before nginx binds it: try again with a new one.
        for (int tries = 0; tries < 5; ++tries) {
            FPort = FreePort();
            WriteConfig(AFolder, ARoot, lines);
            TChildOptions options;
            options.StdoutFile = AFolder + "/output.log";
            options.MergeStderr = true;
            FProcess = std::make_unique<TChildProcess>(
                nginx,
                QStringList{"-p", AFolder, "-c", AFolder + "/nginx.conf", "-e", AFolder + "/error.log"},
                options);
            if (WaitListening())
                return;
            Stop();
        }
        throw std::runtime_error("nginx did not start; see its error.log");
    }
    ~TNginx() { Stop(); }
    TNginx(const TNginx&) = delete;
    TNginx& operator=(const TNginx&) = delete;

    QString Url(const QString& AName) const {
        return QStringLiteral("%1://127.0.0.1:%2/%3")
            .arg(QLatin1String(FListen == TListen::Http ? "http" : "https"))
            .arg(FPort)
            .arg(AName);
    }

    int Port() const { return FPort; }

    // The worker processes that run now.
    std::set<pid_t> Workers() const {
        std::set<pid_t> workers;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks, the fields after its ")" do not.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toInt() == FProcess->Pid())
                workers.insert(pid);
        }
        return workers;
    }

    // What a certificate renewal does: the configuration read again, new workers started, the old ones
    // told to finish (an idle HTTP/1.x connection is closed, an HTTP/2 one gets a GOAWAY and is closed
    // once the client lets go of it or a while later). Returns once a new worker runs.
    void Reload() {
        const std::set<pid_t> old = Workers();
        ::kill(FProcess->Pid(), SIGHUP);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (const pid_t pid : Workers())
                if (!old.count(pid))
                    return;
            if (timer.elapsed() > 30000 || !FProcess->Running())
                throw std::runtime_error("nginx did not reload; see its error.log");
            QThread::msleep(5);
        }
    }

private:
    static sockaddr_in Loopback(int APort) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(APort));
        return address;
    }

    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            throw std::runtime_error("no free port");
        return ntohs(address.sin_port);
    }

    static bool Accepts(int APort) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(APort);
        const bool ok =
            fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    void WriteConfig(const QString& AFolder, const QString& ARoot, const QString& AServerLines) const {
        QFile file(AFolder + "/nginx.conf");
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write nginx.conf");
        const QString temp = AFolder + "/temp";
        file.write(QStringLiteral("daemon off;\n"
                                  "worker_processes 1;\n"
                                  "pid %1/nginx.pid;\n"
                                  "error_log %1/error.log;\n"
                                  "events { worker_connections 64; }\n"
                                  "http {\n"
                                  "  access_log off;\n"
                                  "  client_body_temp_path %2/body;\n"
                                  "  proxy_temp_path %2/proxy;\n"
                                  "  fastcgi_temp_path %2/fastcgi;\n"
                                  "  uwsgi_temp_path %2/uwsgi;\n"
                                  "  scgi_temp_path %2/scgi;\n"
                                  "  sendfile on;\n"
                                  "  tcp_nopush on;\n"
                                  "  server { listen 127.0.0.1:%3%6; root %4; %5 }\n"
                                  "}\n")
                       .arg(AFolder, temp)
                       .arg(FPort)
                       .arg(ARoot, AServerLines,
                            QLatin1String(FListen == TListen::Http    ? ""
                                          : FListen == TListen::Https ? " ssl"
                                                                      : " ssl http2"))
                       .toUtf8());
    }

    bool WaitListening() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && FProcess->Running()) {
            if (Accepts(FPort))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Its workers end with it on a TERM (a KILL would leave them serving).
    void Stop() {
        if (!FProcess || !FProcess->Running())
            return;
        ::kill(FProcess->Pid(), SIGTERM);
        if (!FProcess->Wait(5000))
            FProcess->Kill();
        FProcess.reset();
    }

    TListen FListen;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace QzBench
