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
