#pragma once

#include "data/db/db_driver.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Sessions of one database beside a connection's own, so that statements run at once on several threads.
// Each is opened by the thread that first needs it and kept for the next run; one whose work failed or
// was stopped is closed (a stop may still be pending on it, and would hit its next statement).
class TFigureJob;

class TSessionPool {
public:
    // The jobs that run on the pool's sessions, shared with them so that a job going away after the pool
    // finds it still there.
    struct TJobs {
        std::mutex Lock;
        std::vector<TFigureJob*> List;
    };

    explicit TSessionPool(const IDriverConnection& origin) : FOrigin(origin) {}
    ~TSessionPool();
    TSessionPool(const TSessionPool&) = delete;
    TSessionPool& operator=(const TSessionPool&) = delete;

    // Runs work(i, session) for i in 0..count-1, each on a thread and a session of its own, while own()
    // runs on the calling thread; returns when all have ended. When one fails, the statements the others
    // still run are stopped (own's is waited for: its session is not the pool's), a part not yet begun
    // does not begin, and the first error goes on, own's first.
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
    // Ends the jobs that run on the pool's sessions first (they use it no more), then closes the sessions.
    void Close();
    const std::shared_ptr<TJobs>& Jobs() const { return FJobs; }

    // Cancels what a session runs until done() holds, waiting on ended (notified under lock) between
    // tries: a cancel that reaches the server before the statement it is meant for is lost. The server may
    // also leave a statement running through every cancel (seen with Firebird 3 on a busy machine): past a
    // few seconds cancel(true) is asked to end the sessions' links instead.
    static void CancelUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& ended,
                            const std::function<bool()>& done, const std::function<void(bool)>& cancel);

private:
    struct TSlot {
        std::unique_ptr<IDriverConnection> Session;
        bool Stopped = false; // the run failed: the part does not begin, or its statement is cancelled
        bool Working = false; // the part's work runs on the session
    };
    // Runs part i of a run on its slot's session, unless the run was stopped first.
    void RunPart(size_t i, const std::function<void(size_t, IDriverConnection&)>& work);
    // Stops the parts of the run's first count slots and returns once none of them works any more.
    void StopAll(size_t count);
    // An idle session or none; the caller holds FLock.
    std::unique_ptr<IDriverConnection> TakeIdle();

    const IDriverConnection& FOrigin;
    const std::shared_ptr<TJobs> FJobs = std::make_shared<TJobs>();
    mutable std::mutex FLock; // guards what follows
    std::condition_variable FPartEnded;
    std::vector<TSlot> FSlots;
    std::vector<std::unique_ptr<IDriverConnection>> FIdle; // kept from Lend
    std::thread FAhead;                                    // the login begun ahead
    bool FOpeningAhead = false;
};
