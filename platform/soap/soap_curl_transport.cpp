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
        const QByteArray name = QByteArray(ALine.data(), qsizetype(colon)).trimmed().toLower();
        const QByteArray value =
            QByteArray(ALine.data() + colon + 1, qsizetype(ALine.size() - colon - 1)).trimmed();
        if (name == "content-encoding" && !TSoapBodyDecoder::Parse(value.toStdString(), Coding))
            Encoding = value;
        else if (name == "content-length")
            ContentLength(value);
    }

    // Two lengths that differ (in two headers or one list) leave the end of the body unknown.
    void ContentLength(const QByteArray& AValue) {
        for (const QByteArray& item : AValue.split(',')) {
            bool ok = false;
            const qint64 length = item.trimmed().toLongLong(&ok);
            if (!ok)
                continue; // libcurl refuses it
            if (Length >= 0 && Length != length)
                LengthsDiffer = true;
            Length = length;
        }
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

void CheckUrl(const QString& AUrl) {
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

TSoapCurlTransport::TSoapCurlTransport() : FShare(std::make_unique<TCurlShare>()) {}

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
    std::unique_ptr<TCurlEasy> curl = Take(key);
    // A kept connection the server closed after it was looked at fails the call before any of the request
    // went out: the call goes once more, on a new handle.
    if (curl && !Perform(*curl, ARequest, ASettings, AReply, true))
        curl.reset();
    if (!curl) {
        curl = std::make_unique<TCurlEasy>(ARequest.Url, http);
        curl->WatchConnections();
        curl->Share(*FShare);
        Perform(*curl, ARequest, ASettings, AReply, false);
    }
    GiveBack(key, std::move(curl)); // a handle that failed is not used again
}

// A kept connection with bytes waiting (a 408 before the server closes it, stray bytes, a reply nobody
// asked for) or closed would answer the call with them: the handle goes, with every connection it keeps.
std::unique_ptr<TCurlEasy> TSoapCurlTransport::Take(const std::string& AFor) {
    std::vector<THandle> gone; // closed once the lock is left
    std::lock_guard lock(FLock);
    for (size_t i = FIdle.size(); i-- > 0;) {
        if (FIdle[i].For != AFor)
            continue;
        THandle handle = std::move(FIdle[i]);
        FIdle.erase(FIdle.begin() + std::ptrdiff_t(i));
        if (!handle.Curl->KeptConnectionStale())
            return std::move(handle.Curl);
        gone.push_back(std::move(handle));
    }
    return nullptr;
}

void TSoapCurlTransport::GiveBack(const std::string& AFor, std::unique_ptr<TCurlEasy> ACurl) {
    std::lock_guard lock(FLock);
    if (FIdle.size() < MaxIdle)
        FIdle.push_back({AFor, std::move(ACurl)});
}

bool TSoapCurlTransport::Perform(TCurlEasy& ACurl, const TSoapHttpRequest& ARequest,
                                 const TSoapSettings& ASettings, TSoapHttpReply& AReply, bool AKept) {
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
    TReceive receive{&AReply.Body, ASettings.MaxReplySize, {}, TSoapBodyDecoder::TCoding::Identity, {}};
    TSend send{ARequest.Body};
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()); // "" = none, not one from the environment either
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ASettings.TimeoutMs));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &send);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &OnSeek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &send);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &OnSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &send);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
    // The body is decoded here, as it comes: libcurl reads one gzip member only.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &receive);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receive);

    const CURLcode code = ACurl.TryPerform();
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
                         ACurl.ResponseCode() == 0;
    if (notSent && AKept && ConnectionsMade(h) == 0 && code != CURLE_OPERATION_TIMEDOUT)
        return false;
    if (notSent)
        Fail(QStringLiteral("The SOAP request to %1 failed before its body went out, so the server did not "
                            "get the request: %2")
                 .arg(where, ACurl.Message(code)));
    if (code != CURLE_OK)
        Fail(QStringLiteral("The SOAP request to %1 failed: %2").arg(where, ACurl.Message(code)));
    if (receive.Decoder)
        receive.Decoder->Finish();
    AReply.Status = ACurl.ResponseCode();
    const char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    AReply.ContentType = QString::fromUtf8(contentType ? contentType : "");
    const char* location = nullptr; // of a redirect, which is not followed
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    AReply.Location = QString::fromUtf8(location ? location : "");
    return true;
}
