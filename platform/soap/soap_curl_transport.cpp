#include "platform/soap/soap_curl_transport.h"

#include "platform/net/curl_easy.h"
#include "platform/page_store.h"
#include "platform/soap/soap_error.h"
#include "platform/soap/soap_trace.h"

#include <QUrl>

namespace {

struct TReceive {
    CURL* Handle;
    std::string* Body;
    qint64 Limit;
    bool Sized = false;
    bool TooLarge = false;
};

// Room for the whole body. A large body is reserved to just under a whole number of huge pages: the C
// library then maps it on its own with a length that the kernel aligns to huge pages, and all of it comes
// in with a few faults. Of an unaligned mapping only the huge pages wholly inside it could: 0.4 to 1.9 MB
// of the benchmark's 5.8 MB reply came in 4 KB at a time, most of a fresh call's page faults.
// With large pages off (see TPageStore) the body is reserved as it is.
void Reserve(std::string& ABody, size_t ASize) {
    if (ABody.capacity() >= ASize)
        return;
    if (ASize < (size_t(1) << 20) || !TPageStore::LargePages()) {
        ABody.reserve(ASize);
        return;
    }
    constexpr size_t Large = TPageStore::LargePageSize;
    constexpr size_t Slack = 2048; // the C library's chunk header and its rounding to whole pages
    ABody.reserve((ASize + Slack + Large - 1) / Large * Large - Slack);
    // The C library has written its header into the first page already: without a collapse the large
    // page around it would come in 4 KB at a time.
    const uintptr_t start = reinterpret_cast<uintptr_t>(ABody.data()) & ~uintptr_t(4095);
    if (start % Large == 0)
        TPageStore::Collapse(reinterpret_cast<void*>(start));
    TPageStore::AdviseWhole(reinterpret_cast<void*>(start), Large * ((ABody.capacity() + Large - 1) / Large),
                            true);
}

// A body of no known length (chunked, or decoded from a compressed one) that outgrows this is given room
// up to the cap at once: doubling a string would hold the old and the new buffer together and end at up to
// twice the cap. Only the pages written are taken from the system.
constexpr size_t GrowInPlaceFrom = size_t(1) << 20;

void ReserveToLimit(std::string& ABody, size_t ALimit) {
    try {
        ABody.reserve(ALimit);
    } catch (const std::exception&) { // no address space for it: grow as strings do
    }
}

size_t OnData(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* receive = static_cast<TReceive*>(AUser);
    const size_t n = ASize * ACount;
    if (!receive->Sized) { // the whole body at once instead of growing it by appends
        receive->Sized = true;
        curl_off_t length = -1;
        curl_easy_getinfo(receive->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > receive->Limit)
            receive->TooLarge = true;
        else if (length > 0)
            Reserve(*receive->Body, size_t(length));
    }
    std::string& body = *receive->Body;
    if (receive->TooLarge || qint64(body.size() + n) > receive->Limit) {
        receive->TooLarge = true;
        return 0; // aborts the transfer
    }
    if (body.size() + n > body.capacity() && body.size() + n > GrowInPlaceFrom)
        ReserveToLimit(body, size_t(receive->Limit));
    body.append(AData, n);
    return n;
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
