/*
 * Exercises TQzSmartTabs, a tab bar whose tab texts carry a leading "!" for pinned tabs, which the
 * tests show always gathered in a block at the front. The fixture counts OnTabChange calls, so
 * each test can tell which operations report a change of the active tab and which move the index
 * quietly. The first group drives the bar directly through AddTab, InsertTab, SetActiveTab,
 * DeleteTab, PinTab, UnPinTab and SetTabs. The second group opens forms in a TDemoMainWindow and
 * checks the two-way binding between MDI subwindows and tabs: titles, clicks, closing, and
 * registration with TUiServices.
 */
#include "demo_window.h"
#include "foundation/widgets/qz_form_header.h"
#include "ui/tabs/qz_smart_tabs.h"
#include "ui_test_util.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {
struct SmartTabs : ::testing::Test {
    TQzSmartTabs bar;
    // Count of OnTabChange calls; Fill zeroes it so that a test sees only the changes its own
    // steps cause.
    int changes = 0;
    void SetUp() override {
        bar.resize(800, 28);
        bar.OnTabChange = [this](TObject*) { ++changes; };
    }
    // Each AddTab makes its new tab active and fires OnTabChange, so the counter is reset once all
    // tabs are in.
    void Fill(const QStringList& tabs) {
        for (const QString& t : tabs)
            bar.AddTab(t);
        changes = 0;
    }
};

} // namespace

TEST_F(SmartTabs, AddingMakesTheNewTabActive) {
    EXPECT_EQ(bar.AddTab("Bir"), 0);
    EXPECT_EQ(bar.AddTab("İki"), 1);
    EXPECT_EQ(bar.ActiveTab(), 1);
    // Each AddTab activated its new tab, so two additions give two notifications.
    EXPECT_EQ(changes, 2);
}

TEST_F(SmartTabs, InsertKeepsPinnedTabsInFront) {
    // The pinned block is !A,!B; index 3 lies past it, so the pinned !E lands at index 2, right
    // after the block, and becomes active with one notification.
    Fill({"!A", "!B", "C", "D"});
    bar.InsertTab(3, "!E"); // pinned, behind the pinned block
    EXPECT_EQ(bar.Tabs(), QStringList({"!A", "!B", "!E", "C", "D"}));
    EXPECT_EQ(bar.ActiveTab(), 2);
    EXPECT_EQ(changes, 1);
    // Index 1 lies inside the pinned block of three, so the unpinned F is placed at index 3, the
    // first unpinned place, and becomes active.
    bar.InsertTab(1, "F"); // unpinned, inside the pinned block
    EXPECT_EQ(bar.Tabs(), QStringList({"!A", "!B", "!E", "F", "C", "D"}));
    EXPECT_EQ(bar.ActiveTab(), 3);
    // With six tabs, both 6 and -1 fall outside 0..5, so neither insert adds a tab.
    bar.InsertTab(6, "G"); // only before an existing tab
    bar.InsertTab(-1, "G");
    EXPECT_EQ(bar.TabCount(), 6);
}

TEST_F(SmartTabs, ActiveTabOutOfRangeFallsBackToTheFirstQuietly) {
    // With no tabs, index 5 is out of range: the active index falls back to 0 and nothing is
    // reported.
    bar.SetActiveTab(5);
    EXPECT_EQ(bar.ActiveTab(), 0);
    EXPECT_EQ(changes, 0);
    Fill({"A", "B"});
    bar.SetActiveTab(1);
    EXPECT_EQ(changes, 1);
    // 7 is out of range for two tabs, so the index moves from 1 to 0 without firing OnTabChange
    // and the count stays at 1.
    bar.SetActiveTab(7);
    EXPECT_EQ(bar.ActiveTab(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(SmartTabs, DeletingTheActiveLastTabActivatesTheNewLast) {
    Fill({"!A", "B", "C"});
    bar.SetActiveTab(2);
    // Deleting the active index 2 of three tabs leaves two, and the new last tab, index 1, becomes
    // active.
    bar.DeleteTab(2);
    EXPECT_EQ(bar.ActiveTab(), 1);
    bar.DeleteTab(9); // ignored
    EXPECT_EQ(bar.TabCount(), 2);
    // Deleting the pinned !A and then B empties the bar; the pinned count drops back to 0 and
    // ActiveTab reports -1 for an empty bar.
    bar.DeleteTab(0);
    bar.DeleteTab(0);
    EXPECT_EQ(bar.TabCount(), 0);
    EXPECT_EQ(bar.TabList().PinnedTabs, 0);
    EXPECT_EQ(bar.ActiveTab(), -1);
    // The bar itself is bound to no tab, so the object overload finds nothing and returns false.
    EXPECT_FALSE(bar.DeleteTab(static_cast<QObject*>(&bar)));
}

TEST_F(SmartTabs, NamesPinsAndTitles) {
    QObject form;
    Fill({"!Sabit", "Serbest"});
    // AddObject binds form to a new third tab at index 2.
    bar.AddObject("Form", &form);
    EXPECT_EQ(bar.GetTabName(0), "Sabit");
    // An out-of-range index gives an empty name and reads as unpinned.
    EXPECT_EQ(bar.GetTabName(5), "");
    EXPECT_FALSE(bar.TabPinned(5));
    // SetTabName keeps the "!" marker in the stored text, while GetTabName returns the name
    // without it.
    bar.SetTabName(0, "Yeni");
    EXPECT_EQ(bar.Tabs()[0], "!Yeni");

    // Pinning index 2 moves the form's tab directly behind the single pinned tab, to index 1.
    bar.PinTab(2);
    ASSERT_EQ(bar.FindTabIndex(&form), 1);
    EXPECT_TRUE(bar.TabPinned(1));
    // A new title keeps the pin.
    EXPECT_TRUE(bar.ReplaceTitle("Form 2", &form));
    EXPECT_EQ(bar.Tabs()[1], "!Form 2");
    EXPECT_EQ(bar.GetTabName(1), "Form 2");
    QObject stranger;
    EXPECT_FALSE(bar.ReplaceTitle("x", &stranger));
}

TEST_F(SmartTabs, PinningMovesTheTabAndTheActiveIndexFollows) {
    struct Case {
        QStringList tabs;
        int active;
        bool pin;
        int index;
        QStringList after;
        int activeAfter;
    };
    // Each case gives the tabs before, the active index, pin or unpin, the index acted on, the
    // tabs after and the expected active index. Example: pinning C at 3 while A at 1 is active
    // moves C to 1, A and B shift right, so the active index becomes 2. Unpinning !P at 0 moves it
    // behind !Q,!R to index 2.
    const Case cases[] = {
        {{"!P", "A", "B", "C"}, 3, true, 3, {"!P", "!C", "A", "B"}, 1}, // the active tab moves
        {{"!P", "A", "B", "C"}, 1, true, 3, {"!P", "!C", "A", "B"}, 2}, // tabs it passes shift right
        {{"!P", "A", "B", "C"}, 0, true, 3, {"!P", "!C", "A", "B"}, 0},
        {{"!P", "!Q", "!R", "A"}, 1, false, 0, {"!Q", "!R", "P", "A"}, 0}, // unpinned: behind the block
        {{"!P", "!Q", "!R", "A"}, 0, false, 0, {"!Q", "!R", "P", "A"}, 2},
        {{"!P", "!Q", "!R", "A"}, 3, false, 0, {"!Q", "!R", "P", "A"}, 3},
        {{"!P", "A"}, 1, true, 0, {"!P", "A"}, 1}, // already pinned
    };
    for (const Case& c : cases) {
        // A fresh bar for each case, so no state carries over between cases.
        TQzSmartTabs b;
        b.resize(800, 28);
        b.SetTabs(c.tabs);
        b.CalcTabLayout();
        b.SetActiveTab(c.active);
        if (c.pin)
            b.PinTab(c.index);
        else
            b.UnPinTab(c.index);
        EXPECT_EQ(b.Tabs(), c.after) << c.tabs.join(',').toStdString();
        EXPECT_EQ(b.ActiveTab(), c.activeAfter) << c.tabs.join(',').toStdString();
    }
}

TEST_F(SmartTabs, AssigningTheTabsClampsTheActiveIndex) {
    Fill({"A", "B", "C", "D"});
    bar.SetActiveTab(3);
    changes = 0;
    // Assigning two tabs while index 3 is active clamps the active index to the new last, 1, and
    // reports one change.
    bar.SetTabs({"X", "Y"});
    EXPECT_EQ(bar.ActiveTab(), 1);
    EXPECT_EQ(changes, 1);
}

// ---- the form binding in an MDI area

TEST(SmartTabsForms, AFormGetsOneTabThatFollowsItsTitle) {
    TDemoMainWindow window;
    window.show();
    // OpenForm gives the new form its own tab, named after the form.
    QWidget* cari = window.OpenForm("Cari Kart Listesi");
    window.Tabs->AddForm(cari); // a second call does nothing
    ASSERT_EQ(window.Tabs->TabCount(), 1);
    EXPECT_EQ(window.Tabs->GetTabName(0), "Cari Kart Listesi");

    // The tab name follows the title set through the form header.
    auto* header = cari->findChild<TQZFormHeader*>("QzFormHeader1");
    header->SetTitle("Cari Kartlar (Aktif)");
    EXPECT_EQ(window.Tabs->GetTabName(0), "Cari Kartlar (Aktif)");

    // The form opened with false as its second argument has its tab follow setWindowTitle instead.
    QWidget* plain = window.OpenForm("Notlar", false);
    EXPECT_EQ(window.Tabs->GetTabName(1), "Notlar");
    plain->setWindowTitle("Notlar *");
    EXPECT_EQ(window.Tabs->GetTabName(1), "Notlar *");
    // Pinning moves the tab to index 0, and a later title change keeps its "!" marker.
    window.Tabs->PinTab(1);
    plain->setWindowTitle("Notlar");
    EXPECT_EQ(window.Tabs->Tabs()[0], "!Notlar");
}

TEST(SmartTabsForms, ActivatingAFormActivatesItsTabAndClickingATabActivatesItsForm) {
    TDemoMainWindow window;
    window.show();
    QWidget* a = window.OpenForm("A");
    QWidget* b = window.OpenForm("B");
    QWidget* c = window.OpenForm("C");
    EXPECT_EQ(window.Tabs->ActiveTab(), 2);
    // Activating the first subwindow moves the active tab from 2 to 0.
    window.Mdi->setActiveSubWindow(Sub(a));
    EXPECT_EQ(window.Tabs->ActiveTab(), 0);

    window.Tabs->CalcTabLayout();
    const QRect tabB = window.Tabs->Geometry().TabPolygon(1).boundingRect();
    // The click hits the middle of tab B at y=20; Pump lets the form activation run before the
    // subwindow is checked.
    UiTest::Click(window.Tabs, QPoint(tabB.center().x(), 20));
    EXPECT_EQ(window.Tabs->ActiveTab(), 1);
    UiTest::Pump();
    EXPECT_EQ(window.Mdi->activeSubWindow(), Sub(b));

    // A minimised form is restored.
    Sub(c)->showMinimized();
    // Clicking the tab of a minimised form must restore it, not only activate it.
    const QRect tabC = window.Tabs->Geometry().TabPolygon(2).boundingRect();
    UiTest::Click(window.Tabs, QPoint(tabC.center().x() - 20, 20));
    UiTest::Pump();
    EXPECT_FALSE(Sub(c)->isMinimized());
}

TEST(SmartTabsForms, TheTabGoesOnlyWhenTheFormReallyCloses) {
    TDemoMainWindow window;
    window.show();
    auto* stays = static_cast<TDemoForm*>(window.OpenForm("Küçülen"));
    stays->MinimiseOnClose = true;
    auto* refuses = static_cast<TDemoForm*>(window.OpenForm("Kapanmayan"));
    refuses->RefuseClose = true;
    window.OpenForm("Kapanan");
    TQzSmartTabs& bar = *window.Tabs;
    bar.CalcTabLayout();

    // Each close activates the tab, moves the mouse over its close glyph, clicks it, then pumps
    // events so the form's close handling finishes.
    auto closeByGlyph = [&](int index) {
        bar.SetActiveTab(index);
        const QPoint glyph = bar.Geometry().CloseGlyphRect(index).center();
        UiTest::Move(&bar, glyph);
        UiTest::Click(&bar, glyph);
        UiTest::Pump();
    };
    // The third form really closes, so its tab goes; the refusing form and the minimising form
    // keep their tabs.
    closeByGlyph(2);
    EXPECT_EQ(bar.TabCount(), 2);
    EXPECT_EQ(bar.Tabs(), QStringList({"Küçülen", "Kapanmayan"}));
    closeByGlyph(1);
    EXPECT_EQ(bar.TabCount(), 2);
    closeByGlyph(0);
    EXPECT_EQ(bar.TabCount(), 2);
    EXPECT_TRUE(Sub(stays)->isMinimized());

    // A middle click on any tab asks its form to close.
    refuses->RefuseClose = false;
    // With refusal turned off, a middle click on index 1 closes that form and removes its tab.
    const QRect tab = bar.Geometry().TabPolygon(1).boundingRect();
    UiTest::Click(&bar, QPoint(tab.center().x(), 20), Qt::MiddleButton);
    UiTest::Pump();
    EXPECT_EQ(bar.Tabs(), QStringList({"Küçülen"}));
}

TEST(SmartTabsForms, RegistersAsTheFoundationsSmartTabs) {
    auto* bar = new TQzSmartTabs;
    // After registration, TUiServices::SmartTabs reaches this bar, so AddForm adds a tab to it.
    TUiServices::SetSmartTabs(bar);
    QWidget form;
    TUiServices::SmartTabs().AddForm(&form);
    EXPECT_EQ(bar->TabCount(), 1);
    // Once the bar is deleted, AddForm through TUiServices must still not throw.
    delete bar;
    EXPECT_NO_THROW(TUiServices::SmartTabs().AddForm(&form)); // back to the stand-in
}
