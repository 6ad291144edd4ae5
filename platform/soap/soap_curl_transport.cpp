#include "platform/soap/soap_curl_transport.h"

#include "platform/net/curl_easy.h"
#include "platform/soap/soap_body_decoder.h"
#include "platform/soap/soap_error.h"
#include "platform/soap/soap_trace.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

namespace {

// One reply as it comes: its headers looked at, its body decoded into memory of the page store (see
// TSoapBody) and kept within the cap. Errors raised in the callbacks, which must not throw through
// libcurl, wait in Failure.
struct TReceive {
    TSoapBody* Body;
    qint64 Limit;
    std::optional<TSoapBodyDecoder> Decoder;
    TSoapBodyDecoder::TCoding Coding = TSoapBodyDecoder::TCoding::Identity;
    QByteArray Encoding; // an encoding no decoder reads
    qint64 Length = -1;  // the Content-Length, when one came
    bool LengthsDiffer = false;
    bool TooLarge = false;
    std::exception_ptr Failure = {};

    // Each header line of each response (an interim 1xx one too: its status line starts anew).
    void Header(std::string_view ALine) {
        if (ALine.starts_with("HTTP/")) {
            Coding = TSoapBodyDecoder::TCoding::Identity;
            Encoding.clear();
            Length = -1;
            return;
        }
        const size_t colon = ALine.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = Trimmed(ALine.substr(0, colon));
        const std::string_view value = Trimmed(ALine.substr(colon + 1));
        if (NameIs(name, "content-encoding") && !TSoapBodyDecoder::Parse(value, Coding))
            Encoding = QByteArray(value.data(), qsizetype(value.size()));
        else if (NameIs(name, "content-length"))
            ContentLength(value);
    }

    // Two lengths that differ (in two headers or one list) leave the end of the body unknown.
    void ContentLength(std::string_view AValue) {
        for (size_t start = 0; start <= AValue.size();) {
            const size_t comma = std::min(AValue.find(',', start), AValue.size());
            bool ok = false;
            const qint64 length =
                QByteArrayView(AValue.data() + start, qsizetype(comma - start)).trimmed().toLongLong(&ok);
            start = comma + 1;
            if (!ok)
                continue; // libcurl refuses it
            if (Length >= 0 && Length != length)
                LengthsDiffer = true;
            Length = length;
        }
    }

    static std::string_view Trimmed(std::string_view AText) {
        const QByteArrayView trimmed = QByteArrayView(AText.data(), qsizetype(AText.size())).trimmed();
        return {trimmed.data(), size_t(trimmed.size())};
    }

    // A header's name against one in lower case.
    static bool NameIs(std::string_view AName, std::string_view ALower) {
        return AName.size() == ALower.size() &&
               std::equal(AName.begin(), AName.end(), ALower.begin(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b; });
    }

    // The body's bytes; false to end the transfer.
    bool Data(const char* AData, size_t ASize) {
        if (!Decoder) {
            if (!Encoding.isEmpty())
                throw ESOAPError(QStringLiteral("The reply's body is encoded as \"%1\", which is not read")
                                     .arg(QString::fromLatin1(Encoding)));
            if (Length > Limit)
                TooLarge = true;
            // Room for an announced length, its pages made ready as the bytes come: a length alone
            // takes no memory.
            else if (Length > 0 && Coding == TSoapBodyDecoder::TCoding::Identity)
                Body->reserve(size_t(Length));
            Decoder.emplace(Coding, *Body);
        }
        if (TooLarge)
            return false;
        Decoder->Write(AData, ASize);
        if (qint64(Body->size()) > Limit) {
            TooLarge = true;
            return false;
        }
        return true;
    }
};

size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* receive = static_cast<TReceive*>(AUser);
    receive->Header(std::string_view(AData, ASize * ACount));
    return receive->LengthsDiffer ? 0 : ASize * ACount; // 0 ends the transfer at once
}

size_t OnData(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto* receive = static_cast<TReceive*>(AUser);
    try {
        return receive->Data(AData, ASize * ACount) ? ASize * ACount : 0;
    } catch (...) {
        receive->Failure = std::current_exception();
        return 0;
    }
}

// The request's body, given to libcurl as it asks for it. libcurl sends a request again on its own when
// a kept connection closes before any answer; that needs the body again, which is refused: the request
// may have reached the server (an invoice, a despatch), and the call fails as it is.
struct TSend {
    std::string_view Body;
    size_t Sent = 0;
    bool Again = false;
};

size_t OnRead(char* ABuffer, size_t ASize, size_t ACount, void* AUser) {
    auto* send = static_cast<TSend*>(AUser);
    const size_t n = std::min(ASize * ACount, send->Body.size() - send->Sent);
    std::memcpy(ABuffer, send->Body.data() + send->Sent, n);
    send->Sent += n;
    return n;
}

int OnSeek(void* AUser, curl_off_t AOffset, int) {
    auto* send = static_cast<TSend*>(AUser);
    if (AOffset == 0 && send->Sent == 0)
        return CURL_SEEKFUNC_OK; // nothing went out yet
    send->Again = true;
    return CURL_SEEKFUNC_CANTSEEK;
}

// A connection opened once the body was taken is one to send the request again on (where libcurl took
// the body but none of it went out, it would not even ask to rewind it).
int OnSocket(void* AUser, curl_socket_t, curlsocktype) {
    auto* send = static_cast<TSend*>(AUser);
    if (send->Sent == 0)
        return CURL_SOCKOPT_OK;
    send->Again = true;
    return CURL_SOCKOPT_ERROR;
}

// Every message the transport raises passes the one redaction whole: the URL, the proxy, libcurl's own
// text (which may quote either) alike.
[[noreturn]] void Fail(const QString& AMessage) {
    throw ESOAPError(TSoapTrace::RedactText(AMessage));
}

void CheckHttpUrl(const QString& AUrl) {
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        Fail(QStringLiteral("\"%1\" is not an http or https URL").arg(AUrl));
}

// The connections the last transfer opened; none when it went on a kept one.
long ConnectionsMade(CURL* ACurl) {
    long count = 0;
    curl_easy_getinfo(ACurl, CURLINFO_NUM_CONNECTS, &count);
    return count;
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

// What a pooled handle was made with, and what was set on it for the call before: a call sets again only
// what differs, and what every call sets alike is set once.
struct TSoapCurlTransport::THandle {
    THandle(const QString& AUrl, const THttpSettings& AFor, TCurlShare& AShare)
        : For(AFor), Curl(std::make_unique<TCurlEasy>(AUrl, AFor)), Url(AUrl) {
        Curl->WatchConnections();
        Curl->Share(AShare);
        CURL* h = Curl->Handle();
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &OnSeek);
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &OnSocket);
        // The body is decoded here, as it comes: libcurl reads one gzip member only.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    }

    bool Fits(const THttpSettings& AFor) const {
        return For.CAFile == AFor.CAFile && For.ConnectTimeoutSec == AFor.ConnectTimeoutSec &&
               For.LowSpeedTimeSec == AFor.LowSpeedTimeSec;
    }

    // The URL, proxy, time-out and request headers of this call.
    void Prepare(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings) {
        CURL* h = Curl->Handle();
        if (ARequest.Url != Url) {
            curl_easy_setopt(h, CURLOPT_URL, ARequest.Url.toStdString().c_str()); // libcurl copies it
            Url = ARequest.Url;
        }
        if (!Proxy || *Proxy != ASettings.Proxy) {
            // "" = none, not one from the environment either
            curl_easy_setopt(h, CURLOPT_PROXY, ASettings.Proxy.toStdString().c_str());
            Proxy = ASettings.Proxy;
        }
        if (TimeoutMs != ASettings.TimeoutMs) {
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ASettings.TimeoutMs));
            TimeoutMs = ASettings.TimeoutMs;
        }
        if (!HeadersSet || ContentType != ARequest.ContentType || HasSoapAction != ARequest.HasSoapAction ||
            SoapAction != ARequest.SoapAction)
            SetHeaders(ARequest);
    }

    void SetHeaders(const TSoapHttpRequest& ARequest) {
        HeadersSet = false;
        Curl->ClearHeaders();
        Curl->AddHeader(QString::fromUtf8("Content-Type: " + ARequest.ContentType));
        if (ARequest.HasSoapAction)
            Curl->AddHeader(QString::fromUtf8("SOAPAction: " + ARequest.SoapAction));
        Curl->AddHeader(QStringLiteral("Expect:")); // no 100-continue round trip
        ContentType = ARequest.ContentType;
        HasSoapAction = ARequest.HasSoapAction;
        SoapAction = ARequest.SoapAction;
        HeadersSet = true;
    }

    const THttpSettings For;
    const std::unique_ptr<TCurlEasy> Curl;
    QString Url;
    std::optional<QString> Proxy;
    int TimeoutMs = -1;
    bool HeadersSet = false;
    QByteArray ContentType;
    bool HasSoapAction = false;
    QByteArray SoapAction;
};

TSoapCurlTransport::TSoapCurlTransport() : FShare(std::make_unique<TCurlShare>()) {}

TSoapCurlTransport::~TSoapCurlTransport() = default;

void TSoapCurlTransport::Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
                              TSoapHttpReply& AReply) {
    CheckUrl(ARequest.Url);
    const THttpSettings http = HttpSettings(ASettings);
    std::unique_ptr<THandle> handle = Take(http);
    // A kept connection the server closed after it was looked at fails the call before any of the request
    // went out: the call goes once more, on a new handle.
    if (handle && !Perform(*handle, ARequest, ASettings, AReply, true))
        handle.reset();
    if (!handle) {
        handle = std::make_unique<THandle>(ARequest.Url, http, *FShare);
        Perform(*handle, ARequest, ASettings, AReply, false);
    }
    GiveBack(std::move(handle)); // a handle that failed is not used again
}

// The URL of the call before is not parsed again.
void TSoapCurlTransport::CheckUrl(const QString& AUrl) {
    {
        std::lock_guard lock(FLock);
        if (!AUrl.isEmpty() && AUrl == FCheckedUrl)
            return;
    }
    CheckHttpUrl(AUrl);
    std::lock_guard lock(FLock);
    FCheckedUrl = AUrl;
}

// A kept connection with bytes waiting (a 408 before the server closes it, stray bytes, a reply nobody
// asked for) or closed would answer the call with them: the handle goes, with every connection it keeps.
std::unique_ptr<TSoapCurlTransport::THandle> TSoapCurlTransport::Take(const THttpSettings& AFor) {
    std::vector<std::unique_ptr<THandle>> gone; // closed once the lock is left
    std::lock_guard lock(FLock);
    for (size_t i = FIdle.size(); i-- > 0;) {
        if (!FIdle[i]->Fits(AFor))
            continue;
        std::unique_ptr<THandle> handle = std::move(FIdle[i]);
        FIdle.erase(FIdle.begin() + std::ptrdiff_t(i));
        if (!handle->Curl->KeptConnectionStale())
            return handle;
        gone.push_back(std::move(handle));
    }
    return nullptr;
}

void TSoapCurlTransport::GiveBack(std::unique_ptr<THandle> AHandle) {
    std::lock_guard lock(FLock);
    if (FIdle.size() < MaxIdle)
        FIdle.push_back(std::move(AHandle));
}

bool TSoapCurlTransport::Perform(THandle& AHandle, const TSoapHttpRequest& ARequest,
                                 const TSoapSettings& ASettings, TSoapHttpReply& AReply, bool AKept) {
    TCurlEasy& curl = *AHandle.Curl;
    CURL* h = curl.Handle();
    AHandle.Prepare(ARequest, ASettings);
    AReply.Body.clear();
    TReceive receive{&AReply.Body, ASettings.MaxReplySize, {}, TSoapBodyDecoder::TCoding::Identity, {}};
    TSend send{ARequest.Body};
    curl_easy_setopt(h, CURLOPT_READDATA, &send);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &send);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &send);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receive);

    const CURLcode code = curl.TryPerform();
    const QString& where = ARequest.Url;
    if (receive.Failure)
        std::rethrow_exception(receive.Failure);
    if (receive.TooLarge)
        Fail(QStringLiteral("The reply from %1 is larger than %2 bytes")
                 .arg(where)
                 .arg(ASettings.MaxReplySize));
    if (receive.LengthsDiffer)
        Fail(QStringLiteral("The reply from %1 announces two different lengths (Content-Length)").arg(where));
    if (send.Again)
        Fail(QStringLiteral("The connection to %1 closed before the reply came; the request may have reached "
                            "the server and is not sent again")
                 .arg(where));
    // None of the body was taken and no answer came: the server cannot have acted on the request.
    const bool notSent = code != CURLE_OK && send.Sent == 0 && !ARequest.Body.empty() && !receive.Decoder &&
                         curl.ResponseCode() == 0;
    if (notSent && AKept && ConnectionsMade(h) == 0 && code != CURLE_OPERATION_TIMEDOUT)
        return false;
    if (notSent)
        Fail(QStringLiteral("The SOAP request to %1 failed before its body went out, so the server did not "
                            "get the request: %2")
                 .arg(where, curl.Message(code)));
    if (code != CURLE_OK)
        Fail(QStringLiteral("The SOAP request to %1 failed: %2").arg(where, curl.Message(code)));
    if (receive.Decoder)
        receive.Decoder->Finish();
    AReply.Status = curl.ResponseCode();
    const char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    AReply.ContentType = QString::fromUtf8(contentType ? contentType : "");
    const char* location = nullptr; // of a redirect, which is not followed
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    AReply.Location = QString::fromUtf8(location ? location : "");
    return true;
}
