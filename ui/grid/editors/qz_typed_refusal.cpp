#include "ui/grid/editors/qz_typed_refusal.h"

#include "platform/exception.h"

#include <QTimer>
#include <QWidget>
#include <utility>

void TQzTypedRefusal::Raise(const QString& Text, const QString& Message) {
    if (std::exchange(FRefused, Text) == Text)
        throw EAbort();
    if (FEditor)
        QTimer::singleShot(0, FEditor, [this] { FRefused.clear(); });
    throw Exception(Message);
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
