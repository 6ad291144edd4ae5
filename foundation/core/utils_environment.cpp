#include "foundation/core/utils_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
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
