#pragma once

#include "platform/net/http_settings.h"

#include <QString>
#include <curl/curl.h>
#include <functional>
#include <string>

// What a handle may speak: the web clients HTTP and HTTPS (also after redirects), the mail client SMTP,
// with STARTTLS or on TLS from the start (smtps), and no redirects.
enum class TCurlProtocols { Http, Mail };

// One libcurl easy handle set up the way every HTTP client of the library talks: http and https only
// (also after redirects), certificates verified, TLS 1.2 at least, the CA file, connect and low-speed
// time-outs of THttpSettings. The mail client's handle follows the same TLS rules. Errors come back as
// Exception with curl's own text.
class TCurlEasy {
public:
    explicit TCurlEasy(const QString& AUrl, const THttpSettings& ASettings = THttpSettings::Current(),
                       TCurlProtocols AProtocols = TCurlProtocols::Http);
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy&) = delete;
    TCurlEasy& operator=(const TCurlEasy&) = delete;

    // libcurl's one-time set-up (TLS libraries included), done by the first handle unless a program
    // does it earlier, at start-up, as libcurl recommends.
    static void GlobalInit();

    CURL* Handle() const { return FCurl; }
    // Adds a request header line ("Name: value"); a line holding CR or LF raises Exception (it would
    // start a header of its own).
    void AddHeader(const QString& ALine);
    // Drops the header lines added so far, for the next request on the same handle.
    void ClearHeaders();
    // Ends the running request as soon as ACancelled answers true (curl's result
    // CURLE_ABORTED_BY_CALLBACK); curl asks at least once a second, also while it waits for the peer.
    // Uses the handle's progress callback.
    void SetCancel(std::function<bool()> ACancelled);
    // Runs the request; raises Exception unless curl reports success.
    void Perform();
    // Runs the request and returns curl's result; Message() then describes a failure.
    CURLcode TryPerform();
    QString Message(CURLcode ACode) const;
    long ResponseCode() const;
    // Whether the connection the last transfer left open has input waiting or was closed by the server:
    // reused, it would answer the next request with what came before it.
    bool KeptConnectionStale() const;

    // A CURLOPT_WRITEFUNCTION that appends the body to the std::string given as CURLOPT_WRITEDATA.
    static size_t AppendToString(char* AData, size_t ASize, size_t ACount, void* AString);

private:
    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    std::string FUrl;
    std::string FCAFile;
    char FError[CURL_ERROR_SIZE] = {};
    std::function<bool()> FCancelled;
};
