#pragma once

#include <vector>

// A server on the loopback that accepts connections and never answers them: a peer that hangs. The
// connections it took stay open until it goes.
class TSilentServer {
public:
    TSilentServer();
    ~TSilentServer();
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;

    int Port() const { return FPort; }
    // The listening socket, readable when a connection waits (for a QSocketNotifier).
    int Socket() const { return FListen; }
    // Takes the next connection once one comes (waiting up to ATimeoutMs); false when none came.
    bool Accept(int ATimeoutMs = 0);
    int Accepted() const { return int(FHeld.size()); }

private:
    int FListen = -1;
    int FPort = 0;
    std::vector<int> FHeld;
};
