/*
 * Wraps libcurl's easy and share handles so every request runs under the same protocol, TLS and
 * time-out rules, with failures reported as Exception. TCurlShare gives libcurl one mutex per kind
 * of shared data through its lock callbacks, and a TCurlEasy joins it through Share. A handle is
 * built once and can then take headers, a cancel test and, when asked, socket callbacks before
 * Perform or TryPerform. The socket callbacks keep a map of the connections open now. Each perform
 * marks its connection as HTTP/2 or not, and KeptConnectionStale polls those connections between
 * requests.
 */
#include "platform/net/curl_easy.h"

#include "platform/exception.h"

#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

TCurlShare::TCurlShare() {
    TCurlEasy::GlobalInit();
    FShare = curl_share_init();
    if (!FShare)
        throw Exception(QStringLiteral("The HTTP client's shared data could not be created"));
    // libcurl calls Lock and Unlock around each access to the shared cookies and TLS sessions, and
    // passes this object back as ASelf.
    curl_share_setopt(FShare, CURLSHOPT_LOCKFUNC, &TCurlShare::Lock);
    curl_share_setopt(FShare, CURLSHOPT_UNLOCKFUNC, &TCurlShare::Unlock);
    curl_share_setopt(FShare, CURLSHOPT_USERDATA, this);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(FShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TCurlShare::~TCurlShare() {
    curl_share_cleanup(FShare);
}

void TCurlShare::Lock(CURL*, curl_lock_data AData, curl_lock_access, void* ASelf) {
    // Each curl_lock_data value has a mutex of its own, so cookie users and session users do not
    // block each other. The access kind is ignored, so shared readers are serialized as well.
    static_cast<TCurlShare*>(ASelf)->FLocks[AData].lock();
}

void TCurlShare::Unlock(CURL*, curl_lock_data AData, void* ASelf) {
    static_cast<TCurlShare*>(ASelf)->FLocks[AData].unlock();
}

// An empty CAFile falls back to the QZ_CA_FILE environment variable. When that is empty too,
// CAINFO is left unset below.
TCurlEasy::TCurlEasy(const QString& AUrl, const THttpSettings& ASettings, TCurlProtocols AProtocols)
    : FUrl(AUrl.toStdString()),
      FCAFile((ASettings.CAFile.isEmpty() ? qEnvironmentVariable("QZ_CA_FILE") : ASettings.CAFile)
                  .toStdString()) {
    GlobalInit();
    FCurl = curl_easy_init();
    if (!FCurl)
        throw Exception(QStringLiteral("The HTTP client could not be created"));
    // libcurl writes its detailed text into FError for as long as the handle lives, and Message
    // prefers that text to the generic text for the code.
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FError);
    curl_easy_setopt(FCurl, CURLOPT_URL, FUrl.c_str());
    if (AProtocols == TCurlProtocols::Mail) {
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    } else {
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed only by web handles, at most 10 of them, and only to http or
        // https.
        curl_easy_setopt(FCurl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(FCurl, CURLOPT_MAXREDIRS, 10L);
    }
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FCAFile.empty())
        curl_easy_setopt(FCurl, CURLOPT_CAINFO, FCAFile.c_str());
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, ASettings.ConnectTimeoutSec);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, ASettings.LowSpeedTimeSec);
}

void TCurlEasy::GlobalInit() {
    static std::once_flag init;
    // call_once runs the global set-up once, even when the first handles are built on several
    // threads at the same moment.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlEasy::~TCurlEasy() {
    curl_easy_cleanup(FCurl);
    curl_slist_free_all(FHeaders);
}

void TCurlEasy::AddHeader(const QString& ALine) {
    if (ALine.contains(u'\r') || ALine.contains(u'\n'))
        throw Exception(QStringLiteral("A request header may not hold a line break"));
    FHeaders = curl_slist_append(FHeaders, ALine.toUtf8().constData());
    curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
}

void TCurlEasy::Share(TCurlShare& AShare) {
    curl_easy_setopt(FCurl, CURLOPT_SHARE, AShare.Handle());
    // An empty cookie file name turns on libcurl's cookie engine without reading any file, so
    // cookies live only in the shared jar.
    curl_easy_setopt(FCurl, CURLOPT_COOKIEFILE, "");
}

void TCurlEasy::ClearHeaders() {
    curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(FHeaders);
    FHeaders = nullptr;
}

void TCurlEasy::SetCancel(std::function<bool()> ACancelled) {
    FCancelled = std::move(ACancelled);
    // libcurl calls the progress callback only while NOPROGRESS is 0, so passing an empty test
    // turns the callback off again.
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, FCancelled ? 0L : 1L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        FCurl, CURLOPT_XFERINFOFUNCTION,
        +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            const auto& cancelled = static_cast<TCurlEasy*>(self)->FCancelled;
            return cancelled && cancelled() ? 1 : 0;
        });
}

CURLcode TCurlEasy::TryPerform() {
    // The buffer is cleared so that Message cannot show the text of an earlier request on this
    // handle.
    FError[0] = '\0';
    const CURLcode code = curl_easy_perform(FCurl);
    NoteVersion();
    return code;
}

void TCurlEasy::Perform() {
    const CURLcode code = TryPerform();
    if (code != CURLE_OK)
        throw Exception(Message(code));
}

QString TCurlEasy::Message(CURLcode ACode) const {
    // A handle without a cancel test gets curl's own text for this code instead.
    if (ACode == CURLE_ABORTED_BY_CALLBACK && FCancelled)
        return QStringLiteral("The request was cancelled");
    return QString::fromUtf8(FError[0] ? FError : curl_easy_strerror(ACode));
}

long TCurlEasy::ResponseCode() const {
    long code = 0;
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Returning the full count tells libcurl that every byte was taken; any other count makes libcurl
// end the transfer with an error.
size_t TCurlEasy::AppendToString(char* AData, size_t ASize, size_t ACount, void* AString) {
    static_cast<std::string*>(AString)->append(AData, ASize * ACount);
    return ASize * ACount;
}

void TCurlEasy::WatchConnections() {
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETFUNCTION, &TCurlEasy::OpenSocket);
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETFUNCTION, &TCurlEasy::CloseSocket);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t TCurlEasy::OpenSocket(void* ASelf, curlsocktype APurpose, curl_sockaddr* AAddress) {
    const curl_socket_t socket =
        ::socket(AAddress->family, AAddress->socktype | SOCK_CLOEXEC, AAddress->protocol);
    // Only IP connections are tracked; a failed socket is handed back unchanged for libcurl to
    // report.
    if (socket != CURL_SOCKET_BAD && APurpose == CURLSOCKTYPE_IPCXN) {
        auto* self = static_cast<TCurlEasy*>(ASelf);
        // A reused descriptor number starts over as not multiplexed.
        self->FConnections[socket] = {};
        ++self->FOpened;
    }
    return socket;
}

int TCurlEasy::CloseSocket(void* ASelf, curl_socket_t ASocket) {
    static_cast<TCurlEasy*>(ASelf)->FConnections.erase(ASocket);
    return ::close(ASocket);
}

void TCurlEasy::NoteVersion() {
    curl_socket_t socket = CURL_SOCKET_BAD;
    long version = 0;
    // When there is no active socket or no version, for example after a failed connect, the map is
    // left as it was.
    if (curl_easy_getinfo(FCurl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        curl_easy_getinfo(FCurl, CURLINFO_HTTP_VERSION, &version) != CURLE_OK)
        return;
    const auto connection = FConnections.find(socket);
    if (connection != FConnections.end())
        connection->second.Multiplexed = version >= CURL_HTTP_VERSION_2_0;
}

bool TCurlEasy::KeptConnectionStale() const {
    FPolled.clear();
    for (const auto& [socket, connection] : FConnections)
        FPolled.push_back({socket, short(connection.Multiplexed ? POLLRDHUP : POLLIN), 0});
    // A timeout of 0 checks without waiting. Any ready socket, and also a poll result of -1, makes
    // the answer true.
    return !FPolled.empty() && ::poll(FPolled.data(), FPolled.size(), 0) != 0;
}
