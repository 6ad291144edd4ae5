#pragma once

// TUtils' view of the program's environment.

#include <QString>

namespace TUtils {

bool IsTestServer();
QString TestServerMarkerFile();
inline bool IsConsole() {
    return false;
}
inline bool IsDebug() {
    return true;
}
bool HasConsoleOutput();
// The application's title, the first part of the library's message captions. Kept here rather than as
// Qt's display name, which the platform would append to every window title.
QString ApplicationTitle();
void SetApplicationTitle(const QString& ATitle);
bool IsService();

} // namespace TUtils
