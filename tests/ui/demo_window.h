#pragma once

#include "foundation/widgets/qz_genel_cmp.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QStringList>

class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;
class TQzSmartTabs;

// A small main window as the suite builds it: a main menu, the smart tab bar with its search box over
// an MDI area, and forms opened the way form display opens them (tab first, then MDI child).
class TDemoMainWindow : public QMainWindow {
public:
    explicit TDemoMainWindow(TQzGenelCmp* AGenel = nullptr);

    TQzSmartTabs* Tabs = nullptr;
    QMdiArea* Mdi = nullptr;
    QMenuBar* MainMenu = nullptr;
    // The commands the menu ran, by component name, in order.
    QStringList Ran;

    // Opens a form with a header panel titled Title (or, without one, a window caption).
    QWidget* OpenForm(const QString& Title, bool WithHeader = true);
    QAction* Item(const QString& Name) const { return FItems.value(Name); }
    // Small coloured pictures for the tabs, one per form in opening order.
    QList<QPixmap> Images;

private:
    QAction* AddCommand(QMenu* Menu, const QString& Name, const QString& Caption);
    void BuildMenu();

    QMap<QString, QAction*> FItems;
};

// A data window of the demo: a header panel and a little content; closing it frees it unless told to
// minimise instead.
class TDemoForm : public QWidget {
public:
    TDemoForm(const QString& Title, bool WithHeader);
    bool MinimiseOnClose = false;
    bool RefuseClose = false;

protected:
    void closeEvent(QCloseEvent* e) override;
};
