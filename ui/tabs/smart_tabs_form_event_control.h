#pragma once

#include "ui/tabs/form_tab_hook.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QPointer>

namespace QzSmartTabsU {
// Ties one form to its smart tab: adds the tab, makes it active when the form is activated, follows
// the title, and lets the tab go when the form is destroyed.
class TFormEventControl : public TFormTabHook {
public:
    TFormEventControl(QWidget* AForm, TQzSmartTabs* ABar);

private:
    void FormActivated() override;
    void FormShown() override { UpdateTitle(); }
    void TitleChanged() override { UpdateTitle(); }
    void UpdateTitle();

    QPointer<TQzSmartTabs> FQzSmartTabs;
};
} // namespace QzSmartTabsU
