#include "platform/soap/soap_curl_transport.h"

#include "platform/net/curl_easy.h"
#include "platform/soap/soap_error.h"

#include <QUrl>

namespace {

struct TReceive {
    std::string* Body;
    qint64 Limit;
    bool TooLarge = false;
};

size_t OnData(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* receive = static_cast<TReceive*>(AUser);
    const size_t n = ASize * ACount;
    if (qint64(receive->Body->size() + n) > receive->Limit) {
        receive->TooLarge = true;
        return 0; // aborts the transfer
    }
    receive->Body->append(AData, n);
    return n;
}

void CheckUrl(const QString& AUrl) {
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw ESOAPError(QStringLiteral("\"%1\" is not an http or https URL").arg(AUrl));
}

long WholeSeconds(int AMilliseconds) {
    return (long(AMilliseconds) + 999) / 1000;
}

// The project's HTTP policy with the caller's CA file and time-outs. The low-speed guard lasts as long as
// the whole exchange may, so that it never cuts off a server that thinks longer than a minute.
THttpSettings HttpSettings(const TSoapSettings& ASettings) {
    THttpSettings http;
    http.CAFile = ASettings.CAFile;
    http.ConnectTimeoutSec = WholeSeconds(ASettings.ConnectTimeoutMs);
    http.LowSpeedTimeSec = WholeSeconds(ASettings.TimeoutMs);
    return http;
}

} // namespace

TSoapHttpReply TSoapCurlTransport::Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings) {
    CheckUrl(ARequest.Url);
    TCurlEasy curl(ARequest.Url, HttpSettings(ASettings));
    CURL* h = curl.Handle();
    curl.AddHeader(QString::fromUtf8("Content-Type: " + ARequest.ContentType));
    if (ARequest.HasSoapAction)
        curl.AddHeader(QString::fromUtf8("SOAPAction: " + ARequest.SoapAction));
    curl.AddHeader(QStringLiteral("Expect:")); // no 100-continue round trip

    const std::string proxy = ASettings.Proxy.toStdString();
    TSoapHttpReply reply;
    TReceive receive{&reply.Body, ASettings.MaxReplySize};
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()); // "" = none, not one from the environment either
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ASettings.TimeoutMs));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receive);

    const CURLcode code = curl.TryPerform();
    if (receive.TooLarge)
        throw ESOAPError(QStringLiteral("The reply from %1 is larger than %2 bytes")
                             .arg(ARequest.Url)
                             .arg(ASettings.MaxReplySize));
    if (code != CURLE_OK)
        throw ESOAPError(
            QStringLiteral("The SOAP request to %1 failed: %2").arg(ARequest.Url, curl.Message(code)));
    reply.Status = curl.ResponseCode();
    const char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    reply.ContentType = QString::fromUtf8(contentType ? contentType : "");
    return reply;
}
