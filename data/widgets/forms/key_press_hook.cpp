/*
 * Gives a widget a key-press handler by attaching a child QObject that filters the widget's
 * events. The child is found again by scanning the widget's children, and SetKeyPressHandler
 * reuses it, so a widget holds at most one hook. The hook passes the first character of each key
 * press that has text to the handler. A handler that sets that character to null stops the event.
 */
#include "data/widgets/forms/key_press_hook.h"

#include "platform/safe_call.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

class TKeyPressHook : public QObject {
public:
    // Parented to the control, so the hook is deleted with it.
    TKeyPressHook(QWidget* AControl, TKeyPressEvent AHandler)
        : QObject(AControl), Handler(std::move(AHandler)) {
        AControl->installEventFilter(this);
    }

    TKeyPressEvent Handler;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent*>(AEvent)->text();
        // Presses without text, such as arrows or bare modifiers, pass through untouched.
        if (text.isEmpty())
            return false;
        QChar key = text.at(0);
        SafeCall([&] { Handler(dynamic_cast<TObject*>(AWatched), key); });
        // Returning true consumes the event, so only a key set to null is swallowed.
        return key.isNull();
    }
};

TKeyPressHook* HookOf(const QWidget* AControl) {
    if (AControl)
        for (QObject* child : AControl->children())
            if (auto* hook = dynamic_cast<TKeyPressHook*>(child))
                return hook;
    return nullptr;
}

} // namespace

void SetKeyPressHandler(QWidget* AControl, const TKeyPressEvent& AHandler) {
    if (!AControl)
        return;
    TKeyPressHook* hook = HookOf(AControl);
    if (!AHandler) {
        // Deleting the hook also removes its event filter; a null hook makes this a no-op.
        delete hook;
        return;
    }
    if (hook)
        hook->Handler = AHandler;
    else
        new TKeyPressHook(AControl, AHandler);
}

TKeyPressEvent KeyPressHandler(const QWidget* AControl) {
    const TKeyPressHook* hook = HookOf(AControl);
    return hook ? hook->Handler : TKeyPressEvent();
}
