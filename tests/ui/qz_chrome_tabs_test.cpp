/*
 * Tests the tab strip that pairs each MDI form with a tab. The fixture builds a main window with
 * the strip above an MDI area, and Open adds each form both to the strip and as a shown subwindow.
 * The tests check four things: captions follow a form's header or caption, tab and subwindow
 * activation follow each other, a tab goes only once its form has closed, and the strip serves the
 * shortcuts of a menu bar it is given unless that bar is the main window's own.
 */
#include "demo_window.h"
#include "foundation/widgets/qz_form_header.h"
#include "ui/tabs/qz_chrome_tabs.h"
#include "ui_test_util.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {
struct ChromeTabs : ::testing::Test {
    QMainWindow window;
    TQzChromeTabs* strip = nullptr;
    QMdiArea* mdi = nullptr;
    void SetUp() override {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        strip = new TQzChromeTabs(central);
        mdi = new QMdiArea(central);
        layout->addWidget(strip);
        layout->addWidget(mdi);
        window.setCentralWidget(central);
        window.resize(800, 500);
        window.show();
    }
    // The form goes to the strip before its subwindow is added and shown; the first test expects
    // the tab of the last opened form to be current.
    TDemoForm* Open(const QString& title, bool header = true) {
        auto* form = new TDemoForm(title, header);
        strip->AddForm(form);
        mdi->addSubWindow(form)->show();
        return form;
    }
    QStringList Captions() const {
        QStringList c;
        for (int i = 0; i < strip->count(); ++i)
            c << strip->tabText(i);
        return c;
    }
};

} // namespace

TEST_F(ChromeTabs, OneTabPerFormCaptionedByItsHeaderOrCaption) {
    TDemoForm* a = Open("Cari Kartlar");
    // Adding a form that already has a tab must not add a second one, as the two-entry caption
    // list confirms.
    strip->AddForm(a);
    Open("Notlar", false);
    EXPECT_EQ(Captions(), QStringList({"Cari Kartlar", "Notlar"}));
    // Retitling the form's header renames its tab in place, at the same index.
    a->findChild<TQZFormHeader*>("QzFormHeader1")->SetTitle("Cari Kartlar 2");
    EXPECT_EQ(Captions(), QStringList({"Cari Kartlar 2", "Notlar"}));
    EXPECT_EQ(strip->FindTab(a), 0);
    EXPECT_EQ(strip->currentIndex(), 1);
}

TEST_F(ChromeTabs, TabsAndFormsActivateEachOther) {
    TDemoForm* a = Open("A");
    TDemoForm* b = Open("B");
    mdi->setActiveSubWindow(Sub(a));
    EXPECT_EQ(strip->currentIndex(), 0);
    // After an activation that comes from the MDI side, NotTabActiveChange is left cleared.
    EXPECT_FALSE(strip->NotTabActiveChange);
    strip->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(mdi->activeSubWindow(), Sub(b));
}

TEST_F(ChromeTabs, TheTabGoesOnlyWhenTheFormReallyCloses) {
    TDemoForm* minimising = Open("Küçülen");
    minimising->MinimiseOnClose = true;
    TDemoForm* hidden = Open("Gizlenen");
    Open("Kapanan");
    // Emitting the request only asks the form to close, so the count stays at 3 until Pump runs.
    emit strip->tabCloseRequested(2);
    EXPECT_EQ(strip->count(), 3); // asked, not yet closed
    Pump();
    EXPECT_EQ(Captions(), QStringList({"Küçülen", "Gizlenen"}));
    emit strip->tabCloseRequested(0);
    Pump();
    // A form with MinimiseOnClose set is minimised instead of closed, so its tab stays, and a
    // hidden subwindow also keeps its tab.
    EXPECT_TRUE(Sub(minimising)->isMinimized());
    Sub(hidden)->hide();
    Pump();
    EXPECT_EQ(Captions(), QStringList({"Küçülen", "Gizlenen"}));
    // A middle click closes the tab's form.
    Click(strip, strip->tabRect(1).center(), Qt::MiddleButton);
    Pump();
    EXPECT_EQ(Captions(), QStringList({"Küçülen"}));
}

TEST_F(ChromeTabs, ServesTheShortcutsOfAMenuThatIsNotTheMainWindows) {
    QMenuBar menu;
    int runs = 0;
    QMenu* file = menu.addMenu("Dosya");
    QAction* off = file->addAction("Eski");
    off->setShortcut(QKeySequence("Ctrl+K"));
    off->setEnabled(false);
    QMenu* sub = file->addMenu("Alt");
    QAction* on = sub->addAction("Yeni");
    on->setShortcut(QKeySequence("Ctrl+K"));
    QObject::connect(on, &QAction::triggered, [&] { ++runs; });
    strip->SetMainMenu(&menu);
    ASSERT_TRUE(strip->ShortcutHookInstalled());
    TDemoForm* form = Open("A");
    auto* edit = form->findChild<QWidget*>("EditKod");
    // Ctrl+K is sent to the form's editor: the disabled action with the same shortcut is passed
    // over, and the enabled one in the submenu fires once, while Ctrl+J matches nothing.
    Key(edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    Key(edit, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    // The main window's own menu serves itself.
    window.setMenuBar(new QMenuBar);
    QMenuBar* own = window.menuBar();
    own->addMenu("X")->addAction(on);
    // With the main window's own bar given, the strip does not fire the action, so the count stays
    // at 1.
    strip->SetMainMenu(own);
    Key(edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}
