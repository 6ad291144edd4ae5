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
bool IsService();

} // namespace TUtils
