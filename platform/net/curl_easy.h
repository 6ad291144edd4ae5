#pragma once

#include "platform/net/http_settings.h"

#include <QString>
#include <curl/curl.h>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

// What a handle may speak: the web clients HTTP and HTTPS (also after redirects), the mail client SMTP,
// with STARTTLS or on TLS from the start (smtps), and no redirects.
enum class TCurlProtocols { Http, Mail };

// What the handles of one owner share (libcurl's share interface): the cookies the servers set, sent back
// on the next requests whichever handle makes them, and the TLS sessions, resumed by a handle's next
// connection. Gone with the object, which must outlive the handles that use it.
class TCurlShare {
public:
    TCurlShare();
    ~TCurlShare();
    TCurlShare(const TCurlShare&) = delete;
    TCurlShare& operator=(const TCurlShare&) = delete;
    CURLSH* Handle() const { return FShare; }

private:
    static void Lock(CURL*, curl_lock_data AData, curl_lock_access, void* ASelf);
    static void Unlock(CURL*, curl_lock_data AData, void* ASelf);

    CURLSH* FShare = nullptr;
    std::mutex FLocks[CURL_LOCK_DATA_LAST];
};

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
    // Keeps cookies (in AShare's jar, none from a file) and resumes TLS sessions from AShare.
    void Share(TCurlShare& AShare);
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
    // Keeps track, from now on, of every connection the handle opens: libcurl keeps several (one for each
    // server it talked to) and picks one by host. Uses the handle's open- and close-socket callbacks.
    void WatchConnections();
    // Whether a connection the handle keeps open (of a handle that watches them) is of no use to the next
    // request. An HTTP/1.x one with input waiting or closed by the server would answer it with what came
    // before it. An HTTP/2 one may carry control frames between requests, which libcurl reads before it
    // reuses it, but one the server closed (its FIN, behind a GOAWAY, or a reset) would fail the request:
    // libcurl does not see that before it puts the next request on it.
    bool KeptConnectionStale() const;
    // The connections the handle opened so far (of a handle that watches them).
    int ConnectionsOpened() const { return FOpened; }

    // A CURLOPT_WRITEFUNCTION that appends the body to the std::string given as CURLOPT_WRITEDATA.
    static size_t AppendToString(char* AData, size_t ASize, size_t ACount, void* AString);

private:
    static curl_socket_t OpenSocket(void* ASelf, curlsocktype APurpose, curl_sockaddr* AAddress);
    static int CloseSocket(void* ASelf, curl_socket_t ASocket);
    // Notes the HTTP version the last transfer spoke on its connection.
    void NoteVersion();

    struct TConnection {
        bool Multiplexed = false; // HTTP/2 or later
    };

    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    std::string FUrl;
    std::string FCAFile;
    char FError[CURL_ERROR_SIZE] = {};
    std::function<bool()> FCancelled;
    std::map<curl_socket_t, TConnection> FConnections; // the sockets open now, when watched
    mutable std::vector<pollfd> FPolled;               // KeptConnectionStale's, kept for the next check
    int FOpened = 0;
};
