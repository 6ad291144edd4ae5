/*
 * Resolves the executable's path once, caching it, and derives its folder with a trailing slash.
 */
#include "platform/exe_path.h"

#include <QFileInfo>

QString ApplicationExeName() {
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

QString ApplicationExeFolder() {
    return QFileInfo(ApplicationExeName()).absolutePath() + QLatin1Char('/');
}
