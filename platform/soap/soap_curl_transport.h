#pragma once

#include "platform/soap/soap_transport.h"

// The HTTP POST of SOAP calls over libcurl: http and https only, no redirects, certificates verified
// (a CA file adds trusted certificates), TLS 1.2 at least, connect and overall time-outs, optional proxy,
// a size cap on the reply.
class TSoapCurlTransport : public ISoapTransport {
public:
    TSoapHttpReply Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings) override;
};
