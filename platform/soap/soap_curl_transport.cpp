#include "platform/soap/soap_curl_transport.h"

#include "platform/net/curl_easy.h"
#include "platform/soap/soap_error.h"
#include "platform/soap/soap_trace.h"

#include <QUrl>
#include <exception>

namespace {

struct TReceive {
    CURL* Handle;
    TSoapBody* Body;
    qint64 Limit;
    bool Sized = false;
    bool TooLarge = false;
    std::exception_ptr Failure = {}; // raised in the callback, which must not throw through libcurl
};

// The body goes into memory of the page store (see TSoapBody): sized once from the reply's
// Content-Length, and faulted in whole; a body of no known length (chunked, or decoded from a compressed
// one) grows as it comes, by moving pages.
size_t OnData(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* receive = static_cast<TReceive*>(AUser);
    const size_t n = ASize * ACount;
    try {
        if (!receive->Sized) {
            receive->Sized = true;
            curl_off_t length = -1;
            curl_easy_getinfo(receive->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > receive->Limit)
                receive->TooLarge = true;
            else if (length > 0)
                receive->Body->reserve_whole(size_t(length));
        }
        TSoapBody& body = *receive->Body;
        if (receive->TooLarge || qint64(body.size() + n) > receive->Limit) {
            receive->TooLarge = true;
            return 0; // aborts the transfer
        }
        body.append(AData, n);
        return n;
    } catch (...) {
        receive->Failure = std::current_exception();
        return 0;
    }
}

void CheckUrl(const QString& AUrl) {
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw ESOAPError(
            QStringLiteral("\"%1\" is not an http or https URL").arg(TSoapTrace::RedactUrl(AUrl)));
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

TSoapCurlTransport::TSoapCurlTransport() {
    TCurlEasy::GlobalInit();
}

TSoapCurlTransport::~TSoapCurlTransport() = default;

void TSoapCurlTransport::Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
                              TSoapHttpReply& AReply) {
    CheckUrl(ARequest.Url);
    const THttpSettings http = HttpSettings(ASettings);
    const std::string key = QStringLiteral("%1|%2|%3")
                                .arg(http.CAFile)
                                .arg(http.ConnectTimeoutSec)
                                .arg(http.LowSpeedTimeSec)
                                .toStdString();
    std::unique_lock lock(FLock, std::try_to_lock);
    if (!lock) {
        TCurlEasy curl(ARequest.Url, http);
        return Perform(curl, ARequest, ASettings, AReply);
    }
    if (!FCurl || FCurlFor != key) {
        FCurl.reset();
        FCurl = std::make_unique<TCurlEasy>(ARequest.Url, http);
        FCurlFor = key;
    }
    try {
        Perform(*FCurl, ARequest, ASettings, AReply);
    } catch (...) {
        FCurl.reset(); // a handle that failed is not used again
        throw;
    }
}

void TSoapCurlTransport::Perform(TCurlEasy& ACurl, const TSoapHttpRequest& ARequest,
                                 const TSoapSettings& ASettings, TSoapHttpReply& AReply) {
    CURL* h = ACurl.Handle();
    const std::string url = ARequest.Url.toStdString();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    ACurl.ClearHeaders();
    ACurl.AddHeader(QString::fromUtf8("Content-Type: " + ARequest.ContentType));
    if (ARequest.HasSoapAction)
        ACurl.AddHeader(QString::fromUtf8("SOAPAction: " + ARequest.SoapAction));
    ACurl.AddHeader(QStringLiteral("Expect:")); // no 100-continue round trip

    const std::string proxy = ASettings.Proxy.toStdString();
    AReply.Body.clear();
    TReceive receive{h, &AReply.Body, ASettings.MaxReplySize};
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()); // "" = none, not one from the environment either
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ASettings.TimeoutMs));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl decodes (gzip, deflate, ...)
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receive);

    const CURLcode code = ACurl.TryPerform();
    if (receive.Failure)
        std::rethrow_exception(receive.Failure);
    if (receive.TooLarge)
        throw ESOAPError(QStringLiteral("The reply from %1 is larger than %2 bytes")
                             .arg(TSoapTrace::RedactUrl(ARequest.Url))
                             .arg(ASettings.MaxReplySize));
    if (code != CURLE_OK)
        throw ESOAPError(QStringLiteral("The SOAP request to %1 failed: %2")
                             .arg(TSoapTrace::RedactUrl(ARequest.Url), ACurl.Message(code)));
    AReply.Status = ACurl.ResponseCode();
    const char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    AReply.ContentType = QString::fromUtf8(contentType ? contentType : "");
}
