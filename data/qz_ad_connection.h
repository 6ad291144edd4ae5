#pragma once

#include "data/db/connection.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class QTimer;

// The library's connection. On SQL Server it reads uncommitted data; it caches the server's engine
// version; and with ConnSupply it watches the database link: once a minute a connection of its own, on a
// thread of its own, asks the server for the time, and when that fails the program is restarted (through
// the program-exit hook).
class TQzAdConnection : public TConnection {
public:
    explicit TQzAdConnection(TComponent* AOwner = nullptr);
    ~TQzAdConnection() override;

    // Switches the link watch on.
    bool ConnSupply = false;

    // The engine version the server reports ("3.0.11" on Firebird, "15.0.2000.5" on SQL Server); read once
    // per connection, cleared when it closes; empty for other drivers.
    QString GetDBEngineVersion();

    void SetConnected(bool Value) override;

    // The watch's interval in milliseconds (60000).
    int LinkWatchInterval() const;
    void SetLinkWatchInterval(int Milliseconds);
    // One tick of the watch: starts a link test when ConnSupply is on and the connection is open.
    void CheckLink();
    // Link tests that have ended (passed or not), for those who wait for one.
    int LinkChecksDone() const;

private:
    struct TWatchState {
        std::atomic<int> Done{0};
        std::atomic<bool> Running{false};
        std::mutex Lock; // held while a test's verdict is acted on, so that none is once the watch stopped
        bool Stopped = false;
    };

    QString FDBEngineVersion;
    std::unique_ptr<QTimer> FTimer;
    std::shared_ptr<TWatchState> FWatch;
};
