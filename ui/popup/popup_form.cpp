/*
 * Is the window in which a TQzPopup shows its lent control. It has no parent widget and reports to
 * the popup. showEvent resets the flags and fires OnPopupShow. Escape (when EscPopupClose allows
 * it) and losing activation close the window. closeEvent passes the close to the popup's
 * WindowClosing only once, guarded by CloseCall. When the popup's ShouldClose says no on
 * deactivation, a timer asks again once the switch has settled.
 */
#include "ui/popup/popup_form.h"

#include "platform/safe_call.h"
#include "ui/popup/qz_popup.h"

#include <QAction>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

TPopupForm::TPopupForm(TQzPopup* APopup)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), TComponent(APopup),
      QzPopup(APopup) {
    setObjectName(QStringLiteral("PopupForm"));
    // Closing never deletes the window; the popup's Release schedules its deletion instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    resize(429, 291);
    Client = new QVBoxLayout(this);
    Client->setContentsMargins(0, 0, 0, 0);

    AFormClose = new QAction(this);
    AFormClose->setShortcut(QKeySequence(Qt::Key_Escape));
    AFormClose->setShortcutContext(Qt::WindowShortcut);
    addAction(AFormClose);
    connect(AFormClose, &QAction::triggered, this, [this] {
        SafeCall([this] {
            // CancelState is set before close() so that the OnPopupClose handler can tell that
            // Escape closed the window.
            CancelState = true;
            close();
        });
    });

    TimerClose = new QTimer(this);
    TimerClose->setSingleShot(true);
    // A one-millisecond single shot runs the second look on a later event loop pass, after the
    // activation change has finished.
    TimerClose->setInterval(1);
    connect(TimerClose, &QTimer::timeout, this, [this] { SafeCall([this] { TimerCloseTick(); }); });
}

void TPopupForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    SafeCall([this] {
        CloseCall = false;
        CancelState = false;
        AFormClose->setEnabled(QzPopup && QzPopup->EscPopupClose);
        if (QzPopup && QzPopup->OnPopupShow)
            QzPopup->OnPopupShow(this);
    });
}

void TPopupForm::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // After the first close, CloseCall stays set until the next show, so a second close never
    // calls WindowClosing again.
    if (CloseCall)
        return;
    CloseCall = true;
    SafeCall([this] {
        if (QzPopup)
            QzPopup->WindowClosing(this);
    });
}

bool TPopupForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate && isVisible()) {
        SafeCall([this] {
            if (QzPopup && QzPopup->ShouldClose(this)) {
                Deactivate = true;
                close();
            } else {
                // Another application may have taken over: look again once the switch has settled.
                TimerClose->start();
            }
        });
    }
    return QWidget::event(e);
}

void TPopupForm::TimerCloseTick() {
    TimerClose->stop();
    // Deactivate means the window already closed itself on deactivation, so the delayed look does
    // nothing.
    if (!Deactivate && isVisible() && QzPopup && QzPopup->ShouldClose(this))
        close();
}
