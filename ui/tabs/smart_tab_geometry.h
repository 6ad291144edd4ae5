#pragma once

#include <QPoint>
#include <QPolygon>
#include <QRect>

class TSmartTabList;

// Where the smart tab bar's tabs lie and what a point hits. Neighbouring tabs overlap by TabOverLap
// pixels; pinned tabs are narrow and stay at the left. When the unpinned tabs do not fit they live on
// a strip that scrolls between two arrows (scroll mode); strip coordinates start at the strip's left.
class TSmartTabGeometry {
public:
    static constexpr int TabOverLap = 20;
    static constexpr int PinnedTabWidth = 49;
    static constexpr int MinTabWidth = 100;
    static constexpr int MaxWidth = 150;

    explicit TSmartTabGeometry(TSmartTabList& Tabs) : FTabs(Tabs) {}

    // Options that shape the layout.
    int TabOffset = 0;
    int TabOffsetTop = 2;
    bool ShowButton = false;
    bool AutoHideClose = false;
    int MinCloseWidth = 100;

    // Recomputes the layout for a tab area AreaWidth wide and Height high; the tab list's pinned count
    // is recounted first. Returns true when scroll mode was entered just now.
    bool CalcTabLayout(int AreaWidth, int Height);

    // Results of the last layout.
    int AreaWidth = 0;  // A: where the tabs may go (the search box excluded)
    int Height = 0;     // H
    int TabWidth = 0;   // width of an unpinned tab, overlap included
    int TabsHeight = 0; // H - TabOffsetTop - 1
    int BmPWidth = 0;   // width of the pinned area, 0 without pinned tabs
    int BmTwidth = 0;   // width of the visible part of the strip
    QRect BmTabs;       // where the visible part of the strip is shown
    int ClsBtnX = 0;    // left edge of the add button in normal mode (right end of the last tab)
    bool ScrollMode = false;
    int ScrollOff = 0; // 0 .. ScrollMax
    QPoint ScrollView; // first and last visible strip pixel
    int ScrollMax = 0;
    int ScrollTabs = 0; // unpinned tabs on the strip

    int Step() const { return TabWidth - TabOverLap; }
    int PinnedStep() const { return PinnedTabWidth - TabOverLap; }
    int TabLeft(int Index) const;
    int TabWidthOf(int Index) const;
    // The ten-point outline of a tab starting at X0, Width wide.
    QPolygon Outline(int X0, int Width) const;
    QPolygon TabPolygon(int Index) const;
    // Unpinned tab J (0-based among the unpinned) in strip coordinates.
    int StripTabLeft(int J) const { return J < 1 ? 0 : J * Step(); }
    QPolygon StripTabPolygon(int J) const { return Outline(StripTabLeft(J), TabWidth); }
    // Strip x of a control x.
    int StripX(int X) const { return X + ScrollOff - BmPWidth - 20; }

    int GetTabAtXY(int X, int Y) const;
    // The close glyph of a tab (strip coordinates in scroll mode); empty when the tab shows none.
    QRect CloseGlyphRect(int Index) const;
    // The tab whose close glyph is under the point, -1 when none.
    int CloseButtonAt(int X, int Y) const;
    QPolygon AddButtonPolygon() const;
    bool AddButtonHit(int X, int Y) const;
    QRect LeftArrowRect() const { return QRect(QPoint(BmPWidth, 0), QPoint(BmPWidth + 19, Height - 1)); }
    QRect RightArrowRect() const {
        return QRect(QPoint(AreaWidth - 44, 0), QPoint(AreaWidth - 25, Height - 1));
    }

    // Scrolls so that unpinned tab J is in view.
    void ScrollIntoView(int J);
    void SetScrollOff(int Value);

    // Even-odd crossing rule.
    static bool PointInPolygon(const QPolygon& Polygon, QPoint P);

private:
    TSmartTabList& FTabs;
};
