#include "support/plain_user.h"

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

bool RunAsNobody(const std::function<bool()>& AWork) {
    if (!CanRunAsNobody())
        return false;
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
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
