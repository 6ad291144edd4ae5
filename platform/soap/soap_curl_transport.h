#pragma once

#include "platform/soap/soap_transport.h"

// The HTTP POST of SOAP calls through the project's HTTP policy (TCurlEasy: http and https only,
// certificates verified against the CA file when one is given, TLS 1.2 at least), with what SOAP adds:
// no redirects, an overall time-out, a proxy only when one is set, a size cap on the reply.
class TSoapCurlTransport : public ISoapTransport {
public:
    TSoapHttpReply Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings) override;
};
