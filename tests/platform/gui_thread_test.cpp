// A hand-over to the GUI thread that never runs (the application ended first: its pending events were
// dropped) lets the waiting thread go; one that runs is waited for, its error raised to the caller.
#include "platform/exception.h"
#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(GuiThread, AHandOverDroppedUnrunLetsTheCallerGo) {
    std::atomic<bool> returned{false};
    bool ran = false;
    std::thread worker([&] {
        RunOnGuiThread([&] { ran = true; });
        returned = true;
    });
    // As the application's end drops them, without running them: every pending event of this thread.
    const QDeadlineTimer deadline(30000);
    while (!returned && !deadline.hasExpired()) {
        QCoreApplication::removePostedEvents(nullptr);
        QThread::yieldCurrentThread();
    }
    const bool ended = returned;
    if (ended)
        worker.join();
    else
        worker.detach(); // stuck for ever: the test has failed
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ran);
}

TEST(GuiThread, AHandOverThatRunsIsWaitedForAndRaises) {
    std::exception_ptr error;
    std::atomic<bool> finished{false};
    int ran = 0;
    std::thread worker([&] {
        RunOnGuiThread([&] { ++ran; });
        try {
            RunOnGuiThread([] { throw Exception(QStringLiteral("on the GUI thread")); });
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    });
    const QDeadlineTimer deadline(30000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Exception);
}
