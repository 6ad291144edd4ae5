#include "data/db/session_pool.h"

#include "platform/parts_runner.h"

#include <stdexcept>

TSessionPool::~TSessionPool() {
    Close();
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
    if (FAhead.joinable())
        FAhead.join();
    const std::lock_guard lock(FLock);
    for (TSlot& slot : FSlots) {
        try {
            slot.Session.reset();
        } catch (...) {
        }
    }
    FSlots.clear();
    for (std::unique_ptr<IDriverConnection>& session : FIdle) {
        try {
            session.reset();
        } catch (...) {
        }
    }
    FIdle.clear();
}

void TSessionPool::StopAll(size_t count) {
    const std::lock_guard lock(FLock);
    for (size_t i = 0; i < count; ++i) {
        TSlot& slot = FSlots[i];
        slot.Stopped = true;
        if (slot.Session)
            slot.Session->CancelRunning();
    }
}

void TSessionPool::RunBeside(size_t count, const std::function<void(size_t, IDriverConnection&)>& work,
                             const std::function<void()>& own) {
    {
        const std::lock_guard lock(FLock);
        if (FSlots.size() < count)
            FSlots.resize(count);
    }
    auto run = [&](size_t i) {
        IDriverConnection* session = nullptr;
        {
            std::unique_lock lock(FLock);
            session = FSlots[i].Session.get();
            if (!session) {
                lock.unlock();
                std::unique_ptr<IDriverConnection> opened = FOrigin.OpenSibling();
                lock.lock();
                session = opened.get();
                FSlots[i].Session = std::move(opened);
            }
            if (FSlots[i].Stopped)
                throw std::runtime_error("stopped"); // another part failed meanwhile
        }
        work(i, *session);
    };
    const TPartsRunner::TOutcome outcome = TPartsRunner::Run(count, run, own, [&] { StopAll(count); });
    const std::exception_ptr first = outcome.First();
    const std::vector<std::exception_ptr>& errors = outcome.Errors;
    for (size_t i = 0; i < count; ++i) {
        if (errors[i] || FSlots[i].Stopped) {
            try {
                FSlots[i].Session.reset();
            } catch (...) {
            }
        }
        FSlots[i].Stopped = false;
    }
    if (first)
        std::rethrow_exception(first);
}
