/*
 * Watches one form for the events its tab strip needs and turns them into virtual calls for a
 * subclass: activation, showing, retitling and header image changes. The subclass constructor must
 * call Hook, which wires the header's callbacks, installs the event filter and follows the form's
 * MDI sub-window.
 */
#include "ui/tabs/form_tab_hook.h"

#include "foundation/widgets/qz_form_header.h"
#include "platform/safe_call.h"
#include "ui/shell/mdi_forms.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>

TFormTabHook::TFormTabHook(QWidget* AForm)
    : QObject(AForm), TComponent(dynamic_cast<TComponent*>(AForm)), FForm(AForm) {}

// The header can outlive this hook, and its callbacks capture this, so they are cleared here.
TFormTabHook::~TFormTabHook() {
    if (FQzFormHeader) {
        FQzFormHeader->OnTitleChange = nullptr;
        FQzFormHeader->OnImageIndexChange = nullptr;
    }
}

void TFormTabHook::Hook() {
    FQzFormHeader = FormHeaderOf(FForm);
    if (FQzFormHeader) {
        FQzFormHeader->OnTitleChange = [this](TObject*) { TitleChanged(); };
        FQzFormHeader->OnImageIndexChange = [this](TObject*) { ImageIndexChanged(); };
    }
    FForm->installEventFilter(this);
    WatchSubWindow();
}

// A form becomes an MDI child after its tab exists; its sub-window reports the activation.
void TFormTabHook::WatchSubWindow() {
    QMdiSubWindow* sub = SubWindowOf(FForm);
    // Unchanged sub-window: the existing connection stays, so the signal is never connected twice.
    if (sub == FSubWindow)
        return;
    if (FSubWindow)
        disconnect(FSubWindow, nullptr, this, nullptr);
    FSubWindow = sub;
    if (sub)
        connect(sub, &QMdiSubWindow::aboutToActivate, this,
                [this] { SafeCall([this] { FormActivated(); }); });
}

bool TFormTabHook::eventFilter(QObject* Watched, QEvent* e) {
    if (Watched == FForm) {
        switch (e->type()) {
        case QEvent::Show:
            SafeCall([this] { FormShown(); });
            break;
        case QEvent::WindowActivate:
            // When a sub-window exists, its aboutToActivate already reports activation, so
            // WindowActivate is used only for a form without one; this avoids a second call.
            if (!FSubWindow)
                SafeCall([this] { FormActivated(); });
            break;
        case QEvent::WindowTitleChange:
            SafeCall([this] { TitleChanged(); });
            break;
        case QEvent::ParentChange:
            // Reparenting can make or unmake the sub-window, so the connection is followed here.
            WatchSubWindow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(Watched, e);
}
