/*
 * Tests the tab bar widget's mouse, wheel, menu and hint behaviour at 800 x 28 through synthesized
 * events. Fill sets the captions and lays them out. Centre recomputes the layout, because dragging
 * and pinning reorder tabs, and returns the middle of a tab's outline at y = 18. A caption
 * starting with "!" is a pinned tab, kept in a block ahead of the others. State() exposes the
 * bar's drag, scroll, button and menu state for checking.
 */
#include "ui/tabs/qz_smart_tabs.h"
#include "ui_test_util.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {
struct Interaction : ::testing::Test {
    TQzSmartTabs bar;
    void SetUp() override { bar.resize(800, 28); }
    void Fill(const QStringList& tabs) {
        bar.SetTabs(tabs);
        bar.CalcTabLayout();
    }
    QPoint Centre(int index) {
        bar.CalcTabLayout();
        const QRect r = bar.Geometry().TabPolygon(index).boundingRect();
        return QPoint(r.center().x(), 18);
    }
};
} // namespace

TEST_F(Interaction, DraggingStartsAtTheThresholdNotBefore) {
    Fill({"A", "B", "C", "D"});
    const QPoint start = Centre(1);
    Press(&bar, start);
    ASSERT_EQ(bar.ActiveTab(), 1);
    // A 9 px move stays below the threshold.
    Move(&bar, start + QPoint(9, 0), Qt::LeftButton);
    EXPECT_FALSE(bar.State().Dragging);
    // (6, 8) is sqrt(36 + 64) = 10 px from the press point, so the threshold is a distance of 10
    // that counts when reached.
    Move(&bar, start + QPoint(6, 8), Qt::LeftButton); // exactly 10 px away
    EXPECT_TRUE(bar.State().Dragging);
    Release(&bar, start + QPoint(6, 8));
    EXPECT_FALSE(bar.State().Dragging);
    // The drag never crossed another tab, so the order is unchanged.
    EXPECT_EQ(bar.Tabs(), QStringList({"A", "B", "C", "D"}));
}

TEST_F(Interaction, DraggedTabTakesItsNewPlace) {
    Fill({"A", "B", "C", "D"});
    const QPoint start = Centre(1);
    Press(&bar, start);
    // This first move passes the threshold; the next one, over tab 3, moves B there at once,
    // before the release.
    Move(&bar, start + QPoint(20, 0), Qt::LeftButton);
    Move(&bar, Centre(3), Qt::LeftButton);
    EXPECT_EQ(bar.Tabs(), QStringList({"A", "C", "D", "B"}));
    // The active tab and the dragged index follow the tab to its new place.
    EXPECT_EQ(bar.ActiveTab(), 3);
    EXPECT_EQ(bar.State().DragTab, 3);
    Release(&bar, Centre(3));
}

TEST_F(Interaction, PinnedAndUnpinnedTabsDoNotMixWhenDragged) {
    Fill({"!P", "!Q", "A", "B"});
    // A pinned tab dragged over the unpinned ones stays in the pinned block.
    QPoint start = Centre(0);
    Press(&bar, start);
    Move(&bar, start + QPoint(12, 0), Qt::LeftButton);
    Move(&bar, Centre(3), Qt::LeftButton);
    Release(&bar, Centre(3));
    // The drop over an unpinned tab is refused and the pinned tab keeps its place.
    EXPECT_EQ(bar.Tabs(), QStringList({"!P", "!Q", "A", "B"}));
    // ... it moves among pinned ones.
    Press(&bar, Centre(0) - QPoint(8, 0));
    // Press and move are 12 px apart, past the threshold, and the drop lands 30 px inside the
    // second pinned tab.
    Move(&bar, Centre(0) + QPoint(4, 0), Qt::LeftButton);
    Move(&bar, QPoint(bar.Geometry().TabLeft(1) + 30, 18), Qt::LeftButton);
    Release(&bar, QPoint(bar.Geometry().TabLeft(1) + 30, 18));
    EXPECT_EQ(bar.Tabs(), QStringList({"!Q", "!P", "A", "B"}));
    // An unpinned tab does not enter the pinned block.
    start = Centre(2);
    Press(&bar, start);
    Move(&bar, start + QPoint(-12, 0), Qt::LeftButton);
    // x = 10 lies in the first pinned tab, which an unpinned tab may not enter.
    Move(&bar, QPoint(10, 18), Qt::LeftButton);
    Release(&bar, QPoint(10, 18));
    EXPECT_EQ(bar.Tabs(), QStringList({"!Q", "!P", "A", "B"}));
}

TEST_F(Interaction, ArrowsAndTheWheelScrollTheStrip) {
    QStringList tabs;
    for (int i = 0; i < 12; ++i)
        tabs << QStringLiteral("Form %1").arg(i);
    bar.show();
    // Twelve tabs do not fit in 800 px, so the strip scrolls.
    Fill(tabs);
    bar.SetActiveTab(0);
    const TSmartTabGeometry& g = bar.Geometry();
    ASSERT_TRUE(g.ScrollMode);
    ASSERT_EQ(g.ScrollOff, 0);

    // Holding the button on the right arrow runs the scroll timer; letting go stops it.
    Press(&bar, g.RightArrowRect().center());
    // Holding the right arrow starts repeated scrolling, and ScrollLeft false marks the direction
    // as rightward.
    EXPECT_TRUE(bar.ScrollTimer()->isActive());
    EXPECT_FALSE(bar.State().ScrollLeft);
    Release(&bar, g.RightArrowRect().center());
    EXPECT_FALSE(bar.ScrollTimer()->isActive());

    // Each step moves the strip by 25 px, which is 50 after two steps.
    bar.ScrollStep(1);
    bar.ScrollStep(1);
    EXPECT_EQ(g.ScrollOff, 50);
    bar.ScrollStep(-1);
    EXPECT_EQ(g.ScrollOff, 25);
    bar.ScrollStep(-1);
    bar.ScrollStep(-1);
    // Steps stop at 0 on the left and at ScrollMax on the right.
    EXPECT_EQ(g.ScrollOff, 0);
    for (int i = 0; i < 40; ++i)
        bar.ScrollStep(1);
    EXPECT_EQ(g.ScrollOff, g.ScrollMax);

    QWheelEvent wheel(QPointF(400, 14), bar.mapToGlobal(QPointF(400, 14)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
    // One wheel notch of -120 at the end of the strip moves it back by one 25 px step.
    EXPECT_EQ(g.ScrollOff, g.ScrollMax - 25);
}

TEST_F(Interaction, InScrollModeOnlyTheActiveTabsGlyphCloses) {
    QStringList tabs;
    for (int i = 0; i < 12; ++i)
        tabs << QStringLiteral("Form %1").arg(i);
    Fill(tabs);
    bar.SetActiveTab(1);
    std::vector<int> asked;
    // The handler records each index asked about and vetoes the close.
    bar.OnCloseTab = [&](TObject*, int index, bool& canClose) {
        asked.push_back(index);
        canClose = false;
    };
    const TSmartTabGeometry& g = bar.Geometry();
    auto onScreen = [&](const QRect& strip) {
        // Converts a rectangle in strip coordinates to widget coordinates: add the strip's left
        // edge and subtract the scroll offset.
        return strip.center() + QPoint(g.BmTabs.left() - g.ScrollOff, 0);
    };
    const QRect glyph0 = bar.Geometry().StripTabPolygon(0).boundingRect();
    // Tab 0 is not active, so a click where its glyph would sit selects the tab and does not ask
    // to close it.
    Click(&bar, QPoint(glyph0.right() - 21, 15) + QPoint(g.BmTabs.left(), 0)); // where tab 0's glyph would be
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(bar.ActiveTab(), 0); // that click selected tab 0 instead
    bar.SetActiveTab(1);
    Click(&bar, onScreen(g.CloseGlyphRect(1)));
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(bar.TabCount(), 12); // vetoed
}

TEST_F(Interaction, AddButtonFiresOnRelease) {
    bar.SetLook([](TSmartTabsLook& l) { l.ShowButton = true; });
    Fill({"A"});
    int added = 0;
    bar.OnAddClick = [&](TObject*) { ++added; };
    const QPoint button(bar.Geometry().ClsBtnX + 8, 15);
    // Pressing on the add button only marks it down; the event fires on release over the button.
    Press(&bar, button);
    EXPECT_TRUE(bar.State().ButtonDown);
    Release(&bar, QPoint(600, 15)); // let go elsewhere: nothing
    EXPECT_EQ(added, 0);
    Click(&bar, button);
    EXPECT_EQ(added, 1);
}

TEST_F(Interaction, DefaultMenuListsTabsAndPinsTheTabUnderThePointer) {
    Fill({"!P", "A", "B"});
    bar.SetActiveTab(2);
    int clicks = 0;
    bar.OnClick = [&](TObject*) { ++clicks; };
    QMenu* shown = nullptr;
    // A right press opens the default menu as a child QMenu, and records the tab under the pointer
    // in PopUpTab.
    Press(&bar, Centre(1), Qt::RightButton);
    shown = bar.findChild<QMenu*>();
    ASSERT_NE(shown, nullptr);
    shown->hide();
    EXPECT_EQ(bar.State().PopUpTab, 1);

    auto menu = bar.BuildTabMenu();
    const QList<QAction*> items = menu->actions();
    // The captions are shown without "!", and the active tab's item is checked.
    ASSERT_EQ(items.size(), 5); // pin, separator, three tabs
    EXPECT_EQ(items[0]->objectName(), "PinTab");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "P");
    EXPECT_TRUE(items[4]->isChecked());
    // Triggering a tab item activates that tab and fires OnClick.
    items[3]->trigger();
    EXPECT_EQ(bar.ActiveTab(), 1);
    EXPECT_EQ(clicks, 1);
    // Pin acts on the tab under the pointer when the menu was opened, tab 1, so "A" becomes "!A".
    items[0]->trigger();
    EXPECT_EQ(bar.Tabs(), QStringList({"!P", "!A", "B"}));
}

TEST_F(Interaction, TabIndexesThatLookLikeMenuCommandsStillActivateTheirTab) {
    QStringList tabs;
    for (int i = 0; i < 100; ++i)
        tabs << QStringLiteral("T%1").arg(i);
    Fill(tabs);
    bar.SetActiveTab(0);
    // With no pin item and no separator, action i is tab i, so indexes 95, 96 and 99 select tabs
    // 95, 96 and 99.
    auto menu = bar.BuildTabMenu(); // no tab under the pointer: tab items only
    for (int index : {95, 96, 99}) {
        menu->actions()[index]->trigger();
        EXPECT_EQ(bar.ActiveTab(), index);
        EXPECT_FALSE(bar.TabPinned(index));
    }
}

TEST_F(Interaction, HintShowsAfterTheRestingTimeAndRestartsWhenThePointerMoves) {
    Fill({"Cari Kart Listesi", "Stok Kartları"});
    bar.show();
    bar.activateWindow();
    // The test waits for the bar's window to become active before checking hints.
    ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() != nullptr; }));
    uint64_t now = 1000;
    // A fake clock stands in for the system tick count, so the timer ticks below see exactly the
    // elapsed time they are given.
    bar.TickCount = [&] { return now; };
    const QPoint over = bar.mapToGlobal(Centre(0));
    QCursor::setPos(over);
    bar.HintTimerTick();
    // The first tick records the pointer's position, and the second, at the same place, starts the
    // wait.
    bar.HintTimerTick(); // the pointer rests on tab 0: the wait starts
    now += 300;
    bar.HintTimerTick();
    EXPECT_EQ(bar.HintText(), "");
    QCursor::setPos(over + QPoint(0, 3)); // more than 2 px vertically: the wait starts again
    bar.HintTimerTick();
    bar.HintTimerTick();
    now += 300; // 600 ms after the first arrival, 300 after the restart
    bar.HintTimerTick();
    // 300 ms after the restart is still too early; the hint shows by 500 ms.
    EXPECT_EQ(bar.HintText(), "");
    now += 200;
    bar.HintTimerTick();
    EXPECT_EQ(bar.HintText(), "Cari Kart Listesi");
    QCursor::setPos(bar.mapToGlobal(QPoint(780, 14))); // off the tabs
    // Leaving the tabs clears the hint at the next tick.
    bar.HintTimerTick();
    EXPECT_EQ(bar.HintText(), "");
}
