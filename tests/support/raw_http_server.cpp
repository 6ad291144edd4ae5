#include "support/raw_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

RawHttpServer::RawHttpServer(std::vector<TStep> ASteps) : FSteps(std::move(ASteps)) {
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
}

QString RawHttpServer::Url() const {
    return QStringLiteral("http://127.0.0.1:%1/service").arg(FPort);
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
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int socket = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            std::lock_guard lock(FLock);
            ++FConnections;
        }
        Serve(socket);
        ::close(socket);
    }
}

void RawHttpServer::Serve(int ASocket) {
    const auto send = [&](const std::string& ABytes) {
        for (size_t at = 0; at < ABytes.size();) {
            const ssize_t n = ::send(ASocket, ABytes.data() + at, ABytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    };
    std::string buffer;
    while (ReadRequest(ASocket, buffer)) {
        size_t step = 0;
        {
            std::lock_guard lock(FLock);
            step = size_t(FRequests++);
        }
        if (step >= FSteps.size())
            return Done(false);
        const TStep& s = FSteps[step];
        send(s.Reply);
        if (s.Between) {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [&] { return FReleased > int(step) || FStopping; });
        }
        send(s.After);
        if (s.Close)
            ::shutdown(ASocket, SHUT_RDWR);
        Done(s.Hold);
        if (s.Close || s.Hold)
            return;
    }
}

bool RawHttpServer::ReadRequest(int ASocket, std::string& ABuffer) {
    const auto more = [&] {
        char chunk[16384];
        pollfd fds[2] = {{ASocket, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return false;
        const ssize_t n = ::recv(ASocket, chunk, sizeof(chunk), 0);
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
