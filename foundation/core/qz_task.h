#pragma once

#include "platform/exception.h"

#include <QString>
#include <QVariant>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

// One piece of work on a worker thread while the GUI thread waits without freezing. Configured with
// chainable setters, started with StartWait. The before, success and terminate handlers run on the GUI
// thread; an Exception raised by the work or those handlers ends the pass quietly. Shared ownership
// keeps the task alive while its thread runs, so a caller that stops waiting never frees it under the
// worker. Once StartWait has given up, the worker's calls to the GUI thread are skipped instead of
// waiting for a thread that no longer pumps for it.
class TQzTask : public std::enable_shared_from_this<TQzTask> {
    struct TPrivate {};

public:
    using TProc = std::function<void(TQzTask&)>;
    using TExceptProc = std::function<void(TQzTask&, const Exception&)>;
    static constexpr uint32_t INFINITE = 0xFFFFFFFF;

    explicit TQzTask(TPrivate) {}
    ~TQzTask();

    static std::shared_ptr<TQzTask> Create();
    static std::shared_ptr<TQzTask> Create(TProc AExecute);
    // A new task with the work set, not started.
    static std::shared_ptr<TQzTask> Run(TProc AExecute) { return Create(std::move(AExecute)); }

    TQzTask& OnExec(TProc AProc);
    TQzTask& OnBefore(TProc AProc);
    TQzTask& OnSuccess(TProc AProc);
    TQzTask& OnException(TExceptProc AProc);
    TQzTask& SetOnTerminate(TProc AProc);
    TQzTask& SetRepeat(int32_t ACount, bool AExceptContinue = true);
    // Pauses before and after each pass, in units of 10 000 ms.
    TQzTask& Wait(uint32_t ABeforeSecond, uint32_t AAfterSecond);
    TQzTask& SetName(const QString& AName);
    TQzTask& AddValue(const QString& AName, const QVariant& AValue);

    // Starts the task and pumps the GUI thread's events until it ends, it is terminated or the time-out
    // passes; the time-out raises "Task timed out after N ms" after the exception handler ran.
    TQzTask& StartWait(bool AFree = true, uint32_t TimeoutMS = INFINITE);
    // Starts without waiting.
    void Start();
    void Terminate();
    bool Terminated() const;
    bool Finished() const;

    // Runs the procedure on the GUI thread and waits for it; its exception is raised here.
    void Synchronize(const std::function<void()>& AProc);

    const QString& Name() const { return FName; }
    int32_t RepeatCount() const { return FRepeatCount; }
    nlohmann::ordered_json& Json() { return FJson; }

private:
    struct TSyncCall;

    void Execute();
    void RunPass();
    void DoTerminate();
    void SleepUnits(uint32_t AUnits);
    bool Abandoned() const;

    QString FName;
    uint32_t FBeforeWait = 0;
    uint32_t FAfterWait = 0;
    bool FRepeatOnException = false;
    TProc FOnBefore;
    TProc FOnTerminateProc;
    TExceptProc FOnExceptionProc;
    TProc FOnSuccessProc;
    TProc FExecuteProc;
    nlohmann::ordered_json FJson = nlohmann::ordered_json::object();
    int32_t FRepeatCount = 1;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FStarted = false;
    bool FTerminated = false;
    bool FFinished = false;
    bool FTerminatedEvent = false;
    bool FAbandoned = false;
    bool FSyncPosted = false;
};

// A bare thread that runs one procedure and frees itself.
class TAnonymousThread {
public:
    explicit TAnonymousThread(std::function<void()> AProc) : FProc(std::move(AProc)) {}
    // Starts the thread, which takes ownership of this object; exceptions end it quietly.
    void Start();

private:
    std::function<void()> FProc;
};

// A new suspended anonymous thread; Start runs and frees it.
TAnonymousThread* CreateAnonymousThread(std::function<void()> AProc);
