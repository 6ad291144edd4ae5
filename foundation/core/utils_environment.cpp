/*
 * Answers questions about the running process: a marker file beside the executable, whether stdout
 * is open, and SSH or xrdp environment variables. It also keeps the application title and a
 * version callback as process-wide values behind one mutex.
 */
#include "foundation/core/utils_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <fcntl.h>
#include <unistd.h>

QString TUtils::TestServerMarkerFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/TestServer.flag");
}

bool TUtils::IsTestServer() {
    return QFileInfo::exists(TestServerMarkerFile());
}

bool TUtils::HasConsoleOutput() {
    // F_GETFD returns -1 when descriptor 1 is not open.
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

bool TUtils::IsService() {
    return IsConsole() && !HasConsoleOutput();
}

namespace {
QMutex titleLock;
QString& TitleSlot() {
    static QString title;
    return title;
}
} // namespace

QString TUtils::ApplicationTitle() {
    QMutexLocker lock(&titleLock);
    return TitleSlot();
}

void TUtils::SetApplicationTitle(const QString& ATitle) {
    QMutexLocker lock(&titleLock);
    TitleSlot() = ATitle;
}

namespace {
std::function<uint8_t()>& VersionSource() {
    static std::function<uint8_t()> source;
    return source;
}
} // namespace

uint8_t TUtils::BrivanVersion() {
    QMutexLocker lock(&titleLock);
    // The callback is copied under the lock and called after unlocking, so it may itself call
    // ApplicationTitle or the setters without deadlocking on the non-recursive mutex.
    const std::function<uint8_t()> source = VersionSource();
    lock.unlock();
    return source ? source() : 0;
}

void TUtils::SetBrivanVersionSource(std::function<uint8_t()> ASource) {
    QMutexLocker lock(&titleLock);
    VersionSource() = std::move(ASource);
}

bool TUtils::IsRemoteSession() {
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}
