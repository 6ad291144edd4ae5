/*
 * Queues a call on an object: the call travels inside a custom event posted to a sink object that
 * is a child of the receiver. The sink runs the call through SafeCall when the event loop delivers
 * it. Because the sink dies with the receiver, pending calls go with it.
 */
#include "ui/shell/queued_call.h"

#include "platform/safe_call.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
QEvent::Type QueuedCallType() {
    // The event type is registered once and shared by every call.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class TQueuedCallEvent : public QEvent {
public:
    TQueuedCallEvent(int AMessage, std::function<void()> ACall)
        : QEvent(QueuedCallType()), Message(AMessage), Call(std::move(ACall)) {}
    int Message;
    std::function<void()> Call;
};

// Lives as a child of the receiver, so its pending calls go with it.
class TQueuedCallSink : public QObject {
public:
    explicit TQueuedCallSink(QObject* AReceiver) : QObject(AReceiver) {}

protected:
    void customEvent(QEvent* e) override {
        // Other event types are ignored; the message number is carried but not read here.
        if (e->type() == QueuedCallType())
            SafeCall([e] { static_cast<TQueuedCallEvent*>(e)->Call(); });
    }
};
} // namespace

void PostQueuedCall(QObject* Receiver, int Message, std::function<void()> Call) {
    if (!Receiver)
        return;
    TQueuedCallSink* sink = nullptr;
    // One sink per receiver is reused: an existing sink child is looked up before a new one is
    // made.
    for (QObject* child : Receiver->children())
        if ((sink = dynamic_cast<TQueuedCallSink*>(child)))
            break;
    if (!sink)
        sink = new TQueuedCallSink(Receiver);
    QCoreApplication::postEvent(sink, new TQueuedCallEvent(Message, std::move(Call)));
}
