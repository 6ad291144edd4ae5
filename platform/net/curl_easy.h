#pragma once

#include "platform/net/http_settings.h"

#include <QString>
#include <curl/curl.h>
#include <string>

// One libcurl easy handle set up the way every HTTP client of the library talks: http and https only
// (also after redirects), certificates verified, TLS 1.2 at least, the CA file, connect and low-speed
// time-outs of THttpSettings. Errors come back as Exception with curl's own text.
class TCurlEasy {
public:
    explicit TCurlEasy(const QString& AUrl, const THttpSettings& ASettings = THttpSettings::Current());
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy&) = delete;
    TCurlEasy& operator=(const TCurlEasy&) = delete;

    CURL* Handle() const { return FCurl; }
    // Adds a request header line ("Name: value").
    void AddHeader(const QString& ALine);
    // Runs the request; raises Exception unless curl reports success.
    void Perform();
    // Runs the request and returns curl's result; Message() then describes a failure.
    CURLcode TryPerform();
    QString Message(CURLcode ACode) const;
    long ResponseCode() const;

private:
    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    std::string FUrl;
    std::string FCAFile;
    char FError[CURL_ERROR_SIZE] = {};
};
