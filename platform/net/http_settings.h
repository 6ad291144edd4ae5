#pragma once

#include <QString>

// Transport settings of every HTTP client. Certificates are always verified and TLS 1.2 is the least.
struct THttpSettings {
    QString CAFile; // trusted certificates (PEM) of a test server; empty = $QZ_CA_FILE, else the system store
    long ConnectTimeoutSec = 30; // connection set-up
    long LowSpeedTimeSec = 60;   // abort when slower than one byte per second for this long

    // The settings of the process, which every client uses unless it is given others.
    static THttpSettings Current();
    static void SetCurrent(const THttpSettings& ASettings);
};
