#include "data/db/session_pool.h"

#include <atomic>
#include <stdexcept>
#include <thread>

TSessionPool::~TSessionPool() {
    Close();
}

size_t TSessionPool::OpenCount() const {
    size_t open = 0;
    for (const auto& slot : FSlots)
        open += slot->Session ? 1 : 0;
    return open;
}

void TSessionPool::Close() {
    for (auto& slot : FSlots) {
        try {
            slot->Session.reset();
        } catch (...) {
        }
    }
    FSlots.clear();
}

void TSessionPool::StopAll(std::vector<std::unique_ptr<TSlot>>& taken) {
    for (auto& slot : taken) {
        const std::lock_guard lock(slot->Lock);
        slot->Stopped = true;
        if (slot->Session)
            slot->Session->CancelRunning();
    }
}

void TSessionPool::RunBeside(size_t count, const std::function<void(size_t, IDriverConnection&)>& work,
                             const std::function<void()>& own) {
    while (FSlots.size() < count)
        FSlots.push_back(std::make_unique<TSlot>());
    std::vector<std::unique_ptr<TSlot>> taken(count);
    for (size_t i = 0; i < count; ++i) {
        taken[i] = std::move(FSlots[i]);
        taken[i]->Stopped = false;
    }
    std::vector<std::exception_ptr> errors(count);
    std::exception_ptr ownError;
    std::atomic<size_t> failed = count; // the part that failed first; count: none, or own
    std::atomic<bool> stopping = false;
    auto fail = [&](size_t part) {
        size_t none = count;
        if (part < count)
            failed.compare_exchange_strong(none, part);
        if (!stopping.exchange(true))
            StopAll(taken);
    };
    auto run = [&](size_t i) {
        TSlot& slot = *taken[i];
        try {
            if (!slot.Session) {
                std::unique_ptr<IDriverConnection> session = FOrigin.OpenSibling();
                const std::lock_guard lock(slot.Lock);
                slot.Session = std::move(session);
                if (slot.Stopped)
                    throw std::runtime_error("stopped"); // another part failed meanwhile
            }
            work(i, *slot.Session);
        } catch (...) {
            errors[i] = std::current_exception();
            fail(i);
        }
    };
    {
        std::vector<std::jthread> threads; // joined when they go, also when starting one fails
        try {
            threads.reserve(count);
            for (size_t i = 0; i < count; ++i)
                threads.emplace_back(run, i);
            own();
        } catch (...) {
            ownError = std::current_exception();
            fail(count);
        }
    }
    const std::exception_ptr first = ownError ? ownError : failed < count ? errors[failed] : nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (errors[i] || taken[i]->Stopped) {
            try {
                taken[i]->Session.reset();
            } catch (...) {
            }
        }
        FSlots[i] = std::move(taken[i]);
    }
    if (first)
        std::rethrow_exception(first);
}
