#pragma once

#include "platform/component.h"

#include <QWidget>

class QAction;
class QTimer;
class QVBoxLayout;
class TQzPopup;

// The borderless stay-on-top window of a TQzPopup: hosts the lent control and closes itself when the
// user works elsewhere or presses Escape.
class TPopupForm : public QWidget, public TComponent {
public:
    explicit TPopupForm(TQzPopup* APopup);

    TQzPopup* QzPopup = nullptr;
    bool Deactivate = false;  // closed itself because it lost activation
    bool CloseCall = false;   // its close handling has run
    bool CancelState = false; // closed with Escape (only during the close handling)
    QAction* AFormClose = nullptr;
    QTimer* TimerClose = nullptr;
    QVBoxLayout* Client = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void TimerCloseTick();
};
