/*
 * Lays out the tab bar from the tab list and answers hit tests against that layout. CalcTabLayout
 * must run after any change to the tabs or the area, because the other methods read its stored
 * results. Hit tests guess a tab from the x position, correct the guess for overlapping
 * neighbours, then confirm it against the tab's polygon, using strip coordinates for unpinned tabs
 * in scroll mode.
 */
#include "ui/tabs/smart_tab_geometry.h"

#include "ui/tabs/smart_tab_list.h"

#include <algorithm>

namespace {
constexpr int O = TSmartTabGeometry::TabOverLap;

// Neighbouring tabs overlap, so a guess from the x position alone may name the wrong one: the left
// neighbour wins where both contain the point, except over the active tab, which is drawn on top.
template <typename InTab>
int CorrectGuess(int g, bool leftForced, bool leftAllowed, bool rightAllowed, bool guessIsActive, InTab in) {
    // leftForced skips the left neighbour's polygon test; the caller still confirms the result
    // against its polygon.
    bool left = leftAllowed && (leftForced || in(g - 1));
    if (guessIsActive && left && in(g))
        left = false;
    const bool right = rightAllowed && in(g + 1);
    if (left && !right)
        return g - 1;
    if (right && !left)
        return g + 1;
    return g;
}
} // namespace

bool TSmartTabGeometry::CalcTabLayout(int AArea, int AHeight) {
    AreaWidth = AArea;
    Height = AHeight;
    TabsHeight = Height - TabOffsetTop - 1;
    const bool wasScrolling = ScrollMode;
    ScrollMode = false;
    const int pinned = FTabs.RecountPinned();
    const int n = FTabs.Count() - pinned;
    const int P = pinned * PinnedStep();

    int free = AreaWidth - (O + 50);
    if (ShowButton)
        free -= 24;
    // Example with an 800-pixel area, no pinned tabs and no button: free is 730. Four tabs give w
    // 182, capped at 150, so TabWidth is 170. Ten tabs give 73, which is raised to 100, and since
    // 730 < 10 * 80 it jumps to 150.
    int w = n > 0 ? (free - P) / n : 0;
    w = std::max(w, MinTabWidth);
    if (free - P < n * (w - O))
        w = MaxWidth;
    w = std::min(w, MaxWidth);

    TabWidth = w + O;
    BmPWidth = pinned > 0 ? P + O : 0;
    BmTwidth = AreaWidth - BmPWidth - 64;
    // Continuing with ten tabs: 776 < 1520, so scroll mode begins with TabWidth 120, Step 100,
    // BmTwidth 736 and ScrollMax 20 + 1000 - 736 = 284.
    if (n > 0 && AreaWidth - 24 < P + n * w + O) {
        ScrollMode = true;
        TabWidth = MinTabWidth + O;
        BmTwidth = AreaWidth - (BmPWidth + 64);
        ScrollTabs = n;
        ScrollMax = std::max(O + n * Step() - BmTwidth, 0);
        ScrollOff = std::min(ScrollOff, ScrollMax);
        ScrollView = QPoint(ScrollOff, ScrollOff + BmTwidth);
    }
    BmTabs = QRect(QPoint(BmPWidth + 20, 0), QPoint(AreaWidth - 44 - 1, Height - 1));
    ClsBtnX = FTabs.Count() > 0 ? TabLeft(FTabs.Count() - 1) + TabWidthOf(FTabs.Count() - 1) : TabOffset + 4;

    const bool entered = ScrollMode && !wasScrolling;
    // Only on entering scroll mode is the active tab brought into view; later layouts keep the
    // existing offset, clamped.
    if (entered && FTabs.ActiveTab > pinned)
        ScrollIntoView(FTabs.ActiveTab - pinned);
    return entered;
}

int TSmartTabGeometry::TabLeft(int Index) const {
    const int pinned = FTabs.PinnedTabs;
    // Pinned tabs advance by PinnedStep (29 px) and unpinned ones by Step after them, so each
    // overlaps its neighbour by TabOverLap.
    if (Index < pinned)
        return TabOffset + Index * PinnedStep();
    return TabOffset + pinned * PinnedStep() + (Index - pinned) * Step();
}

int TSmartTabGeometry::TabWidthOf(int Index) const {
    return Index < FTabs.PinnedTabs ? PinnedTabWidth : TabWidth;
}

QPolygon TSmartTabGeometry::Outline(int x0, int w) const {
    const int t = TabOffsetTop;
    const int h = Height;
    return QPolygon({QPoint(x0, h - 1), QPoint(x0 + 3, h - 5), QPoint(x0 + 11, t + 3), QPoint(x0 + 13, t + 1),
                     QPoint(x0 + 15, t), QPoint(x0 + w - 15, t), QPoint(x0 + w - 13, t + 1),
                     QPoint(x0 + w - 11, t + 3), QPoint(x0 + w - 3, h - 5), QPoint(x0 + w, h - 1)});
}

QPolygon TSmartTabGeometry::TabPolygon(int Index) const {
    return Outline(TabLeft(Index), TabWidthOf(Index));
}

bool TSmartTabGeometry::PointInPolygon(const QPolygon& Polygon, QPoint P) {
    bool inside = false;
    const int n = static_cast<int>(Polygon.size());
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const QPoint a = Polygon[i];
        const QPoint b = Polygon[j];
        // The half-open y test counts a vertex shared by two edges once and skips horizontal
        // edges, so the divisor is never zero.
        if (((a.y() <= P.y() && P.y() < b.y()) || (b.y() <= P.y() && P.y() < a.y())) &&
            P.x() < double(b.x() - a.x()) * (P.y() - a.y()) / double(b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

int TSmartTabGeometry::GetTabAtXY(int X, int Y) const {
    const int count = FTabs.Count();
    const int pinned = FTabs.PinnedTabs;
    const int n = count - pinned;
    const int P = pinned * PinnedStep();
    const QPoint pt(X, Y);

    if (!ScrollMode || X <= BmPWidth) {
        const int x = X - TabOffset;
        if (x > P + n * Step() + O)
            return -1;
        // With TabWidth 170 and no pinned tabs, x = 160 guesses tab 1; where tab 0's slanted edge
        // also contains the point, CorrectGuess picks tab 0 unless tab 1 is active.
        const int guess = (x > 0 && x < P + O) ? x / PinnedStep() : (x - P) / Step() + pinned;
        auto in = [&](int i) { return PointInPolygon(TabPolygon(i), pt); };
        const int g = CorrectGuess(guess, ScrollMode && guess == pinned, guess > 0, guess < count - 1,
                                   guess == FTabs.ActiveTab, in);
        if (g < 0 || g >= count || !in(g))
            return -1;
        return g;
    }
    if (X >= BmPWidth + 20 && X <= AreaWidth - 44) {
        const QPoint sp(StripX(X), Y);
        const int guess = sp.x() / Step();
        auto in = [&](int j) { return PointInPolygon(StripTabPolygon(j), sp); };
        const int j = CorrectGuess(guess, false, guess > 0, guess + pinned < count - 1,
                                   guess + pinned == FTabs.ActiveTab, in);
        return (j >= 0 && j < ScrollTabs && in(j)) ? j + pinned : -1;
    }
    return -1;
}

QRect TSmartTabGeometry::CloseGlyphRect(int Index) const {
    if (!FTabs.InRange(Index) || Index < FTabs.PinnedTabs)
        return {};
    // Pinned tabs never show a close glyph; in scroll mode only the active tab does, and with
    // AutoHideClose inactive tabs narrower than MinCloseWidth lose it.
    if (ScrollMode && Index != FTabs.ActiveTab)
        return {};
    if (!ScrollMode && Index != FTabs.ActiveTab && AutoHideClose && TabWidth < MinCloseWidth)
        return {};
    const int right =
        ScrollMode ? StripTabLeft(Index - FTabs.PinnedTabs) + TabWidth : TabLeft(Index) + TabWidth;
    // A 12 x 12 square ending 15 px before the tab's right edge: a tab at 0 with TabWidth 170 gets
    // x 143 to 154.
    return QRect(right - 27, TabOffsetTop + TabsHeight / 2 - 4, 12, 12);
}

int TSmartTabGeometry::CloseButtonAt(int X, int Y) const {
    const int tab = GetTabAtXY(X, Y);
    const QRect glyph = CloseGlyphRect(tab);
    if (glyph.isEmpty())
        return -1;
    const QPoint p = ScrollMode ? QPoint(StripX(X), Y) : QPoint(X, Y);
    return glyph.contains(p) ? tab : -1;
}

QPolygon TSmartTabGeometry::AddButtonPolygon() const {
    const int c = ClsBtnX;
    const int t = TabOffsetTop;
    return QPolygon({QPoint(c + 3, t + 21), QPoint(c, t + 19), QPoint(c - 4, t + 8), QPoint(c - 3, t + 6),
                     QPoint(c + 13, t + 6), QPoint(c + 16, t + 8), QPoint(c + 20, t + 19),
                     QPoint(c + 20, t + 21)});
}

bool TSmartTabGeometry::AddButtonHit(int X, int Y) const {
    if (!ShowButton)
        return false;
    if (ScrollMode)
        return QRect(QPoint(AreaWidth - 24, Height - 20), QPoint(AreaWidth - 7, Height - 5)).contains(X, Y);
    return PointInPolygon(AddButtonPolygon(), QPoint(X, Y));
}

void TSmartTabGeometry::ScrollIntoView(int J) {
    const int p = J * Step();
    if (p < ScrollOff)
        ScrollOff = p;
    else if (ScrollView.y() < p + TabWidth)
        ScrollOff += p + TabWidth - ScrollView.y();
    SetScrollOff(ScrollOff);
}

void TSmartTabGeometry::SetScrollOff(int Value) {
    // ScrollMax is never negative, so the clamp range is valid and ScrollView spans BmTwidth
    // pixels from the offset.
    ScrollOff = std::clamp(Value, 0, ScrollMax);
    ScrollView = QPoint(ScrollOff, ScrollOff + BmTwidth);
}
