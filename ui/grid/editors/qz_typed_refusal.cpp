#include "ui/grid/editors/qz_typed_refusal.h"

#include "platform/exception.h"

#include <QFocusEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

TQzTypedRefusal::~TQzTypedRefusal() {
    if (FAction) {
        FAction->disconnect();
        delete FAction.data();
    }
}

void TQzTypedRefusal::Raise(const QString& Text, const QString& Message) {
    if (std::exchange(FRefused, Text) == Text)
        throw EAbort();
    if (!FAction) {
        // A deferred deletion waits for the loop it was asked in; a timer would run in the message box's
        // own loop and let the rest of the same action say it all again.
        FAction = new QObject;
        QObject::connect(FAction, &QObject::destroyed, [this] { FRefused.clear(); });
        FAction->deleteLater();
    }
    throw Exception(Message);
}

void TQzTypedRefusal::Write(const QString& Text, const std::function<void()>& Body) {
    try {
        Body();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Raise(Text, ExceptionMessage(e));
    }
}

bool TQzTypedRefusal::Leaves(const QFocusEvent* e) {
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

void TQzTypedRefusal::KeepFocus() {
    if (!FEditor)
        return;
    // A click elsewhere gives the focus on after this handler: it comes back once that is done.
    QTimer::singleShot(0, FEditor, [editor = FEditor] {
        if (editor && editor->isVisible())
            editor->setFocus(Qt::OtherFocusReason);
    });
}
