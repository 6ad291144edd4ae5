#include "platform/soap/soap_curl_transport.h"

#include "platform/soap/soap_error.h"

#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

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

struct TCurlDeleter {
    void operator()(CURL* ACurl) const { curl_easy_cleanup(ACurl); }
};
struct TListDeleter {
    void operator()(curl_slist* AList) const { curl_slist_free_all(AList); }
};

} // namespace

TSoapHttpReply TSoapCurlTransport::Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings) {
    const QUrl url(ARequest.Url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw ESOAPError(QStringLiteral("\"%1\" is not an http or https URL").arg(ARequest.Url));

    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw ESOAPError(QStringLiteral("The HTTP client could not be created"));
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    const std::string urlText = ARequest.Url.toStdString();
    const std::string caFile = ASettings.CAFile.toStdString();
    const std::string proxy = ASettings.Proxy.toStdString();

    std::unique_ptr<curl_slist, TListDeleter> headers;
    const auto addHeader = [&](const QByteArray& ALine) {
        headers.reset(curl_slist_append(headers.release(), ALine.constData()));
    };
    addHeader("Content-Type: " + ARequest.ContentType);
    if (ARequest.HasSoapAction)
        addHeader("SOAPAction: " + ARequest.SoapAction);
    addHeader("Expect:"); // no 100-continue round trip

    TSoapHttpReply reply;
    TReceive receive{&reply.Body, ASettings.MaxReplySize};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    if (!proxy.empty())
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    else
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // not taken from the environment either
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ASettings.ConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ASettings.TimeoutMs));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receive);

    const CURLcode code = curl_easy_perform(h);
    if (receive.TooLarge)
        throw ESOAPError(QStringLiteral("The reply from %1 is larger than %2 bytes")
                             .arg(ARequest.Url)
                             .arg(ASettings.MaxReplySize));
    if (code != CURLE_OK)
        throw ESOAPError(
            QStringLiteral("The SOAP request to %1 failed: %2")
                .arg(ARequest.Url, QString::fromUtf8(error[0] ? error : curl_easy_strerror(code))));
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status);
    const char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    reply.ContentType = QString::fromUtf8(contentType ? contentType : "");
    return reply;
}
