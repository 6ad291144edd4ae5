/*
 * Runs a task's work on a detached thread while StartWait pumps the GUI thread's events, and hands
 * the before, success and terminate handlers to the GUI thread through Synchronize. Worker and
 * waiter share flags under FLock and wake each other through FWake. The worker sets FSyncPosted
 * when it posts a call, and FFinished with FTerminatedEvent when it ends; the waiter sets
 * FAbandoned when it gives up. A task must come from Create, since Start and Synchronize use
 * shared_from_this.
 */
#include "foundation/core/qz_task.h"

#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <chrono>
#include <pthread.h>
#include <thread>

// Read and written only under FLock; a call still Pending when the worker gives up becomes
// Cancelled, and the GUI thread then skips it. Error carries the procedure's exception back.
struct TQzTask::TSyncCall {
    enum class TState { Pending, Running, Done, Cancelled };
    TState State = TState::Pending;
    std::exception_ptr Error;
};

// The private tag keeps construction to Create, so every task has a shared_ptr owner for
// shared_from_this.
std::shared_ptr<TQzTask> TQzTask::Create() {
    return std::make_shared<TQzTask>(TPrivate{});
}

std::shared_ptr<TQzTask> TQzTask::Create(TProc AExecute) {
    auto task = Create();
    task->FExecuteProc = std::move(AExecute);
    return task;
}

TQzTask::~TQzTask() = default;

TQzTask& TQzTask::OnExec(TProc AProc) {
    FExecuteProc = std::move(AProc);
    return *this;
}

TQzTask& TQzTask::OnBefore(TProc AProc) {
    FOnBefore = std::move(AProc);
    return *this;
}

TQzTask& TQzTask::OnSuccess(TProc AProc) {
    FOnSuccessProc = std::move(AProc);
    return *this;
}

TQzTask& TQzTask::OnException(TExceptProc AProc) {
    FOnExceptionProc = std::move(AProc);
    return *this;
}

TQzTask& TQzTask::SetOnTerminate(TProc AProc) {
    FOnTerminateProc = std::move(AProc);
    return *this;
}

TQzTask& TQzTask::SetRepeat(int32_t ACount, bool AExceptContinue) {
    FRepeatCount = ACount;
    FRepeatOnException = AExceptContinue;
    return *this;
}

TQzTask& TQzTask::Wait(uint32_t ABeforeSecond, uint32_t AAfterSecond) {
    FBeforeWait = ABeforeSecond;
    FAfterWait = AAfterSecond;
    return *this;
}

TQzTask& TQzTask::SetName(const QString& AName) {
    FName = AName;
    return *this;
}

// Date and QDate values become text with seconds, Double and Int stay JSON numbers, and anything
// else is stored as its text; a repeated name replaces the value.
TQzTask& TQzTask::AddValue(const QString& AName, const QVariant& AValue) {
    const std::string name = AName.toStdString();
    switch (AValue.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        FJson[name] = AValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
        break;
    case QMetaType::Double:
        FJson[name] = AValue.toDouble();
        break;
    case QMetaType::Int:
        FJson[name] = AValue.toInt();
        break;
    default:
        FJson[name] = AValue.toString().toStdString();
    }
    qDebug().noquote() << QStringLiteral("SetValue: %1 = %2, JSON: %3")
                              .arg(AName, AValue.toString(), QString::fromStdString(FJson.dump()));
    return *this;
}

// A second call returns at once; the thread's shared reference keeps the task alive after the
// caller lets go.
void TQzTask::Start() {
    {
        std::lock_guard lock(FLock);
        if (FStarted)
            return;
        FStarted = true;
    }
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

// Only ends StartWait's wait; the loop in Execute does not test this flag.
void TQzTask::Terminate() {
    std::lock_guard lock(FLock);
    FTerminated = true;
}

bool TQzTask::Terminated() const {
    std::lock_guard lock(FLock);
    return FTerminated;
}

bool TQzTask::Finished() const {
    std::lock_guard lock(FLock);
    return FFinished;
}

bool TQzTask::Abandoned() const {
    std::lock_guard lock(FLock);
    return FAbandoned;
}

TQzTask& TQzTask::StartWait(bool AFree, uint32_t TimeoutMS) {
    {
        std::lock_guard lock(FLock);
        // Cleared so that the end of an earlier run does not end this wait.
        FTerminatedEvent = false;
    }
    Start();
    QElapsedTimer timer;
    timer.start();
    try {
        for (;;) {
            std::unique_lock lock(FLock);
            if (FTerminatedEvent || FTerminated || FFinished)
                break;
            // FAbandoned makes the worker's later Synchronize calls return without running, and
            // the notify frees a worker that waits on a call not yet begun.
            if (TimeoutMS != INFINITE && timer.elapsed() >= qint64(TimeoutMS)) {
                FTerminated = true;
                FAbandoned = true;
                lock.unlock();
                FWake.notify_all();
                throw Exception(QStringLiteral("Task timed out after %1 ms").arg(TimeoutMS));
            }
            lock.unlock();
            // Runs the GUI thread's events, the worker's posted calls among them, then waits at
            // most 100 ms, or until a call is posted.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            lock.lock();
            FWake.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return FTerminatedEvent || FSyncPosted; });
            FSyncPosted = false;
        }
    } catch (const Exception& e) {
        if (FOnExceptionProc)
            FOnExceptionProc(*this, e);
        throw;
    }
    // Calls still queued for a waiter that has gone are dropped.
    std::lock_guard lock(FLock);
    // Set even after a normal end; freeing still follows the last shared_ptr.
    if (AFree)
        FAbandoned = true;
    return *this;
}

void TQzTask::Synchronize(const std::function<void()>& AProc) {
    // Tested first: once the waiter has gone (or the application with it, when every thread counts as
    // the GUI thread) the handlers' state may be gone too.
    if (Abandoned())
        return;
    // On the GUI thread the procedure runs directly, because waiting for a posted call would block
    // the thread that must run it.
    if (IsGuiThread()) {
        AProc();
        return;
    }
    auto call = std::make_shared<TSyncCall>();
    {
        std::lock_guard lock(FLock);
        if (FAbandoned)
            return;
        FSyncPosted = true;
    }
    PostToGuiThread([self = shared_from_this(), call, AProc] {
        {
            std::lock_guard lock(self->FLock);
            if (call->State == TSyncCall::TState::Cancelled)
                return;
            call->State = TSyncCall::TState::Running;
        }
        try {
            AProc();
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard lock(self->FLock);
            call->State = TSyncCall::TState::Done;
        }
        self->FWake.notify_all();
    });
    FWake.notify_all();
    std::unique_lock lock(FLock);
    // Waits until the call is Done, or until the waiter is gone while the GUI thread has not begun
    // the call; a Running call is always waited for.
    FWake.wait(lock, [&] {
        return call->State == TSyncCall::TState::Done ||
               (FAbandoned && call->State == TSyncCall::TState::Pending);
    });
    if (call->State != TSyncCall::TState::Done) {
        call->State = TSyncCall::TState::Cancelled;
        return;
    }
    lock.unlock();
    if (call->Error)
        std::rethrow_exception(call->Error);
}

// 3 units sleep 30 s; the 64-bit product keeps large counts from wrapping.
void TQzTask::SleepUnits(uint32_t AUnits) {
    if (AUnits != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(AUnits) * 10000));
}

// An Exception in the before handler skips the work and the success handler; other exception types
// leave RunPass and end Execute's loop.
void TQzTask::RunPass() {
    try {
        if (FOnBefore)
            Synchronize([this] { FOnBefore(*this); });
        if (FExecuteProc)
            FExecuteProc(*this);
        if (FOnSuccessProc)
            Synchronize([this] { FOnSuccessProc(*this); });
    } catch (const Exception&) {
        // Ends the pass quietly; the caller sees only what the handlers left.
    }
}

void TQzTask::Execute() {
    if (!FName.isEmpty())
        pthread_setname_np(pthread_self(), FName.left(15).toLocal8Bit().constData());
    try {
        while (FRepeatCount != 0) {
            SleepUnits(FBeforeWait);
            try {
                RunPass();
            } catch (...) {
                // The failed pass still counts before the error leaves the loop.
                --FRepeatCount;
                throw;
            }
            --FRepeatCount;
            SleepUnits(FAfterWait);
        }
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("Task %1 ended by an error: %2").arg(FName, ExceptionMessage(e));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Task %1 ended by an unknown error").arg(FName);
    }
    DoTerminate();
}

// Runs on every end; handler errors are logged, then FFinished and FTerminatedEvent end
// StartWait's loop.
void TQzTask::DoTerminate() {
    try {
        if (FOnTerminateProc)
            Synchronize([this] { FOnTerminateProc(*this); });
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Task %1: %2").arg(FName, ExceptionMessage(e));
    } catch (...) {
    }
    {
        std::lock_guard lock(FLock);
        FFinished = true;
        FTerminatedEvent = true;
    }
    FWake.notify_all();
}

void TAnonymousThread::Start() {
    // The thread owns this object from here on, so it must come from new, as in
    // CreateAnonymousThread, and the caller must not use it after Start.
    std::thread([self = std::unique_ptr<TAnonymousThread>(this)] {
        try {
            if (self->FProc)
                self->FProc();
        } catch (const std::exception& e) {
            qWarning().noquote()
                << QStringLiteral("Anonymous thread ended by an error: %1").arg(ExceptionMessage(e));
        } catch (...) {
        }
    }).detach();
}

TAnonymousThread* CreateAnonymousThread(std::function<void()> AProc) {
    return new TAnonymousThread(std::move(AProc));
}
