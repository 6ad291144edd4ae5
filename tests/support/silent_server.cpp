#include "support/silent_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

TSilentServer::TSilentServer() : FListen(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListen, 8) != 0 || getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the silent server cannot listen");
    FPort = ntohs(address.sin_port);
}

TSilentServer::~TSilentServer() {
    for (int held : FHeld)
        close(held);
    close(FListen);
}

bool TSilentServer::Accept(int ATimeoutMs) {
    pollfd waiting{FListen, POLLIN, 0};
    if (poll(&waiting, 1, ATimeoutMs) != 1)
        return false;
    const int held = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (held < 0)
        return false;
    FHeld.push_back(held);
    return true;
}
