/*
 * TUtils' HTTP calls run over TCurlEasy with the process's current settings. HttpGet raises on a
 * transport failure and on any HTTP error status, while StrGetHttp turns an Exception into a shown
 * message and an empty string.
 */
#include "foundation/net/utils_http.h"

#include "platform/exception.h"
#include "platform/net/curl_easy.h"
#include "platform/safe_call.h"

#include <curl/curl.h>
#include <string>

THttpSettings TUtils::HttpSettings() {
    return THttpSettings::Current();
}

void TUtils::SetHttpSettings(const THttpSettings& ASettings) {
    THttpSettings::SetCurrent(ASettings);
}

QString TUtils::HttpFailureText(const QString& AUrl, const QString& AError) {
    return QStringLiteral("%1 adresinden bilgi alınamadı.\nHata: %2").arg(AUrl, AError);
}

QString TUtils::HttpGet(const QString& AUrl, const std::function<bool()>& ACancelled) {
    TCurlEasy curl(AUrl, HttpSettings());
    if (ACancelled)
        curl.SetCancel(ACancelled);
    std::string body;
    // Makes an HTTP error status fail the transfer, so that Perform raises instead of returning
    // the error page as the body.
    curl_easy_setopt(curl.Handle(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEFUNCTION, &TCurlEasy::AppendToString);
    curl_easy_setopt(curl.Handle(), CURLOPT_WRITEDATA, &body);
    curl.Perform();
    // The body is UTF-8 whatever charset the server names.
    return QString::fromUtf8(body);
}

QString TUtils::StrGetHttp(const QString& AUrl) {
    // Only Exception is caught; any other exception passes to the caller.
    try {
        return HttpGet(AUrl);
    } catch (const Exception& e) {
        // The transport's own text is English and technical: a sentence of ours says what failed.
        ShowApplicationError(HttpFailureText(AUrl, e.Message()));
        return {};
    }
}
