#pragma once

// The requests of TQzGenelCmp's web-exchange and SDK families, over the one HTTP set-up of platform/net
// (certificates verified, TLS 1.2 at least, http and https only): a plain GET or POST, a URL-encoded form
// and a multipart upload. The scheme of the address decides on TLS. Every function raises Exception with
// the transport's text for a failed connection, a time-out or an HTTP status of 400 or more.

#include "platform/net/http_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace TQzGenel {

struct TWebRequest {
    QString Url;
    bool Post = false;
    QByteArray Body;          // POST only
    QString ContentType;      // POST only; empty: text/plain; charset=utf-8
    QStringList Headers;      // "Name: value" lines; a line break in one raises Exception
    int ConnectTimeOutMs = 0; // 0: the settings' connect time-out
    int ReadTimeOutMs = 0;    // the longest wait for data; 0: the settings' low-speed time
    bool NoCache = false;     // Pragma and Cache-Control "no-cache"
};

// The reply body.
QByteArray WebExchange(const TWebRequest& ARequest,
                       const THttpSettings& ASettings = THttpSettings::Current());

// HTTPPostData / HTTPGetData: redirects followed, "no-cache" asked for, connect and read time-out ATimeOut
// milliseconds; the body is sent as UTF-8 and the reply read as UTF-8.
QString HttpPostData(const QString& AUrl, const QString& ABody, int ATimeOutMs,
                     const THttpSettings& ASettings = THttpSettings::Current());
QString HttpGetData(const QString& AUrl, int ATimeOutMs,
                    const THttpSettings& ASettings = THttpSettings::Current());

// A URL-encoded form of the fields (names and values percent-encoded), with extra header lines.
QByteArray HttpPostForm(const QString& AUrl, const std::vector<std::pair<QString, QString>>& AFields,
                        const QStringList& AHeaders, int AConnectTimeOutMs, int AReadTimeOutMs,
                        const THttpSettings& ASettings = THttpSettings::Current());

// PostDataToServer: each item "name=value" is a text field, or, when the name holds "file_", the file at
// the value (left out when it does not exist), as one multipart/form-data body; connect time-out 10 s.
// The reply body with every "<br>" made CR LF, or "CONNECTIONERROR" and the error's text.
QString PostDataToServer(const QString& AUrl, const QStringList& AItems,
                         const THttpSettings& ASettings = THttpSettings::Current());

} // namespace TQzGenel
