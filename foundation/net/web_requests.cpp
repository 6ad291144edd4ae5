/*
 * Runs HTTP exchanges over TCurlEasy. WebExchange sends one TWebRequest, GET or POST, with its
 * headers and time-outs, and returns the body; it raises on a transport failure or any HTTP error
 * status. HttpPostData, HttpGetData and HttpPostForm each fill a request for it. PostDataToServer
 * builds its own multipart form from name and value items, attaching files, and reports failures
 * as text instead of raising.
 */
#include "foundation/net/web_requests.h"

#include "foundation/core/web_exchange.h"
#include "platform/exception.h"
#include "platform/net/curl_easy.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <curl/curl.h>
#include <memory>
#include <string>

namespace {

// The read time-out: the transfer is given up when no byte arrives for that long.
void SetTimeOuts(CURL* ACurl, int AConnectMs, int AReadMs) {
    // A time-out of 0 or less leaves the handle's setting as it is. The read time-out becomes a
    // low-speed rule: under 1 byte a second for that many whole seconds, rounded up, so 1500 ms
    // gives 2 s and 1 ms gives 1 s.
    if (AConnectMs > 0)
        curl_easy_setopt(ACurl, CURLOPT_CONNECTTIMEOUT_MS, long(AConnectMs));
    if (AReadMs > 0) {
        curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_TIME, long((AReadMs + 999) / 1000));
    }
}

// Deleter that lets unique_ptr free the multipart form on every exit, the throw included.
struct TMimeFree {
    void operator()(curl_mime* AMime) const { curl_mime_free(AMime); }
};

} // namespace

QByteArray TQzGenel::WebExchange(const TWebRequest& ARequest, const THttpSettings& ASettings) {
    TCurlEasy curl(ARequest.Url, ASettings);
    CURL* handle = curl.Handle();
    std::string body;
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TCurlEasy::AppendToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    SetTimeOuts(handle, ARequest.ConnectTimeOutMs, ARequest.ReadTimeOutMs);
    // These go in before the caller's headers, which follow in their given order.
    if (ARequest.NoCache) {
        curl.AddHeader(QStringLiteral("Pragma: no-cache"));
        curl.AddHeader(QStringLiteral("Cache-Control: no-cache"));
    }
    for (const QString& line : ARequest.Headers)
        curl.AddHeader(line);
    if (ARequest.Post) {
        curl.AddHeader(QStringLiteral("Content-Type: ") + (ARequest.ContentType.isEmpty()
                                                               ? QStringLiteral("text/plain; charset=utf-8")
                                                               : ARequest.ContentType));
        // The size is set before the data pointer, so a body with zero bytes inside is sent whole
        // instead of being cut at the first one. Body lives in ARequest, which outlasts Perform.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ARequest.Body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, ARequest.Body.constData());
    }
    curl.Perform();
    return QByteArray::fromStdString(body);
}

QString TQzGenel::HttpPostData(const QString& AUrl, const QString& ABody, int ATimeOutMs,
                               const THttpSettings& ASettings) {
    TWebRequest request;
    request.Url = AUrl;
    request.Post = true;
    request.Body = ABody.toUtf8();
    request.ConnectTimeOutMs = request.ReadTimeOutMs = ATimeOutMs;
    request.NoCache = true;
    return QString::fromUtf8(WebExchange(request, ASettings));
}

QString TQzGenel::HttpGetData(const QString& AUrl, int ATimeOutMs, const THttpSettings& ASettings) {
    TWebRequest request;
    request.Url = AUrl;
    request.ConnectTimeOutMs = request.ReadTimeOutMs = ATimeOutMs;
    request.NoCache = true;
    return QString::fromUtf8(WebExchange(request, ASettings));
}

QByteArray TQzGenel::HttpPostForm(const QString& AUrl,
                                  const std::vector<std::pair<QString, QString>>& AFields,
                                  const QStringList& AHeaders, int AConnectTimeOutMs, int AReadTimeOutMs,
                                  const THttpSettings& ASettings) {
    TWebRequest request;
    request.Url = AUrl;
    request.Post = true;
    request.Body = FormUrlEncoded(AFields);
    request.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    request.Headers = AHeaders;
    // A value of 0 for either time-out leaves the handle's setting unchanged, since SetTimeOuts
    // skips it.
    request.ConnectTimeOutMs = AConnectTimeOutMs;
    request.ReadTimeOutMs = AReadTimeOutMs;
    return WebExchange(request, ASettings);
}

QString TQzGenel::PostDataToServer(const QString& AUrl, const QStringList& AItems,
                                   const THttpSettings& ASettings) {
    try {
        TCurlEasy curl(AUrl, ASettings);
        CURL* handle = curl.Handle();
        std::unique_ptr<curl_mime, TMimeFree> mime(curl_mime_init(handle));
        const QMimeDatabase types;
        for (const QString& line : AItems) {
            const TPostItem item = SplitPostItem(line);
            const QByteArray name = item.Name.toUtf8();
            if (item.IsFile) {
                const QFileInfo file(item.Value);
                // A file item whose path is not a regular file is silently left out, and the form
                // goes without it.
                if (!file.isFile())
                    continue;
                curl_mimepart* part = curl_mime_addpart(mime.get());
                curl_mime_name(part, name.constData());
                // A file libcurl cannot take raises, and the catch below turns that into the
                // connection-error text.
                if (curl_mime_filedata(part, QFile::encodeName(file.absoluteFilePath()).constData()) !=
                    CURLE_OK)
                    throw Exception(QStringLiteral("Dosya okunamadı: ") + item.Value);
                curl_mime_filename(part, file.fileName().toUtf8().constData());
                curl_mime_type(part, types.mimeTypeForFile(file).name().toUtf8().constData());
                continue;
            }
            const QByteArray value = item.Value.toUtf8();
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, name.constData());
            curl_mime_data(part, value.constData(), size_t(value.size()));
        }
        std::string body;
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TCurlEasy::AppendToString);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        // Allows 10 s to connect; no read limit is set here.
        SetTimeOuts(handle, 10000, 0);
        curl.Perform();
        return PostReplyText(QString::fromUtf8(body));
    } catch (const std::exception& e) {
        // Every std::exception, whether from the transport or the file check, becomes the text of
        // PostConnectionError, so the caller gets a string either way.
        return PostConnectionError(ExceptionMessage(e));
    }
}
