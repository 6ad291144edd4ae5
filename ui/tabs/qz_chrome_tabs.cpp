/*
 * Implements the browser-style strip. A hook object per form adds a tab whose data is the form
 * pointer, keeps its selection and title in step, and removes the tab when the form is destroyed.
 * Selecting a tab posts a request to bring its form forward, and closing a tab posts a close
 * request. The tab data is the only link between tab and form, so each lookup scans the tabs. An
 * application-wide event filter runs main-menu shortcuts when that menu is not the main window's
 * menu bar.
 */
#include "ui/tabs/qz_chrome_tabs.h"

#include "platform/safe_call.h"
#include "ui/shell/flag_guard.h"
#include "ui/shell/mdi_forms.h"
#include "ui/tabs/form_tab_hook.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace QzChromeTabsU {
// Ties one form to its browser-style tab.
class TFormEventControl : public TFormTabHook {
public:
    TFormEventControl(QWidget* AForm, TQzChromeTabs* AStrip) : TFormTabHook(AForm), FQzChromeTabs(AStrip) {
        setObjectName(QStringLiteral("QzChromeTabsFormEventControl"));
        Hook();
        // The tab goes only when the form is really gone, not when it is hidden or minimised.
        connect(AForm, &QObject::destroyed, AStrip, [AStrip, AForm] { AStrip->DeleteTab(AForm); });
        // AddObject blocks signals, but ActiveTabObj does not. Selecting the new tab therefore
        // also posts a forward request for the form, unless that tab is already current.
        AStrip->AddObject(FormTitle(AForm), AForm);
        AStrip->ActiveTabObj(AForm);
    }

private:
    void FormActivated() override {
        if (!FQzChromeTabs)
            return;
        // The guard stops ActiveTabChanged from posting a forward request for a form that is
        // already being activated.
        const TFlagGuard quiet(FQzChromeTabs->NotTabActiveChange);
        FQzChromeTabs->ActiveTabObj(Form());
    }
    void FormShown() override { TitleChanged(); }
    void TitleChanged() override {
        if (FQzChromeTabs)
            FQzChromeTabs->ReplaceTitle(FormTitle(Form()), Form());
    }

    QPointer<TQzChromeTabs> FQzChromeTabs;
};
} // namespace QzChromeTabsU

namespace {
// Depth first in menu order; a matching item's sub-items are not searched.
QAction* FindShortcut(const QList<QAction*>& Items, const QKeySequence& Key) {
    for (QAction* item : Items) {
        // An item with the key that is disabled or hidden stops the search only in its own branch.
        // Its sub-menu is skipped and the loop goes on with its siblings.
        if (!item->shortcut().isEmpty() && item->shortcut() == Key) {
            if (item->isEnabled() && item->isVisible())
                return item;
            continue;
        }
        if (item->menu())
            if (QAction* found = FindShortcut(item->menu()->actions(), Key))
                return found;
    }
    return nullptr;
}
} // namespace

TQzChromeTabs::TQzChromeTabs(QWidget* AParent, TComponent* AOwner) : QTabBar(AParent), TComponent(AOwner) {
    setObjectName(QStringLiteral("QzChromeTabs"));
    connect(this, &QTabBar::currentChanged, this,
            [this](int index) { SafeCall([&] { ActiveTabChanged(index); }); });
    connect(this, &QTabBar::tabCloseRequested, this, [this](int index) {
        SafeCall([&] {
            if (auto* form = qobject_cast<QWidget*>(TabObject(index)))
                PostFormClose(form); // the tab goes when the form does
        });
    });
    Loaded();
}

TQzChromeTabs::~TQzChromeTabs() {
    if (FOnLoaded)
        qApp->removeEventFilter(this);
    if (&TUiServices::ChromeTabs() == this)
        TUiServices::SetChromeTabs(nullptr);
}

void TQzChromeTabs::Loaded() {
    // A program whose lower-cased file name contains DesignToolFragment, such as "designer.exe",
    // gets no setup and no event filter. FOnLoaded then stays false, so shortcuts are never
    // served.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    if (program.contains(QLatin1String(DesignToolFragment)))
        return;
    setCursor(Qt::PointingHandCursor);
    setTabsClosable(true);
    setMovable(true);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Tabs made at design time are dropped, so every tab holds an object set by AddObject.
    while (count() > 0)
        removeTab(0);
    // The filter is application-wide, so every key press of every widget reaches ServeShortcut
    // first. The destructor removes the filter only when FOnLoaded shows it was installed.
    qApp->installEventFilter(this);
    FOnLoaded = true;
}

void TQzChromeTabs::AddForm(QWidget* AForm) {
    // A form that already has a tab gets no second hook. The hook is parented to the form, so the
    // form's destruction also deletes it.
    if (AForm && FindTab(AForm) < 0)
        new QzChromeTabsU::TFormEventControl(AForm, this);
}

int TQzChromeTabs::AddObject(const QString& ACaption, QObject* AObject) {
    // QTabBar makes the first added tab current. Blocking signals stops currentChanged from firing
    // before the data is set, when ActiveTabChanged would read a null object.
    const QSignalBlocker block(this);
    const int index = addTab(ACaption);
    setTabData(index, QVariant::fromValue(AObject));
    return index;
}

QObject* TQzChromeTabs::TabObject(int Index) const {
    return tabData(Index).value<QObject*>();
}

// Users can move tabs, so indexes are not stable and each object is looked up afresh.
int TQzChromeTabs::FindTab(const QObject* AObject) const {
    for (int i = 0; i < count(); ++i)
        if (TabObject(i) == AObject)
            return i;
    return -1;
}

bool TQzChromeTabs::ActiveTabObj(QObject* AObject) {
    const int index = FindTab(AObject);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

bool TQzChromeTabs::ReplaceTitle(const QString& ACaption, QObject* AObject) {
    const int index = FindTab(AObject);
    if (index < 0)
        return false;
    setTabText(index, ACaption);
    return true;
}

bool TQzChromeTabs::DeleteTab(QObject* AObject) {
    const int index = FindTab(AObject);
    if (index < 0)
        return false;
    // Removing the current tab makes QTabBar select another one. Blocked signals keep that
    // selection from bringing another form forward.
    const QSignalBlocker block(this);
    removeTab(index);
    return true;
}

void TQzChromeTabs::ActiveTabChanged(int Index) {
    if (NotTabActiveChange)
        return;
    if (auto* form = qobject_cast<QWidget*>(TabObject(Index)))
        PostFormForward(form);
}

void TQzChromeTabs::mousePressEvent(QMouseEvent* e) {
    // Only a middle press with no other button held closes a form. Off any tab, tabAt gives -1,
    // tabData(-1) gives an empty variant, and nothing happens.
    if (e->button() == Qt::MiddleButton && e->buttons() == Qt::MiddleButton) {
        SafeCall([&] {
            if (auto* form = qobject_cast<QWidget*>(TabObject(tabAt(e->position().toPoint()))))
                PostFormClose(form);
        });
        return;
    }
    QTabBar::mousePressEvent(e);
}

bool TQzChromeTabs::ServeShortcut(const QKeyEvent* Key) {
    // With no menu set, or while a modal dialog is open, the key is left to its normal handling.
    if (!FMainMenu || QApplication::activeModalWidget())
        return false;
    if (auto* main = qobject_cast<QMainWindow*>(window()); main && main->menuWidget() == FMainMenu)
        return false; // the main window's own menu serves its shortcuts itself
    const int key = Key->key();
    // Lone modifier keys and unknown keys form no shortcut.
    if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
        key == Qt::Key_Meta)
        return false;
    // For example, Ctrl+S arrives as Qt::Key_S with ControlModifier and becomes the sequence
    // "Ctrl+S", which is compared with each item's shortcut.
    const QKeySequence sequence(QKeyCombination(Key->modifiers(), static_cast<Qt::Key>(key)));
    QAction* item = FindShortcut(FMainMenu->actions(), sequence);
    if (!item)
        return false;
    item->trigger();
    return true;
}

bool TQzChromeTabs::eventFilter(QObject* Watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        bool served = false;
        SafeCall([&] { served = ServeShortcut(static_cast<QKeyEvent*>(e)); });
        // Consuming the event keeps the focused widget from also acting on a key that already ran
        // a command.
        if (served)
            return true;
    }
    return QTabBar::eventFilter(Watched, e);
}
