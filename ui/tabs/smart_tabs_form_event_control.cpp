#include "ui/tabs/smart_tabs_form_event_control.h"

#include "ui/shell/mdi_forms.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QPointer>
#include <QWidget>

namespace QzSmartTabsU {
TFormEventControl::TFormEventControl(QWidget* AForm, TQzSmartTabs* ABar)
    : TFormTabHook(AForm), FQzSmartTabs(ABar) {
    setObjectName(QStringLiteral("QzSmartTabsFormEventControl"));
    Hook();
    // The tab goes only when the form is really gone, not when it is hidden or minimised.
    QObject::connect(AForm, &QObject::destroyed, ABar, [ABar, AForm] { ABar->DeleteTab(AForm); });
    ABar->AddObject(FormTitle(AForm), AForm);
    ABar->ActiveTabObj(AForm);
}

void TFormEventControl::FormActivated() {
    if (!FQzSmartTabs)
        return;
    try {
        FQzSmartTabs->ActiveTabObj(Form());
    } catch (...) {
        // Activating a form never fails because of its tab.
    }
}

void TFormEventControl::UpdateTitle() {
    if (FQzSmartTabs)
        FQzSmartTabs->ReplaceTitle(FormTitle(Form()), Form());
}
} // namespace QzSmartTabsU
