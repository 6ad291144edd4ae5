#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define QZ_HAND_OVER_RELEASE(address) __tsan_release(address)
#define QZ_HAND_OVER_ACQUIRE(address) __tsan_acquire(address)
#else
#define QZ_HAND_OVER_RELEASE(address) static_cast<void>(address)
#define QZ_HAND_OVER_ACQUIRE(address) static_cast<void>(address)
#endif

namespace {

QEvent::Type HandOverType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class THandOverEvent : public QEvent {
public:
    THandOverEvent(std::function<void()> AProc, QObject* AContext)
        : QEvent(HandOverType()), Proc(std::move(AProc)), Context(AContext), HasContext(AContext != nullptr) {
    }
    std::function<void()> Proc;
    QPointer<QObject> Context;
    bool HasContext;
};

// Receives the hand-overs on the GUI thread. The event is whole before it is posted and released there;
// the sink acquires it before touching it. Qt passes it on under its own lock, unseen by the sanitizer.
// Nothing of the event is read before that, its type neither: Qt reads it on its own to come here.
class THandOverSink : public QObject {
protected:
    void customEvent(QEvent* AEvent) override {
        QZ_HAND_OVER_ACQUIRE(AEvent);
        if (AEvent->type() != HandOverType())
            return;
        auto* handOver = static_cast<THandOverEvent*>(AEvent);
        if (!handOver->HasContext || handOver->Context)
            handOver->Proc();
    }
};

// One sink per application object, made by whichever thread posts first and moved to the GUI thread.
QObject* Sink(QCoreApplication* AApp) {
    static std::mutex lock;
    static QPointer<QCoreApplication> owner;
    static THandOverSink* sink = nullptr;
    std::lock_guard guard(lock);
    if (!sink || owner != AApp) {
        sink = new THandOverSink;
        sink->moveToThread(AApp->thread());
        owner = AApp;
        // The sink goes with its application (a new one gets a new sink).
        QObject::connect(AApp, &QObject::destroyed, [doomed = sink] {
            std::lock_guard ending(lock);
            delete doomed;
        });
    }
    return sink;
}

} // namespace

bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void PostToGuiThread(std::function<void()> AProc, QObject* AContext) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    auto* handOver = new THandOverEvent(std::move(AProc), AContext);
    QZ_HAND_OVER_RELEASE(handOver);
    QCoreApplication::postEvent(Sink(app), handOver);
}

namespace {

// What a caller of RunOnGuiThread and the procedure it handed over share: the caller stops waiting once
// the procedure has run, or when the hand-over is dropped unrun (the application ended first).
struct THandOverState {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    std::exception_ptr Error;
};

// Destroyed with the hand-over: run or dropped, the caller hears of it.
class THandOverDone {
public:
    explicit THandOverDone(std::shared_ptr<THandOverState> AState) : FState(std::move(AState)) {}
    THandOverDone(const THandOverDone&) = delete;
    THandOverDone& operator=(const THandOverDone&) = delete;
    ~THandOverDone() {
        std::lock_guard guard(FState->Lock);
        FState->Done = true;
        FState->Changed.notify_all();
    }

private:
    std::shared_ptr<THandOverState> FState;
};

} // namespace

void RunOnGuiThread(const std::function<void()>& AProc) {
    if (IsGuiThread()) {
        AProc();
        return;
    }
    auto state = std::make_shared<THandOverState>();
    auto done = std::make_shared<THandOverDone>(state);
    // The procedure is the caller's, taken by reference: the caller waits until it has run or is dropped.
    PostToGuiThread([state, done, &AProc]() mutable {
        try {
            AProc();
        } catch (...) {
            state->Error = std::current_exception();
        }
        done.reset();
    });
    done.reset(); // from here only the hand-over holds it: dropped unrun, it lets the caller go
    std::unique_lock wait(state->Lock);
    state->Changed.wait(wait, [&] { return state->Done; });
    if (state->Error)
        std::rethrow_exception(state->Error);
}

#undef QZ_HAND_OVER_RELEASE
#undef QZ_HAND_OVER_ACQUIRE
