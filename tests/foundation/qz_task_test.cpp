/*
 * Tests TQzTask, which runs a work function on a worker thread and calls its OnBefore, OnSuccess,
 * OnException and terminate handlers on the GUI thread. Run creates the task and returns a pointer
 * to it. The handler setters chain by reference, and StartWait starts the work and blocks until
 * the handlers have run or a time-out passes. The work and the handlers share the task's JSON
 * scratch object. A waiter that times out leaves the worker running; the worker keeps its task
 * alive and must end without calling back into the GUI thread.
 */
#include "foundation/core/qz_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

TEST(QzTaskTest, HandlersRunOnTheGuiThreadInOrder) {
    QStringList order;
    std::atomic<bool> workOnWorker{false};
    bool handlersOnGui = true;
    QThread* gui = QThread::currentThread();
    // The work records whether it runs off the GUI thread and leaves a flag in the shared JSON for
    // OnSuccess to read.
    TQzTask::Run([&](TQzTask& t) {
        workOnWorker = QThread::currentThread() != gui;
        t.Json()["done"] = true;
    })
        ->OnBefore([&](TQzTask&) {
            handlersOnGui &= QThread::currentThread() == gui;
            order << QStringLiteral("before");
        })
        .OnSuccess([&](TQzTask& t) {
            handlersOnGui &= QThread::currentThread() == gui;
            // The success handler sees what the work wrote, so it runs after the work has ended.
            order << (t.Json().value("done", false) ? QStringLiteral("success") : QStringLiteral("?"));
        })
        .SetOnTerminate([&](TQzTask&) {
            handlersOnGui &= QThread::currentThread() == gui;
            order << QStringLiteral("terminate");
        })
        .StartWait();
    EXPECT_TRUE(workOnWorker);
    EXPECT_TRUE(handlersOnGui);
    // The handlers run in a fixed order: before, then success, then terminate.
    EXPECT_EQ(order, (QStringList{"before", "success", "terminate"}));
}

TEST(QzTaskTest, ErrorInTheWorkEndsThePassQuietly) {
    bool success = false, exceptionHandler = false;
    // An Exception thrown by the work does not reach the caller, and neither OnSuccess nor
    // OnException is called.
    EXPECT_NO_THROW(TQzTask::Run([](TQzTask&) { throw Exception(QStringLiteral("boom")); })
                        ->OnSuccess([&](TQzTask&) { success = true; })
                        .OnException([&](TQzTask&, const Exception&) { exceptionHandler = true; })
                        .StartWait());
    EXPECT_FALSE(success);
    EXPECT_FALSE(exceptionHandler);
    // An error of another kind ends the thread, never the process.
    bool terminated = false;
    // A thrown int is not an Exception. The terminate handler still runs, and StartWait returns
    // normally.
    EXPECT_NO_THROW(TQzTask::Run([](TQzTask&) {
                        throw 42;
                    })->SetOnTerminate([&](TQzTask&) {
                          terminated = true;
                      }).StartWait());
    EXPECT_TRUE(terminated);
}

TEST(QzTaskTest, RepeatCount) {
    // SetRepeat(3) runs the work three times, and SetRepeat(0) does not run it at all.
    for (int count : {3, 0}) {
        std::atomic<int> runs{0};
        TQzTask::Run([&](TQzTask&) { ++runs; })->SetRepeat(count).StartWait();
        EXPECT_EQ(runs, count);
    }
    // Every pass runs, also after a pass that failed.
    std::atomic<int> runs{0};
    // The first pass throws. With SetRepeat(2, false) the second pass still runs, so the count
    // ends at 2.
    TQzTask::Run([&](TQzTask&) {
        if (++runs == 1)
            throw Exception(QStringLiteral("first pass"));
    })
        ->SetRepeat(2, false)
        .StartWait();
    EXPECT_EQ(runs, 2);
}

TEST(QzTaskTest, TimeOutRaisesAfterTheExceptionHandlerAndReturnsInTime) {
    // The work owns what it uses: it outlives the caller's frame once the waiter has given up.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto workEnded = std::make_shared<std::atomic<bool>>(false);
    QString handled;
    bool lateSuccess = false;
    std::weak_ptr<TQzTask> weak;
    QElapsedTimer timer;
    timer.start();
    try {
        // The work runs until the test releases it, after the waiter gave up: the wait cannot have ended
        // with the work.
        auto task = TQzTask::Run([release, workEnded](TQzTask& t) {
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            t.Json()["late"] = true; // the task's own scratch object is still there
            *workEnded = true;
        });
        // The weak pointer watches the task's lifetime without keeping the task alive.
        weak = task;
        // StartWait waits 500 ms. The time-out message reaches OnException first and is then
        // thrown to the caller. OnSuccess must never run for this task.
        task->OnSuccess([&](TQzTask&) { lateSuccess = true; })
            .OnException([&](TQzTask&, const Exception& e) { handled = e.Message(); })
            .StartWait(true, 500);
        // Reached only if StartWait returned without timing out.
        ADD_FAILURE() << "no time-out";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Task timed out after 500 ms"));
    }
    EXPECT_EQ(handled, QStringLiteral("Task timed out after 500 ms"));
    // StartWait does not return before the 500 ms it was given.
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_FALSE(*workEnded);
    EXPECT_FALSE(weak.expired()) << "the abandoned worker keeps its task";
    // The abandoned worker ends without calling back into the GUI thread or blocking it, and its task
    // goes with it.
    *release = true;
    QElapsedTimer drain;
    drain.start();
    // Pumps events for up to 60 s while the released worker finishes and drops the last reference
    // to its task.
    while (drain.elapsed() < 60000 && !weak.expired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(*workEnded);
    EXPECT_TRUE(weak.expired());
    QCoreApplication::processEvents();
    // Even with events processed, the work's late end never calls the success handler.
    EXPECT_FALSE(lateSuccess);
}

TEST(QzTaskTest, WorkerCallingTheGuiThreadAfterTheWaiterGaveUpNeverBlocks) {
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto gaveUp = std::make_shared<std::atomic<bool>>(false);
    auto task = TQzTask::Run([called, gaveUp](TQzTask& t) {
        while (!*gaveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Synchronize is called only after the waiter has given up. It must return without running
        // the closure.
        t.Synchronize([called] { *called = true; });
    });
    // Times out after 200 ms and throws.
    EXPECT_THROW(task->StartWait(false, 200), Exception);
    *gaveUp = true;
    // The GUI thread does not pump here: a worker waiting for it would never finish.
    QElapsedTimer timer;
    timer.start();
    // Finished becoming true shows that Synchronize returned while the GUI thread was sleeping and
    // serving nothing.
    while (timer.elapsed() < 60000 && !task->Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(task->Finished());
    QCoreApplication::processEvents();
    // The closure never runs, not even once events are processed.
    EXPECT_FALSE(*called);
}

TEST(QzTaskTest, AddValueForms) {
    auto task = TQzTask::Create();
    // AddValue chains and keeps insertion order. A QDateTime is written as ISO text without a
    // zone, a double and an int as JSON numbers, and a QString with its non-ASCII letter as is.
    task->AddValue(QStringLiteral("date"), QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9)))
        .AddValue(QStringLiteral("rate"), 1.5)
        .AddValue(QStringLiteral("count"), 7)
        .AddValue(QStringLiteral("name"), QStringLiteral("ş"));
    EXPECT_EQ(task->Json().dump(),
              std::string(R"({"date":"2026-02-03T14:05:09","rate":1.5,"count":7,"name":"ş"})"));
}

TEST(QzTaskTest, AnonymousThreadRunsOnce) {
    std::atomic<int> runs{0};
    // The first thread increments runs. The second throws an Exception, which must stay inside its
    // thread.
    CreateAnonymousThread([&] { ++runs; })->Start();
    CreateAnonymousThread([] { throw Exception(QStringLiteral("quiet")); })->Start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && runs == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // After polling for up to 60 s, the first thread has run exactly once.
    EXPECT_EQ(runs, 1);
}
