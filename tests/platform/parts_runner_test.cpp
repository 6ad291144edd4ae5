#include "platform/parts_runner.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::string What(const std::exception_ptr& AError) {
    try {
        if (AError)
            std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

// Every part and the own part run, each once, beside one another.
TEST(PartsRunner, RunsEveryPartAndTheOwnOne) {
    std::atomic<int> ran{0}, own{0}, stops{0};
    std::vector<std::atomic<int>> byPart(6);
    const TPartsRunner::TOutcome outcome = TPartsRunner::Run(
        6, [&](size_t i) { ++byPart[i]; ++ran; }, [&] { ++own; }, [&] { ++stops; });
    EXPECT_EQ(ran, 6);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(stops, 0);
    for (const auto& count : byPart)
        EXPECT_EQ(count, 1);
    EXPECT_EQ(outcome.First(), nullptr);
    EXPECT_EQ(outcome.FirstFailed, 6u);
}

// A part that fails stops the others once; the waiting parts see the stop and fail after it, and the
// cause (not a stop that followed it) comes back first. An own error comes before every part's.
TEST(PartsRunner, AFailureStopsTheOthersOnceAndTheCauseComesFirst) {
    for (const bool ownFails : {false, true}) {
        std::atomic<bool> stopped{false};
        std::atomic<int> stops{0};
        const TPartsRunner::TOutcome outcome = TPartsRunner::Run(
            4,
            [&](size_t i) {
                if (i == 2)
                    throw std::runtime_error("part 2 failed");
                while (!stopped)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                throw std::runtime_error("stopped");
            },
            [&] {
                if (ownFails) {
                    while (!stopped)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    throw std::runtime_error("own failed");
                }
            },
            [&] {
                ++stops;
                stopped = true;
            });
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(outcome.FirstFailed, 2u);
        EXPECT_EQ(What(outcome.First()), ownFails ? "own failed" : "part 2 failed");
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(What(outcome.Errors[i]), i == 2 ? "part 2 failed" : "stopped") << i;
    }
}
