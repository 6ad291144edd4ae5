#pragma once

#include "platform/component.h"

#include <QWidget>

class QAction;
class QFrame;
class QListWidget;
class TQzSmartTabs;

// Holds the search results panel of a smart tab bar (the form itself is never shown: its panel is
// lent to the pop-up) and runs the chosen menu command once the search has closed.
class TF_SmartTabsF : public QWidget, public TComponent {
public:
    explicit TF_SmartTabsF(TQzSmartTabs* ABar);

    TQzSmartTabs* FQzSmartTabs;
    QFrame* PanelPopupAramaSonuc = nullptr;
    QListWidget* JvImageListBox1 = nullptr;

    // The menu item of a list entry.
    static QAction* ItemAction(const QListWidget* List, int Row);
    // Runs the menu item's command later, from the event loop.
    void PostRun(QAction* Item);
};
