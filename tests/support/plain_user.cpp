#include "support/plain_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool CanRunAsNobody() {
    return ::geteuid() == 0;
}

void OpenFoldersAbove(const QString& APath) {
    for (QString up = QFileInfo(APath).path(); up != QStringLiteral("/"); up = QFileInfo(up).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(up).constData(), &info) == 0 && !(info.st_mode & S_IXOTH))
            ::chmod(QFile::encodeName(up).constData(), info.st_mode | S_IXOTH);
    }
}

pid_t StartAsNobody(const std::function<bool()>& AWork) {
    if (!CanRunAsNobody())
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(NobodyId) == 0 && ::setuid(NobodyId) == 0;
        bool ok = false;
        try {
            ok = dropped && AWork();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

bool RunAsNobody(const std::function<bool()>& AWork) {
    const pid_t child = StartAsNobody(AWork);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TSharedTemp::TSharedTemp(const QString& APath) : FPath(APath), FOld(qgetenv("TMPDIR")) {
    QDir().mkpath(APath);
    ::chmod(QFile::encodeName(APath).constData(), 01777);
    OpenFoldersAbove(APath);
    qputenv("TMPDIR", QFile::encodeName(APath));
}

TSharedTemp::~TSharedTemp() {
    if (FOld.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", FOld);
}

QStringList TSharedTemp::Copies(uid_t AUser) const {
    return QDir(FPath + QStringLiteral("/qz-saves-%1").arg(AUser)).entryList(QDir::Files | QDir::Hidden);
}
