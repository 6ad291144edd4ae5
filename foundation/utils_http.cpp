/*
 * Keeps the process-wide HTTP settings behind a mutex and fetches a URL's body over libcurl.
 * HttpGet builds a TCurlEasy from the URL and a copy of the settings, gathers the body through a
 * write callback into a std::string and decodes it as UTF-8. StrGetHttp wraps HttpGet and shows an
 * Exception's message to the user instead of passing it on.
 */
#include "foundation/curl_easy.h"
#include "foundation/utils.h"
#include "platform/exception.h"
#include "platform/safe_call.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Function-local statics are built on first use, so the lock and the settings exist before any
// caller touches them.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

THttpSettings& Settings() {
    static THttpSettings settings;
    return settings;
}

// libcurl write callback: it reports the whole chunk as taken, since returning fewer bytes than
// size * count makes libcurl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

// The caller gets a copy, so the lock is not held while a request runs.
THttpSettings TUtils::HttpSettings() {
    std::lock_guard lock(SettingsLock());
    return Settings();
}

void TUtils::SetHttpSettings(const THttpSettings& ASettings) {
    std::lock_guard lock(SettingsLock());
    Settings() = ASettings;
}

QString TUtils::HttpGet(const QString& AUrl) {
    TCurlEasy curl(AUrl, HttpSettings());
    std::string body;
    // With FAILONERROR, libcurl treats an HTTP status of 400 or more as a failed transfer.
    curl_easy_setopt(curl.Handle(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEDATA, &body);
    curl.Perform();
    // The body is UTF-8 whatever charset the server names.
    return QString::fromUtf8(body);
}

QString TUtils::StrGetHttp(const QString& AUrl) {
    try {
        return HttpGet(AUrl);
    } catch (const Exception& e) {
        ShowApplicationError(e.Message());
        return {};
    }
}
