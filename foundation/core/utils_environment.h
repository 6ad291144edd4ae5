#pragma once

// TUtils' view of the program's environment.

#include <QString>

#include <cstdint>
#include <functional>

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
// The suite's major version as the process's constants object holds it (0 until one is registered).
uint8_t BrivanVersion();
void SetBrivanVersionSource(std::function<uint8_t()> ASource);
// Whether the program runs in a remote session: over SSH or a remote desktop (xrdp).
bool IsRemoteSession();
bool IsService();

} // namespace TUtils
