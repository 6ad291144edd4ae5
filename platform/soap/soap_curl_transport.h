#pragma once

#include "platform/soap/soap_transport.h"

#include <memory>
#include <mutex>
#include <vector>

class TCurlEasy;
class TCurlShare;
struct THttpSettings;

// The HTTP POST of SOAP calls through the project's HTTP policy (TCurlEasy: http and https only,
// certificates verified against the CA file when one is given, TLS 1.2 at least), with what SOAP adds:
// no redirects, an overall time-out, a proxy only when one is set, a size cap on the reply. The body is
// decoded here (gzip of any number of members, deflate) and received into memory of the page store (see
// TSoapBody), whose pages come in as the bytes do. A handle serves call after call with its buffers and
// the connections the servers keep open; calls made at once on one transport each take a handle of
// their own, and the handles wait for the next calls. Before a handle is used again every connection it
// keeps is looked at: where bytes wait on an HTTP/1.x one, or the server closed one (HTTP/2 too), the
// handle goes with all of them. A request is sent once: a call whose connection is lost once its body went
// out fails; one that failed on a kept connection before any of its body went out goes once more on a new
// handle, and a failure before its body went out says that the server did not get the request. The handles
// share one cookie jar (a cookie a service sets goes back on the next calls) and their TLS sessions (a
// new connection resumes one), both forgotten with the transport.
class TSoapCurlTransport : public ISoapTransport {
public:
    // Sets libcurl up now, so that the first call does not wait for it.
    TSoapCurlTransport();
    ~TSoapCurlTransport() override;
    void Post(const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
              TSoapHttpReply& AReply) override;

private:
    // A pooled handle: the settings it was made with, and what was last set on it, which the next call
    // sets again only where it differs.
    struct THandle;
    // Handles kept for the next calls, at most one for each call that ran at once, up to this many.
    static constexpr size_t MaxIdle = 8;

    // Raises ESOAPError unless AUrl is an http or https URL; the last one found so is remembered.
    void CheckUrl(const QString& AUrl);
    // A waiting handle made with the settings AFor whose kept connections are clean, or none.
    std::unique_ptr<THandle> Take(const THttpSettings& AFor);
    void GiveBack(std::unique_ptr<THandle> AHandle);
    // Raises ESOAPError when the call fails, except that on a handle AKept from calls before it returns
    // false when the call failed on a kept connection before any of the request went out.
    bool Perform(THandle& AHandle, const TSoapHttpRequest& ARequest, const TSoapSettings& ASettings,
                 TSoapHttpReply& AReply, bool AKept);

    std::unique_ptr<TCurlShare> FShare;          // outlives the handles
    std::mutex FLock;                            // FIdle and FCheckedUrl
    std::vector<std::unique_ptr<THandle>> FIdle; // the one used last at the back
    QString FCheckedUrl;
};
