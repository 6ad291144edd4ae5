#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"

#include <QMenuBar>
#include <QPointer>
#include <QTabBar>

// A browser-style strip of the open forms: one closable, movable tab per form. Clicking a tab brings
// its form forward; the close button or a middle click asks the form to close, and the tab goes when
// the form is destroyed. The strip also serves the shortcuts of a menu that is not the main window's.
class TQzChromeTabs : public QTabBar, public TComponent, public IFormTabs {
public:
    // A running program whose file name contains this keeps the strip as designed.
    static constexpr const char* DesignToolFragment = "designer";

    explicit TQzChromeTabs(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzChromeTabs() override;

    void AddForm(QWidget* AForm) override;
    int AddObject(const QString& ACaption, QObject* AObject);
    // The index of the first tab holding the object, -1 when none.
    int FindTab(const QObject* AObject) const;
    bool ActiveTabObj(QObject* AObject);
    bool ReplaceTitle(const QString& ACaption, QObject* AObject);
    QObject* TabObject(int Index) const;
    bool DeleteTab(QObject* AObject);

    QMenuBar* MainMenu() const { return FMainMenu; }
    void SetMainMenu(QMenuBar* Value) { FMainMenu = Value; }
    // Suppresses bringing the form forward while its own activation selects its tab.
    bool NotTabActiveChange = false;
    bool ShortcutHookInstalled() const { return FOnLoaded; }

    // Runs the first enabled, visible item of MainMenu with the key's shortcut; true when one ran.
    bool ServeShortcut(const QKeyEvent* Key);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void Loaded();
    void ActiveTabChanged(int Index);

    QPointer<QMenuBar> FMainMenu;
    bool FOnLoaded = false;
};
