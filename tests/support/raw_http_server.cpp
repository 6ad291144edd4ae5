#include "support/raw_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// One accepted connection, plain or inside TLS.
class RawHttpServer::TConnection {
public:
    TConnection(int ASocket, SSL_CTX* ATls) : FSocket(ASocket) {
        // What comes between calls goes out at once, not held back until the client acknowledges the
        // answer (Nagle): the test's next call must find it there.
        const int on = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (!ATls)
            return;
        FSsl = SSL_new(ATls);
        SSL_set_fd(FSsl, FSocket);
        if (SSL_accept(FSsl) != 1)
            FBroken = true;
    }
    ~TConnection() {
        SSL_free(FSsl);
        ::close(FSocket);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    bool Broken() const { return FBroken; }
    int Socket() const { return FSocket; }
    // Whether bytes wait that poll cannot see (inside a TLS record already read).
    bool Pending() const { return FSsl && SSL_pending(FSsl) > 0; }
    ssize_t Receive(char* ABuffer, size_t ASize) {
        return FSsl ? SSL_read(FSsl, ABuffer, int(ASize)) : ::recv(FSocket, ABuffer, ASize, 0);
    }
    void Send(const std::string& ABytes) {
        for (size_t at = 0; at < ABytes.size();) {
            const ssize_t n = FSsl ? SSL_write(FSsl, ABytes.data() + at, int(ABytes.size() - at))
                                   : ::send(FSocket, ABytes.data() + at, ABytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    }
    // A TLS connection says so first (close_notify), as servers do.
    void Close() {
        if (FSsl)
            SSL_shutdown(FSsl);
        ::shutdown(FSocket, SHUT_RDWR);
    }

private:
    int FSocket;
    SSL* FSsl = nullptr;
    bool FBroken = false;
};

RawHttpServer::RawHttpServer(std::vector<TStep> ASteps, const TestCertificate* ATls)
    : FSteps(std::move(ASteps)) {
    if (ATls) {
        FTls = SSL_CTX_new(TLS_server_method());
        if (!FTls || SSL_CTX_use_certificate_chain_file(FTls, ATls->Cert.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FTls, ATls->Key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the raw HTTP server cannot load its certificate");
    }
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FListen, 8) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(FWake, O_CLOEXEC) != 0)
        throw std::runtime_error("the raw HTTP server cannot listen");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Run(); });
}

RawHttpServer::~RawHttpServer() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    [[maybe_unused]] const ssize_t n = ::write(FWake[1], "x", 1);
    FThread.join();
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
    SSL_CTX_free(FTls);
}

QString RawHttpServer::Url() const {
    return QStringLiteral("%1://127.0.0.1:%2/service").arg(QLatin1String(FTls ? "https" : "http")).arg(FPort);
}

void RawHttpServer::Release(int AStep) {
    {
        std::lock_guard lock(FLock);
        FReleased = std::max(FReleased, AStep);
    }
    FChanged.notify_all();
    WaitForStep(AStep);
}

void RawHttpServer::WaitForStep(int AStep) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FDone >= AStep; });
}

int RawHttpServer::Connections() const {
    std::lock_guard lock(FLock);
    return FConnections;
}

int RawHttpServer::Requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

std::string RawHttpServer::Answer(const std::string& ABody, const std::string& AHeaders) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(ABody.size()) + "\r\n" + AHeaders + "\r\n" + ABody;
}

void RawHttpServer::Done(bool AHold) {
    {
        std::lock_guard lock(FLock);
        ++FDone;
    }
    FChanged.notify_all();
    if (AHold) { // until the test ends
        pollfd wake{FWake[0], POLLIN, 0};
        ::poll(&wake, 1, -1);
    }
}

void RawHttpServer::Run() {
    // A client gone while TLS writes to it gives EPIPE here, not a signal (OpenSSL writes with write()).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int socket = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        TConnection connection(socket, FTls);
        if (connection.Broken())
            continue;
        {
            std::lock_guard lock(FLock);
            ++FConnections;
        }
        Serve(connection);
    }
}

void RawHttpServer::Serve(TConnection& AConnection) {
    std::string buffer;
    while (ReadRequest(AConnection, buffer)) {
        size_t step = 0;
        {
            std::lock_guard lock(FLock);
            step = size_t(FRequests++);
        }
        if (step >= FSteps.size())
            return Done(false);
        const TStep& s = FSteps[step];
        AConnection.Send(s.Reply);
        if (s.Between) {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [&] { return FReleased > int(step) || FStopping; });
        }
        AConnection.Send(s.After);
        if (s.Close)
            AConnection.Close();
        Done(s.Hold);
        if (s.Close || s.Hold)
            return;
    }
}

bool RawHttpServer::ReadRequest(TConnection& AConnection, std::string& ABuffer) {
    const auto more = [&] {
        char chunk[16384];
        pollfd fds[2] = {{AConnection.Socket(), POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (!AConnection.Pending() && (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)))
            return false;
        const ssize_t n = AConnection.Receive(chunk, sizeof(chunk));
        if (n <= 0)
            return false;
        ABuffer.append(chunk, size_t(n));
        return true;
    };
    size_t end;
    while ((end = ABuffer.find("\r\n\r\n")) == std::string::npos)
        if (!more())
            return false;
    std::string head = ABuffer.substr(0, end);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = head.find("content-length:");
    const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
    while (ABuffer.size() < end + 4 + length)
        if (!more())
            return false;
    ABuffer.erase(0, end + 4 + length);
    return true;
}
