/*
 * Debounces clicks: each clicked signal runs Click, which compares TickCount with the last
 * accepted click and forwards to OnClick, or else to the action.
 */
#include "foundation/widgets/qz_bit_btn.h"

#include "platform/safe_call.h"

#include <QAction>
#include <QElapsedTimer>

namespace {
uint64_t SystemTickCount() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, so the first click after start-up is always accepted.
    return static_cast<uint64_t>(clock.elapsed()) + 1000;
}
} // namespace

TsBitBtnQZ::TsBitBtnQZ(QWidget* AParent, TComponent* AOwner)
    : QPushButton(AParent), TComponent(AOwner), TickCount(SystemTickCount) {
    connect(this, &QPushButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TsBitBtnQZ::Click() {
    const uint64_t now = TickCount();
    // Unsigned difference: clicks at 1200 and 1600 give 400, so the second is dropped;
    // LatestClickTime stays 1200, so a click at 1700 passes.
    if (now - LatestClickTime < 500)
        return;
    LatestClickTime = now;
    // OnClick wins; when it is set the action is not triggered.
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->trigger();
}

void TsBitBtnQZ::SetAction(QAction* AAction) {
    // Cuts the old action's connections to this button so its changes no longer reach it.
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    FAction = AAction;
    if (FAction) {
        connect(FAction, &QAction::changed, this, [this] { ActionChange(); });
        ActionChange();
    }
}

// Text, hint and state follow the action; the icon stays the button's own.
void TsBitBtnQZ::ActionChange() {
    if (!FAction)
        return;
    setText(FAction->text());
    setToolTip(FAction->toolTip());
    setEnabled(FAction->isEnabled());
}
