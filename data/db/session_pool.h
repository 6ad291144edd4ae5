#pragma once

#include "data/db/db_driver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Sessions of one database beside a connection's own, so that statements run at once on several threads.
// Each is opened by the thread that first needs it and kept for the next run; one whose work failed or
// was stopped is closed (a stop may still be pending on it, and would hit its next statement).
class TSessionPool {
public:
    explicit TSessionPool(const IDriverConnection& origin) : FOrigin(origin) {}
    ~TSessionPool();
    TSessionPool(const TSessionPool&) = delete;
    TSessionPool& operator=(const TSessionPool&) = delete;

    // Runs work(i, session) for i in 0..count-1, each on a thread and a session of its own, while own()
    // runs on the calling thread; returns when all have ended. When one fails, the statements the others
    // still run are stopped (own's is waited for: its session is not the pool's) and the first error goes
    // on, own's first.
    void RunBeside(size_t count, const std::function<void(size_t, IDriverConnection&)>& work,
                   const std::function<void()>& own);
    // A session for work of its own on the calling thread: an idle one the pool kept, else one opened
    // now. Given back with Keep when the work went well; one whose work failed or was stopped is closed.
    std::unique_ptr<IDriverConnection> Lend();
    void Keep(std::unique_ptr<IDriverConnection> session);
    // Opens a session on a thread of its own where none is idle, so that the work a caller expects soon
    // does not wait for the login; Lend waits for that session rather than open another. An opening that
    // fails is dropped (the next Lend tries again and reports).
    void OpenAhead();
    // Sessions open now.
    size_t OpenCount() const;
    void Close();

private:
    struct TSlot {
        std::unique_ptr<IDriverConnection> Session;
        bool Stopped = false;
    };
    // Stops the statements of the run's first count sessions.
    void StopAll(size_t count);
    // An idle session or none; the caller holds FLock.
    std::unique_ptr<IDriverConnection> TakeIdle();

    const IDriverConnection& FOrigin;
    mutable std::mutex FLock; // guards the slots while a run's threads open sessions and stop one another
    std::vector<TSlot> FSlots;
    std::vector<std::unique_ptr<IDriverConnection>> FIdle; // kept from Lend, guarded by FLock
    std::thread FAhead;                                    // the login begun ahead, guarded by FLock
    bool FOpeningAhead = false;                            // guarded by FLock
};
