/*
 * Starts each part on a jthread and runs the own part on the calling thread. The first failure
 * records its part's index by compare-exchange, and an atomic flag lets only that first failure
 * call AStop.
 */
#include "platform/parts_runner.h"

#include <atomic>
#include <thread>

TPartsRunner::TOutcome TPartsRunner::Run(size_t ACount, const std::function<void(size_t)>& APart,
                                         const std::function<void()>& AOwn, const std::function<void()>& AStop) {
    TOutcome outcome{std::vector<std::exception_ptr>(ACount), nullptr, ACount};
    std::atomic<size_t> failed = ACount;
    std::atomic<bool> stopping = false;
    auto fail = [&](size_t APartFailed) {
        size_t none = ACount;
        if (APartFailed < ACount)
            failed.compare_exchange_strong(none, APartFailed);
        if (!stopping.exchange(true) && AStop)
            AStop();
    };
    auto run = [&](size_t AIndex) {
        try {
            APart(AIndex);
        } catch (...) {
            outcome.Errors[AIndex] = std::current_exception();
            fail(AIndex);
        }
    };
    {
        std::vector<std::jthread> threads; // joined when they go, also when starting one fails
        try {
            threads.reserve(ACount);
            for (size_t i = 0; i < ACount; ++i)
                threads.emplace_back(run, i);
            if (AOwn)
                AOwn();
        } catch (...) {
            outcome.Own = std::current_exception();
            fail(ACount);
        }
    }
    // This is read only after the block above has closed, when every jthread has joined, so no
    // part can still write failed or Errors.
    outcome.FirstFailed = failed;
    return outcome;
}
