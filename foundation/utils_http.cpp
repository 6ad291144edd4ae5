#include "foundation/utils.h"
#include "platform/exception.h"
#include "platform/safe_call.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

THttpSettings& Settings() {
    static THttpSettings settings;
    return settings;
}

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void CheckCurl(CURLcode code, const char* detail) {
    if (code != CURLE_OK)
        throw Exception(QString::fromUtf8(*detail ? detail : curl_easy_strerror(code)));
}

} // namespace

THttpSettings TUtils::HttpSettings() {
    std::lock_guard lock(SettingsLock());
    return Settings();
}

void TUtils::SetHttpSettings(const THttpSettings& ASettings) {
    std::lock_guard lock(SettingsLock());
    Settings() = ASettings;
}

QString TUtils::HttpGet(const QString& AUrl) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const THttpSettings settings = HttpSettings();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw Exception(QStringLiteral("The HTTP client could not be created"));
    CURL* c = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    std::string body;
    const std::string url = AUrl.toStdString();
    const std::string caFile =
        (settings.CAFile.isEmpty() ? qEnvironmentVariable("QZ_CA_FILE") : settings.CAFile).toStdString();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.ConnectTimeoutSec);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.LowSpeedTimeSec);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    CheckCurl(curl_easy_perform(c), error);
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
