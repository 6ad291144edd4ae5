#pragma once

#include <QString>
#include <atomic>
#include <thread>
#include <vector>

// A TCP relay on 127.0.0.1 in front of a server: passes the bytes of each connection both ways, and ends
// every connection it holds with a reset (RST, not FIN) when told, as a server or a middlebox that drops
// its state does.
class TcpRelay {
public:
    explicit TcpRelay(int AUpstreamPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return FPort; }
    // Resets the connections open now; returns once the clients have seen it.
    void ResetAll();

private:
    struct TPair {
        int Client;
        int Upstream;
    };
    void Run();
    void Accept();
    bool Pump(int AFrom, int ATo);
    void Drop(size_t AIndex, bool AReset);
    bool ClientsConnected() const;

    int FUpstreamPort;
    int FListen = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    int FDone[2] = {-1, -1};
    std::vector<TPair> FPairs;
    std::thread FThread;
};
