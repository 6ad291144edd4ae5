#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <functional>

class QAction;

// A button that ignores a second click within 500 ms of an accepted one (double clicks on slow
// windows). Handlers go on OnClick or the action, which the debounce guards; the button's icon is
// its own and an action never replaces it.
class TsBitBtnQZ : public QPushButton, public TComponent {
public:
    explicit TsBitBtnQZ(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);

    TNotifyEvent OnClick;
    // Milliseconds of the system tick count; replaceable so tests can run on a fake clock.
    std::function<uint64_t()> TickCount;
    uint64_t LatestClickTime = 0;

    QAction* Action() const { return FAction; }
    void SetAction(QAction* AAction);
    // Runs the click unless it comes within 500 ms of the last accepted one.
    void Click();

private:
    void ActionChange();
    QPointer<QAction> FAction;
};
