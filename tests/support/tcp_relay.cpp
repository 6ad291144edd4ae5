/*
 * Relays loopback TCP connections on a thread of its own. The constructor binds a kernel-chosen
 * port and starts Run, which polls a wake pipe, the listening socket and both sockets of each
 * client/upstream pair, and copies the bytes across. The test thread reaches the relay thread only
 * through the pipes: a byte on FWake makes it drop every pair ('r' with a reset, 'q' before it
 * quits), and after a drop other than 'q' it echoes the byte on FDone. ResetAll then waits until
 * the kernel shows no client socket still connected to the relay.
 */
#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(int APort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(APort));
    return address;
}

} // namespace

TcpRelay::TcpRelay(int AUpstreamPort) : FUpstreamPort(AUpstreamPort) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into address.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListen, 16) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(FWake) != 0 ||
        ::pipe(FDone) != 0)
        throw std::runtime_error("the relay could not listen");
    FPort = ntohs(address.sin_port);
    // The thread starts only after every descriptor it polls exists.
    FThread = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
    // 'q' makes Run drop every pair without a reset and return, so the join ends.
    const char quit = 'q';
    (void)::write(FWake[1], &quit, 1);
    FThread.join();
    // The descriptors are closed only after the join, so the thread never polls a closed one.
    for (int fd : {FListen, FWake[0], FWake[1], FDone[0], FDone[1]})
        ::close(fd);
}

void TcpRelay::ResetAll() {
    const char reset = 'r';
    char done = 0;
    // The relay thread writes to FDone only after it has closed every pair, so this read blocks
    // until then.
    if (::write(FWake[1], &reset, 1) != 1 || ::read(FDone[0], &done, 1) != 1)
        throw std::runtime_error("the relay did not answer");
    // Until the resets have reached the clients: none of their connections to the relay is open any more.
    const auto start = std::chrono::steady_clock::now();
    // An RST sent by the relay may not yet have reached the client's socket, so /proc is polled
    // every millisecond for up to 60 seconds.
    while (ClientsConnected())
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            throw std::runtime_error("the relay's resets did not reach the clients");
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether a connection to the relay's port is still open on the client's side (the kernel's table of
// IPv4 connections, state ESTABLISHED).
bool TcpRelay::ClientsConnected() const {
    std::ifstream table("/proc/net/tcp");
    char port[8];
    // /proc/net/tcp writes ports as four upper-case hex digits after a colon: port 8080 is
    // ":1F90".
    std::snprintf(port, sizeof port, ":%04X", unsigned(FPort));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // On a client's socket the remote address is the relay's port. State "01" is ESTABLISHED,
        // and the size check keeps the compare inside the string.
        if (remote.size() > 5 && remote.compare(remote.size() - 5, 5, port) == 0 && state == "01")
            return true;
    }
    return false;
}

void TcpRelay::Run() {
    for (;;) {
        // The order is wake, listen, then each pair's client and upstream, so pair i sits at 2+2i
        // and 3+2i.
        std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
        for (const TPair& pair : FPairs) {
            fds.push_back({pair.Client, POLLIN, 0});
            fds.push_back({pair.Upstream, POLLIN, 0});
        }
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        // A command takes precedence: any other readiness in this round is left for a later poll.
        if (fds[0].revents) {
            char command = 0;
            (void)::read(FWake[0], &command, 1);
            while (!FPairs.empty())
                Drop(FPairs.size() - 1, command == 'r');
            if (command == 'q')
                return;
            (void)::write(FDone[1], &command, 1);
            continue;
        }
        const size_t polled = FPairs.size(); // a pair accepted now waits for the next round
        if (fds[1].revents)
            Accept();
        // Counting down means that Drop(i), which erases element i, never shifts the pairs still
        // to be visited, whose pollfd entries stay aligned.
        for (size_t i = polled; i-- > 0;) {
            const pollfd& client = fds[2 + 2 * i];
            const pollfd& upstream = fds[3 + 2 * i];
            // End of file or an error in either direction closes both sockets. When the client
            // side fails, the upstream side is not pumped.
            if ((client.revents && !Pump(client.fd, upstream.fd)) ||
                (upstream.revents && !Pump(upstream.fd, client.fd)))
                Drop(i, false);
        }
    }
}

void TcpRelay::Accept() {
    const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(FUpstreamPort);
    // If the upstream connection fails, the client is closed at once and sees its connection end.
    if (upstream < 0 ||
        ::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (upstream >= 0)
            ::close(upstream);
        return;
    }
    FPairs.push_back({client, upstream});
}

// Blocking writes: the peers are the test's own client and a local server, which read as they go.
bool TcpRelay::Pump(int AFrom, int ATo) {
    char buffer[16384];
    // A return of 0 means the sender closed, and a negative one means an error; both end the pair.
    const ssize_t n = ::read(AFrom, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    // The loop repeats short writes until all n bytes are sent.
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = ::write(ATo, buffer + sent, size_t(n - sent));
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

void TcpRelay::Drop(size_t AIndex, bool AReset) {
    // The pair is copied before the erase, which invalidates references into FPairs.
    const TPair pair = FPairs[AIndex];
    FPairs.erase(FPairs.begin() + std::ptrdiff_t(AIndex));
    if (AReset) {
        const linger hard{1, 0}; // close sends RST
        ::setsockopt(pair.Client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(pair.Client);
    ::close(pair.Upstream);
}
