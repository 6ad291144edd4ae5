#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <exception>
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

void RunOnGuiThread(const std::function<void()>& AProc) {
    if (IsGuiThread()) {
        AProc();
        return;
    }
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr error;
    PostToGuiThread([&] {
        try {
            AProc();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard guard(lock);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock wait(lock);
    doneSignal.wait(wait, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

#undef QZ_HAND_OVER_RELEASE
#undef QZ_HAND_OVER_ACQUIRE
