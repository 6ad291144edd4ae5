#pragma once

#include "support/peer_process.h"

#include <QString>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 that answers with the bytes a test gives, to see what a client makes of a
// server that misbehaves: on a kept connection between calls, in its headers, in its body. It serves one
// connection at a time, reading request after request on it until the client closes it, and does the
// steps in order, one per request read. Given a certificate, it speaks TLS (HTTP/1.1 only), the bytes
// going inside it.
class RawHttpServer {
public:
    struct TStep {
        std::string Reply;  // the answer's bytes, as they go out
        std::string After;  // bytes sent once the answer is out: stray bytes, a 408, an unasked reply
        bool Close = false; // closes the connection after them
        bool Hold = false;  // keeps the connection open, sending nothing more, until the test ends
        // After and Close wait for Release: they come between two calls, once the client has read the
        // answer (sent with it, the client would read them as part of the answer).
        bool Between = false;
    };

    explicit RawHttpServer(std::vector<TStep> ASteps, const TestCertificate* ATls = nullptr);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    QString Url() const;
    // Lets the server go on with what comes after the answer of step AStep (counting from 1), and waits
    // until it has done that step in full.
    void Release(int AStep);
    // Waits until the server has done step AStep in full.
    void WaitForStep(int AStep);
    int Connections() const;
    int Requests() const;

    // An HTTP/1.1 200 answer with ABody and a Content-Length, plus AHeaders ("Name: value\r\n" lines).
    static std::string Answer(const std::string& ABody, const std::string& AHeaders = {});

private:
    class TConnection;
    void Run();
    void Serve(TConnection& AConnection);
    // Reads one request (headers and a body of its Content-Length); false when the client closed.
    bool ReadRequest(TConnection& AConnection, std::string& ABuffer);
    void Done(bool AHold);

    std::vector<TStep> FSteps;
    struct ssl_ctx_st* FTls = nullptr;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    int FDone = 0;
    int FReleased = 0;
    int FConnections = 0;
    int FRequests = 0;
    bool FStopping = false;
    std::thread FThread;
};
