#pragma once

// What a SOAP call needs of HTTP: one POST to the caller's URL. The port talks to this interface so
// that the HTTP client can be the project's one libcurl set-up.

#include "platform/soap/soap_body.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

enum class TSoapTraceKind { Request, Reply };

// What a caller gives a port. No endpoint is built in: the URL is always the caller's.
struct TSoapSettings {
    QString Url;
    int ConnectTimeoutMs = 30000;
    int TimeoutMs = 120000; // the whole exchange
    QString Proxy;          // "http://host:port", empty for none
    QString CAFile;         // trusted certificates (PEM), as THttpSettings::CAFile; always verified
    qint64 MaxReplySize = qint64(256) << 20;
    int MaxDepth = 256; // deepest element nesting a reply may have
    // Receives each envelope sent and received, with passwords, keys and tokens masked. Unset: nothing
    // is traced.
    std::function<void(TSoapTraceKind, const QString&)> OnTrace;
};

struct TSoapHttpRequest {
    QString Url;
    QByteArray ContentType;
    QByteArray SoapAction; // SOAP 1.1 only: the SOAPAction header's value, quotes included
    bool HasSoapAction = false;
    std::string Body;
};

struct TSoapHttpReply {
    long Status = 0;
    QString ContentType;
    TSoapBody Body;
    QString Location; // where a redirect points
};

class ISoapTransport {
public:
    virtual ~ISoapTransport() = default;
    // Fills AReply: its body is replaced (in the memory it holds when that has room). Raises ESOAPError
    // when no HTTP reply arrives (refused connection, time-out, certificate).
    virtual void Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
                      TSoapHttpReply& AReply) = 0;
};
