#include "data/db/session_pool.h"

#include "data/db/figure_job.h"
#include "platform/parts_runner.h"

#include <chrono>

namespace {

// How long a stop waits for a cancelled statement to end before it cancels again.
constexpr std::chrono::milliseconds CancelAgainAfter{50};
// How long cancels may leave a statement running before its session's link is ended instead.
constexpr std::chrono::seconds AbortAfter{3};

// Closes sessions, whatever their client says meanwhile.
void CloseSessions(std::vector<std::unique_ptr<IDriverConnection>>& sessions) {
    for (std::unique_ptr<IDriverConnection>& session : sessions) {
        try {
            session.reset();
        } catch (...) {
        }
    }
}

} // namespace

TSessionPool::~TSessionPool() {
    Close();
}

void TSessionPool::CancelUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& ended,
                               const std::function<bool()>& done, const std::function<void(bool)>& cancel) {
    const auto abortFrom = std::chrono::steady_clock::now() + AbortAfter;
    while (!done()) {
        cancel(std::chrono::steady_clock::now() >= abortFrom);
        ended.wait_for(lock, CancelAgainAfter, done);
    }
}

std::unique_ptr<IDriverConnection> TSessionPool::Lend() {
    // A login begun ahead is waited for by joining its thread, outside the lock, which it takes to hand its
    // session over; a second caller meanwhile finds no thread and goes on to the idle ones.
    std::thread ahead;
    {
        const std::lock_guard lock(FLock);
        ahead = std::move(FAhead);
    }
    if (ahead.joinable())
        ahead.join();
    {
        const std::lock_guard lock(FLock);
        if (std::unique_ptr<IDriverConnection> idle = TakeIdle())
            return idle;
    }
    return FOrigin.OpenSibling();
}

std::unique_ptr<IDriverConnection> TSessionPool::TakeIdle() {
    if (FIdle.empty())
        return nullptr;
    std::unique_ptr<IDriverConnection> session = std::move(FIdle.back());
    FIdle.pop_back();
    return session;
}

void TSessionPool::Keep(std::unique_ptr<IDriverConnection> session) {
    const std::lock_guard lock(FLock);
    FIdle.push_back(std::move(session));
}

void TSessionPool::OpenAhead() {
    const std::lock_guard lock(FLock);
    if (!FIdle.empty() || FOpeningAhead)
        return;
    if (FAhead.joinable())
        FAhead.join(); // it has given its session: it only returns
    FOpeningAhead = true;
    FAhead = std::thread([this] {
        std::unique_ptr<IDriverConnection> session;
        try {
            session = FOrigin.OpenSibling();
        } catch (...) {
        }
        const std::lock_guard done(FLock);
        if (session)
            FIdle.push_back(std::move(session));
        FOpeningAhead = false;
    });
}

size_t TSessionPool::OpenCount() const {
    const std::lock_guard lock(FLock);
    size_t open = FIdle.size();
    for (const TSlot& slot : FSlots)
        open += slot.Session ? 1 : 0;
    return open;
}

void TSessionPool::Close() {
    {
        const std::lock_guard lock(FJobs->Lock);
        for (TFigureJob* job : FJobs->List)
            job->Detach();
        FJobs->List.clear();
    }
    // As in Lend: the login begun ahead hands its session over under the lock, so it is joined outside it.
    std::thread ahead;
    {
        const std::lock_guard lock(FLock);
        ahead = std::move(FAhead);
    }
    if (ahead.joinable())
        ahead.join();
    std::vector<std::unique_ptr<IDriverConnection>> sessions;
    {
        const std::lock_guard lock(FLock);
        for (TSlot& slot : FSlots)
            if (slot.Session)
                sessions.push_back(std::move(slot.Session));
        FSlots.clear();
        for (std::unique_ptr<IDriverConnection>& session : FIdle)
            sessions.push_back(std::move(session));
        FIdle.clear();
    }
    CloseSessions(sessions);
}

void TSessionPool::StopAll(size_t count) {
    std::unique_lock lock(FLock);
    for (size_t i = 0; i < count; ++i)
        FSlots[i].Stopped = true;
    CancelUntil(
        lock, FPartEnded,
        [&] {
            for (size_t i = 0; i < count; ++i)
                if (FSlots[i].Working)
                    return false;
            return true;
        },
        [&](bool abort) {
            for (size_t i = 0; i < count; ++i)
                if (FSlots[i].Working)
                    abort ? FSlots[i].Session->AbortRunning() : FSlots[i].Session->CancelRunning();
        });
}

void TSessionPool::RunPart(size_t i, const std::function<void(size_t, IDriverConnection&)>& work) {
    IDriverConnection* session = nullptr;
    {
        std::unique_lock lock(FLock);
        session = FSlots[i].Session.get();
        if (!session && !FSlots[i].Stopped) {
            lock.unlock();
            std::unique_ptr<IDriverConnection> opened = FOrigin.OpenSibling();
            lock.lock();
            session = opened.get();
            FSlots[i].Session = std::move(opened);
        }
        if (FSlots[i].Stopped)
            return; // another part failed meanwhile
        FSlots[i].Working = true;
    }
    struct TEnd {
        TSessionPool& Pool;
        size_t Part;
        ~TEnd() {
            {
                const std::lock_guard lock(Pool.FLock);
                Pool.FSlots[Part].Working = false;
            }
            Pool.FPartEnded.notify_all();
        }
    } end{*this, i};
    work(i, *session);
}

void TSessionPool::RunBeside(size_t count, const std::function<void(size_t, IDriverConnection&)>& work,
                             const std::function<void()>& own) {
    {
        const std::lock_guard lock(FLock);
        if (FSlots.size() < count)
            FSlots.resize(count);
    }
    const TPartsRunner::TOutcome outcome = TPartsRunner::Run(
        count, [&](size_t i) { RunPart(i, work); }, own, [&] { StopAll(count); });
    // A session whose work failed or was stopped is closed: a cancel may still be pending on it.
    std::vector<std::unique_ptr<IDriverConnection>> dropped;
    {
        const std::lock_guard lock(FLock);
        for (size_t i = 0; i < count; ++i) {
            TSlot& slot = FSlots[i];
            if ((outcome.Errors[i] || slot.Stopped) && slot.Session)
                dropped.push_back(std::move(slot.Session));
            slot.Stopped = false;
        }
    }
    CloseSessions(dropped);
    if (const std::exception_ptr first = outcome.First())
        std::rethrow_exception(first);
}
