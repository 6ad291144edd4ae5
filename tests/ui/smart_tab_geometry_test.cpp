#include "ui/tabs/smart_tab_geometry.h"
#include "ui/tabs/smart_tab_list.h"

#include <gtest/gtest.h>

namespace {
// A list of Pinned pinned and Unpinned plain tabs, laid out in a tab area Width wide and 28 high.
struct Strip {
    TSmartTabList tabs;
    TSmartTabGeometry geo{tabs};
    Strip(int Pinned, int Unpinned, int Width = 800, bool ShowButton = false) {
        for (int i = 0; i < Pinned; ++i)
            tabs.Add(QStringLiteral("!P%1").arg(i), nullptr);
        for (int i = 0; i < Unpinned; ++i)
            tabs.Add(QStringLiteral("T%1").arg(i), nullptr);
        geo.ShowButton = ShowButton;
        geo.CalcTabLayout(Width, 28);
    }
};
} // namespace

TEST(SmartTabLayout, WidthsAndModes) {
    struct Case {
        int pinned, unpinned, width;
        bool button;
        int tabWidth, pinnedArea, stripWidth;
        bool scroll;
    };
    const Case cases[] = {
        {0, 4, 800, false, 170, 0, 736, false},  // room for the widest tabs
        {0, 7, 800, false, 124, 0, 736, false},  // 730 / 7 = 104
        {0, 8, 800, false, 120, 0, 736, true},   // 8 x 100 no longer fits: scroll mode, 120 wide
        {2, 3, 800, false, 170, 78, 658, false}, // pinned area 2 x 29 + 20
        {0, 6, 800, true, 137, 0, 736, false},   // the add button takes 24 more
        {1, 8, 800, false, 120, 49, 687, true},
        {0, 1, 140, false, 120, 0, 76, true}, // too narrow even for one tab
    };
    for (const Case& c : cases) {
        Strip s(c.pinned, c.unpinned, c.width, c.button);
        SCOPED_TRACE(testing::Message() << c.pinned << " pinned, " << c.unpinned << " tabs in " << c.width);
        EXPECT_EQ(s.tabs.PinnedTabs, c.pinned);
        EXPECT_EQ(s.geo.TabWidth, c.tabWidth);
        EXPECT_EQ(s.geo.BmPWidth, c.pinnedArea);
        EXPECT_EQ(s.geo.BmTwidth, c.stripWidth);
        EXPECT_EQ(s.geo.ScrollMode, c.scroll);
    }
}

TEST(SmartTabLayout, ScrollModeComesAndGoesWithTheTabs) {
    Strip s(0, 8);
    ASSERT_TRUE(s.geo.ScrollMode);
    EXPECT_EQ(s.geo.ScrollTabs, 8);
    EXPECT_EQ(s.geo.ScrollMax, 20 + 8 * 100 - 736);
    EXPECT_EQ(s.geo.BmTabs, QRect(QPoint(20, 0), QPoint(755, 27)));
    s.tabs.Delete(7);
    s.geo.CalcTabLayout(800, 28);
    EXPECT_FALSE(s.geo.ScrollMode);
    EXPECT_EQ(s.geo.TabWidth, 124);
}

TEST(SmartTabLayout, EnteringScrollModeBringsTheActiveTabIntoView) {
    Strip s(0, 7);
    s.tabs.ActiveTab = 7;
    s.tabs.Add(QStringLiteral("T7"), nullptr);
    EXPECT_TRUE(s.geo.CalcTabLayout(800, 28));
    EXPECT_EQ(s.geo.ScrollOff, s.geo.ScrollMax);
    EXPECT_FALSE(s.geo.CalcTabLayout(800, 28)); // already in scroll mode
}

TEST(SmartTabLayout, TabOutlineHasTenPoints) {
    Strip s(1, 2);
    const QPolygon tab = s.geo.TabPolygon(1); // first unpinned: x0 = 29, width 170
    ASSERT_EQ(tab.size(), 10);
    EXPECT_EQ(tab[0], QPoint(29, 27));
    EXPECT_EQ(tab[4], QPoint(44, 2));
    EXPECT_EQ(tab[5], QPoint(29 + 170 - 15, 2));
    EXPECT_EQ(tab[9], QPoint(29 + 170, 27));
    EXPECT_EQ(s.geo.TabPolygon(0).boundingRect().width(), 50); // 49 wide, both ends included
}

TEST(SmartTabHitTest, NormalMode) {
    struct Case {
        int x, y, active, expected;
    };
    // Four tabs at 0, 150, 300 and 450, each 170 wide: neighbours share 20 px.
    const Case cases[] = {
        {5, 15, 0, -1},                    // left of the slanted edge
        {5, 25, 0, 0},                     // the edge widens at the bottom
        {100, 15, 0, 0},  {160, 15, 0, 0}, // overlap: the left tab lies on top
        {160, 15, 1, 1},                   // ... unless the right one is active
        {240, 15, 3, 1},  {610, 15, 0, 3}, // right end of the last tab
        {615, 15, 0, -1},                  // past its slanted edge
        {700, 15, 0, -1},                  // beyond the tabs
        {240, 1, 0, -1},                   // above the tabs
    };
    Strip s(0, 4);
    for (const Case& c : cases) {
        s.tabs.ActiveTab = c.active;
        EXPECT_EQ(s.geo.GetTabAtXY(c.x, c.y), c.expected) << c.x << "," << c.y << " active " << c.active;
    }
}

TEST(SmartTabHitTest, PinnedTabs) {
    struct Case {
        int x, y, active, expected;
    };
    // Pinned at 0 and 29 (49 wide), unpinned from 58 (170 wide).
    const Case cases[] = {
        {20, 20, 2, 0},  {40, 20, 2, 0}, // pinned overlap: the left one on top
        {40, 20, 1, 1},                  // ... unless the right one is active
        {65, 20, 3, 1},                  // the last pinned tab lies over the first unpinned one
        {65, 20, 2, 2},                  // ... unless that one is active
        {100, 20, 2, 2}, {300, 20, 2, 3},
    };
    Strip s(2, 3);
    for (const Case& c : cases) {
        s.tabs.ActiveTab = c.active;
        EXPECT_EQ(s.geo.GetTabAtXY(c.x, c.y), c.expected) << c.x << "," << c.y << " active " << c.active;
    }
}

TEST(SmartTabHitTest, ScrollMode) {
    struct Case {
        int scrollOff, x, y, expected;
    };
    // One pinned tab (area 49 px) and eight unpinned ones on a strip shown from x = 69.
    const Case cases[] = {
        {0, 10, 20, 0},                      // the pinned tab
        {0, 45, 20, -1},                     // just right of the pinned tab's edge
        {0, 55, 20, -1},                     // the left arrow
        {0, 80, 20, 1},                      // first strip tab
        {0, 200, 20, 2},                     // second strip tab (100 px further)
        {133, 80, 20, 2},                    // scrolled to the end: the strip starts 133 px in
        {133, 750, 20, 8}, {0, 760, 20, -1}, // the right arrow
        {0, 790, 20, -1},                    // the add button's place
    };
    Strip s(1, 8);
    ASSERT_TRUE(s.geo.ScrollMode);
    ASSERT_EQ(s.geo.ScrollMax, 133);
    for (const Case& c : cases) {
        s.geo.SetScrollOff(c.scrollOff);
        EXPECT_EQ(s.geo.GetTabAtXY(c.x, c.y), c.expected) << c.x << "," << c.y << " scrolled " << c.scrollOff;
    }
}

TEST(SmartTabHitTest, CloseGlyphsAndAddButton) {
    Strip s(1, 3, 800, true);
    s.tabs.ActiveTab = 1;
    // Tab 2 starts at 29 + 150 = 179 and ends at 349; its glyph is 12 x 12 at (322, 10).
    EXPECT_EQ(s.geo.CloseGlyphRect(2), QRect(322, 10, 12, 12));
    EXPECT_EQ(s.geo.CloseButtonAt(325, 15), 2);
    EXPECT_EQ(s.geo.CloseButtonAt(321, 15), -1);
    EXPECT_TRUE(s.geo.CloseGlyphRect(0).isEmpty()); // pinned tabs have none
    EXPECT_EQ(s.geo.CloseButtonAt(20, 15), -1);
    // The add button follows the last tab.
    EXPECT_EQ(s.geo.ClsBtnX, 29 + 3 * 150 + 20);
    EXPECT_TRUE(s.geo.AddButtonHit(s.geo.ClsBtnX + 8, 15));
    EXPECT_FALSE(s.geo.AddButtonHit(s.geo.ClsBtnX + 30, 15));

    Strip scroll(0, 9, 800, true);
    ASSERT_TRUE(scroll.geo.ScrollMode);
    scroll.tabs.ActiveTab = 1;
    // In scroll mode only the active tab has a glyph, tested on the strip.
    EXPECT_TRUE(scroll.geo.CloseGlyphRect(0).isEmpty());
    const QRect glyph = scroll.geo.CloseGlyphRect(1);
    EXPECT_EQ(glyph, QRect(100 + 120 - 27, 10, 12, 12));
    EXPECT_EQ(scroll.geo.CloseButtonAt(glyph.left() + 20 + 2, 15), 1);
    EXPECT_TRUE(scroll.geo.AddButtonHit(780, 15));
    EXPECT_FALSE(scroll.geo.AddButtonHit(770, 15));
}

TEST(SmartTabScroll, IntoViewAndLimits) {
    Strip s(0, 12); // strip of 12 x 100 + 20, window 736: ScrollMax 484
    ASSERT_EQ(s.geo.ScrollMax, 484);
    s.geo.ScrollIntoView(9); // ends at 1020: scroll so that it ends at the window's end
    EXPECT_EQ(s.geo.ScrollOff, 1020 - 736);
    s.geo.ScrollIntoView(1);
    EXPECT_EQ(s.geo.ScrollOff, 100);
    s.geo.ScrollIntoView(11);
    EXPECT_EQ(s.geo.ScrollOff, 484);
    s.geo.SetScrollOff(-5);
    EXPECT_EQ(s.geo.ScrollOff, 0);
}

TEST(SmartTabHitTest, PointInPolygonEvenOdd) {
    const QPolygon square({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10)});
    EXPECT_TRUE(TSmartTabGeometry::PointInPolygon(square, QPoint(5, 5)));
    EXPECT_TRUE(TSmartTabGeometry::PointInPolygon(square, QPoint(0, 0)));
    EXPECT_FALSE(TSmartTabGeometry::PointInPolygon(square, QPoint(10, 5)));
    EXPECT_FALSE(TSmartTabGeometry::PointInPolygon(square, QPoint(5, 10)));
}
