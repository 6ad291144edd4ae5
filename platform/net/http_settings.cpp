/*
 * Keeps one process-wide THttpSettings behind a mutex; Current returns a copy taken under that
 * mutex, so a reader never sees a half-done SetCurrent.
 */
#include "platform/net/http_settings.h"

#include <mutex>

namespace {

std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

THttpSettings& Settings() {
    static THttpSettings settings;
    return settings;
}

} // namespace

THttpSettings THttpSettings::Current() {
    std::lock_guard lock(SettingsLock());
    return Settings();
}

void THttpSettings::SetCurrent(const THttpSettings& ASettings) {
    std::lock_guard lock(SettingsLock());
    Settings() = ASettings;
}
