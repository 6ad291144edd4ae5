#pragma once

#include "platform/soap/soap_transport.h"

#include <memory>
#include <mutex>
#include <string>

class TCurlEasy;

// The HTTP POST of SOAP calls through the project's HTTP policy (TCurlEasy: http and https only,
// certificates verified against the CA file when one is given, TLS 1.2 at least), with what SOAP adds:
// no redirects, an overall time-out, a proxy only when one is set, a size cap on the reply. The body is
// decoded here (gzip of any number of members, deflate) and received into memory of the page store (see
// TSoapBody), whose pages come in as the bytes do. One handle serves call after call (its buffers, and
// the connection while the server keeps it open, unless bytes wait on it or it closed: then both go); a
// call made while another runs on the same transport gets a handle of its own. A request is sent once: a
// call whose connection is lost once its body went out fails.
class TSoapCurlTransport : public ISoapTransport {
public:
    // Sets libcurl up now, so that the first call does not wait for it.
    TSoapCurlTransport();
    ~TSoapCurlTransport() override;
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
              TSoapHttpReply& AReply) override;

private:
    void Perform(TCurlEasy& ACurl, const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
                 TSoapHttpReply& AReply);

    std::mutex FLock;
    std::unique_ptr<TCurlEasy> FCurl;
    std::string FCurlFor; // the settings FCurl was made with
};
