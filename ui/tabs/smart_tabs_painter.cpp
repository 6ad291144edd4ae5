/*
 * Renders the tab bar into an image from a background picture, the tab list, the geometry, the
 * look and the pointer state passed in at construction. Paint builds a template of one tab
 * outline, then draws the tabs back to front in either the normal layout or the scroll layout,
 * with the active tab always last so it lies on top. Each tab is described by a TTabJob. DrawTab
 * fills the tab's outline, uses the template as a mask to restore background in the overlap
 * regions, and then DrawTabContent adds the image, close glyph, text and the custom-draw hook. In
 * scroll mode, pinned tabs sit at fixed positions left of the arrows, while unpinned tabs are
 * drawn onto an off-screen strip covering only the visible range, from which the visible window is
 * copied. ToScreen turns a result into an opaque copy with a grey rule.
 */
#include "ui/tabs/smart_tabs_painter.h"

#include "ui/tabs/smart_tab_geometry.h"
#include "ui/tabs/smart_tab_list.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int OverLap = TSmartTabGeometry::TabOverLap;
constexpr int ScreenLineY = 27;

struct TStateColours {
    TColor TabTop, TabBottom, ButtonTop, ButtonBottom;
};
// The rows are indexed by tab state: 0 normal, 1 under the pointer, 2 active or pressed.
// GradientTop and GradientBottom clamp any other state to the nearest row.
constexpr TStateColours StateColours[3] = {
    {0xFFFFFF, 0xF0F0F0, 0xFFFFFF, 0xC0C0C0}, // normal
    {0x408000, 0x80FF80, 0x408000, 0x80FF80}, // under the pointer
    {0xF8EDE9, 0xE2B6A7, 0xFF8000, 0xD56A00}, // active tab, pressed button
};

QBrush StateGradient(int state, bool button) {
    // The gradient runs from y 0 to 23 for buttons, or to 27 for tabs, in image coordinates rather
    // than relative to the shape. Past its end it repeats.
    QLinearGradient g(0, 0, 0, button ? 23 : 27);
    g.setColorAt(0, TSmartTabsPainter::GradientTop(state, button));
    g.setColorAt(1, TSmartTabsPainter::GradientBottom(state, button));
    g.setSpread(QGradient::RepeatSpread);
    return QBrush(g);
}

// The thin outline of the plus sign and the arrows: a vertical colour run.
QPen FadingPen(QColor top, QColor bottom, int height) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return QPen(QBrush(g), 0.5);
}

void BeginSmooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

bool Inside(const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height();
}
} // namespace

// A job describes one tab to draw. PaintNormalMode and PaintScrollMode fill it in, and DrawTab and
// DrawTabContent consume it.
struct TSmartTabsPainter::TTabJob {
    int Index = 0;
    int Left = 0;
    int Width = 0;
    int State = 0;          // 0 normal, 1 under the pointer, 2 active
    bool SolidFill = false; // pinned tabs in scroll mode
    bool Pinned = false;
    bool ResetLeft = false; // clear the left overlap where the left neighbour will be drawn
    bool ResetBoth = false; // the active tab clears both overlaps
    int TemplateColumn = 0; // first template column of the overlap test
    bool WantClose = false;
    bool WantImage = false;
    bool WantText = true;
};

TSmartTabsPainter::TSmartTabsPainter(const TSmartTabList& Tabs, const TSmartTabGeometry& Geometry,
                                     const TSmartTabsLook& Look, const TSmartTabsState& State,
                                     const QFont& Font, const QColor& ControlColor, THooks Hooks)
    : FTabs(Tabs), FGeo(Geometry), FLook(Look), FState(State), FFont(Font), FControlColor(ControlColor),
      FHooks(std::move(Hooks)) {}

QColor TSmartTabsPainter::GradientTop(int State, bool Button) {
    const auto& c = StateColours[std::clamp(State, 0, 2)];
    return ColorOf(Button ? c.ButtonTop : c.TabTop);
}

QColor TSmartTabsPainter::GradientBottom(int State, bool Button) {
    const auto& c = StateColours[std::clamp(State, 0, 2)];
    return ColorOf(Button ? c.ButtonBottom : c.TabBottom);
}

QImage TSmartTabsPainter::Paint(const QImage& Background) const {
    // The copy is converted to ARGB32 so that the per-pixel edits below can read and write alpha.
    // The template is built only when there are tabs.
    QImage bmp = Background.convertToFormat(QImage::Format_ARGB32);
    if (FTabs.Count() == 0) {
        if (FLook.ShowButton)
            DrawAddButton(bmp, FGeo.AddButtonPolygon(), FGeo.ClsBtnX + 4);
        return bmp;
    }
    const QImage templ = MakeTemplate();
    if (FGeo.ScrollMode)
        PaintScrollMode(bmp, Background, templ);
    else
        PaintNormalMode(bmp, Background, templ);
    return bmp;
}

QImage TSmartTabsPainter::ToScreen(const QImage& Picture) {
    QImage screen = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            line[x] |= 0xFF000000u; // the screen copy ignores alpha
    }
    // The rule is drawn only when the image is tall enough to contain its row.
    if (ScreenLineY < screen.height()) {
        QPainter p(&screen);
        p.setPen(QColor(0x99, 0x99, 0x99));
        p.drawLine(0, ScreenLineY, screen.width(), ScreenLineY);
    }
    return screen;
}

// One tab outline at x = 0, white inside: where it has ink, a neighbour's overlap will be drawn.
QImage TSmartTabsPainter::MakeTemplate() const {
    // The template is one pixel wider than TabWidth so the outline's right edge fits. Any
    // non-transparent pixel, whether inside or on the border, counts as ink.
    QImage t(FGeo.TabWidth + 1, FGeo.Height, QImage::Format_ARGB32);
    t.fill(Qt::transparent);
    QPainter p(&t);
    BeginSmooth(p);
    p.setBrush(Qt::white);
    p.setPen(QPen(ColorOf(FLook.ColorBrdHot), 1));
    p.drawPolygon(FGeo.Outline(0, FGeo.TabWidth));
    return t;
}

// Covers rows TabOffsetTop to Height-2 and OverLap template columns starting at TemplateColumn.
// Wherever the template has ink, the background pixel at Left+k, or at Left-k when mirrored, is
// copied back into Bmp. This erases an already drawn neighbour's edge so the next shape lands on
// clean background.
void TSmartTabsPainter::ResetOverlap(QImage& Bmp, const QImage& Background, const QImage& Template, int Left,
                                     int TemplateColumn, bool Mirrored) const {
    for (int y = FGeo.TabOffsetTop; y <= FGeo.Height - 2; ++y)
        for (int k = 0; k < OverLap; ++k) {
            const int tc = TemplateColumn + k;
            if (!Inside(Template, tc, y) || qAlpha(Template.pixel(tc, y)) == 0)
                continue;
            const int x = Mirrored ? Left - k : Left + k;
            if (Inside(Bmp, x, y) && Inside(Background, x, y))
                Bmp.setPixel(x, y, Background.pixel(x, y));
        }
}

void TSmartTabsPainter::PaintNormalMode(QImage& Bmp, const QImage& Background, const QImage& Template) const {
    const int active = FTabs.ActiveTab;
    // Tabs are drawn from the last to the first, so each tab covers the left edge of the tab
    // already drawn to its right. The active tab is skipped here and drawn last.
    const int column = FGeo.TabWidth + 2 - OverLap;
    for (int i = FTabs.Count() - 1; i >= 0; --i) {
        if (i == active)
            continue;
        TTabJob job;
        job.Index = i;
        job.Left = FGeo.TabLeft(i);
        job.Width = FGeo.TabWidthOf(i);
        job.State = i == FState.HotIdx ? 1 : 0;
        job.Pinned = FTabs.TabPinned(i);
        // The tab right after the active one skips the left reset, and the active tab resets both
        // of its sides itself.
        job.ResetLeft = !FLook.SeeThruTabs && i > 0 && i != active + 1;
        job.TemplateColumn = column;
        // Pinned tabs get an image whenever both image hooks are set. Other tabs need ShowImages,
        // and either a tab width above 80 or image auto-hide turned off.
        job.WantImage = FHooks.ImageIndex && FHooks.Images &&
                        (job.Pinned || (FLook.ShowImages && (FGeo.TabWidth > 80 || !FLook.AutoHideImages)));
        job.WantClose =
            !job.Pinned && FLook.ShowClose && (!FLook.AutoHideClose || FGeo.TabWidth > FGeo.MinCloseWidth);
        DrawTab(Bmp, Background, Template, job);
    }
    if (FTabs.InRange(active)) {
        TTabJob job;
        job.Index = active;
        // While dragging, the active tab is drawn at DragX without resetting its overlaps, so it
        // floats over its neighbours.
        job.Left = FState.Dragging ? FState.DragX : FGeo.TabLeft(active);
        job.Width = FGeo.TabWidthOf(active);
        job.State = 2;
        job.Pinned = FTabs.TabPinned(active);
        job.ResetBoth = !FState.Dragging && !FLook.SeeThruTabs;
        job.TemplateColumn = column;
        job.WantImage = FHooks.ImageIndex && FHooks.Images &&
                        (job.Pinned || (FLook.ShowImages && (FGeo.TabWidth > 80 || !FLook.AutoHideImages)));
        job.WantClose = !job.Pinned && FLook.ShowClose;
        DrawTab(Bmp, Background, Template, job);
    }
    if (FLook.ShowButton)
        DrawAddButton(Bmp, FGeo.AddButtonPolygon(), FGeo.ClsBtnX + 4);
}

void TSmartTabsPainter::PaintScrollMode(QImage& Bmp, const QImage& Background, const QImage& Template) const {
    const int active = FTabs.ActiveTab;
    const int pinned = FTabs.PinnedTabs;
    const int column = FGeo.TabWidth + 1 - OverLap;
    auto pinnedJob = [&](int i, int state) {
        TTabJob job;
        job.Index = i;
        // Pinned tabs are right-aligned against BmPWidth, so the last one ends at TabOffset +
        // BmPWidth. For example, with 3 pinned tabs, tab 0 starts two PinnedStep widths further
        // left than tab 2.
        job.Left = FGeo.TabOffset + FGeo.BmPWidth - TSmartTabGeometry::PinnedTabWidth -
                   (pinned - 1 - i) * FGeo.PinnedStep();
        job.Width = TSmartTabGeometry::PinnedTabWidth;
        job.State = state;
        job.SolidFill = true;
        job.Pinned = true;
        job.ResetLeft = state != 2 && !FLook.SeeThruTabs && i > 0 && i != active + 1;
        job.TemplateColumn = column;
        job.WantImage = FHooks.ImageIndex && FHooks.Images;
        job.WantText = false;
        return job;
    };
    for (int i = pinned - 1; i >= 0; --i)
        if (i != active)
            DrawTab(Bmp, Background, Template, pinnedJob(i, i == FState.HotIdx ? 1 : 0));
    if (active >= 0 && active < pinned)
        DrawTab(Bmp, Background, Template, pinnedJob(active, 2));
    else {
        QPainter p(&Bmp);
        p.setPen(QColor(0x80, 0x80, 0x80));
        // When the active tab is not pinned, a grey base line runs under the pinned area instead.
        p.drawLine(0, FGeo.Height - 1, FGeo.BmPWidth, FGeo.Height - 1);
    }
    DrawArrows(Bmp);

    // The unpinned tabs go on a strip that covers only the visible range.
    const int step = FGeo.Step();
    // ScrollView's x and y, divided by the tab step, give the first and last visible indexes. The
    // first is taken one earlier so a tab partly scrolled off on the left is still drawn, and the
    // last is clamped to ScrollTabs-1. For example, with a step of 100 and a view of 250..520,
    // first is 1.
    const int first = std::max(FGeo.ScrollView.x() / step - 1, 0);
    const int last = std::min(FGeo.ScrollView.y() / step, FGeo.ScrollTabs - 1);
    if (last >= first) {
        const int stripLeft = first * step;
        // Control x equals strip x plus shift. For example, with BmTabs.left() 60, ScrollOff 250
        // and stripLeft 100, shift is -90, so strip x 150 (offset 250) lands at control x 60.
        const int shift = FGeo.BmTabs.left() - (FGeo.ScrollOff - stripLeft); // strip x -> control x
        // The strip is wide enough for the visible tabs plus one overlap and a pixel.
        QImage strip((last - first + 1) * step + OverLap + 1, FGeo.Height, QImage::Format_ARGB32);
        strip.fill(ColorOf(FLook.ColorBackground, FLook.Transparent ? 255 : 0));
        {
            QPainter p(&strip);
            // Source composition copies the background's pixels, alpha included, over the fill
            // instead of blending with it.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(-shift, 0, Background);
        }
        // ResetOverlap restores from this untouched copy, because the strip itself gets drawn
        // over.
        const QImage stripBackground = strip.copy();
        auto stripJob = [&](int j, int state) {
            TTabJob job;
            job.Index = j + pinned;
            job.Left = FGeo.StripTabLeft(j) - stripLeft;
            job.Width = FGeo.TabWidth;
            job.State = state;
            job.ResetLeft = state != 2 && !FLook.SeeThruTabs && j > 0 && job.Index != active + 1;
            job.ResetBoth = state == 2 && !FState.Dragging && !FLook.SeeThruTabs;
            job.TemplateColumn = column;
            job.WantImage = FHooks.ImageIndex && FHooks.Images && FLook.ShowImages && !FLook.AutoHideImages;
            job.WantClose =
                FLook.ShowClose && (state == 2 || !FLook.AutoHideClose || FGeo.TabWidth > FGeo.MinCloseWidth);
            return job;
        };
        for (int j = last; j >= first; --j)
            if (j + pinned != active)
                DrawTab(strip, stripBackground, Template, stripJob(j, j + pinned == FState.HotIdx ? 1 : 0));
        // The active unpinned tab is drawn only if it lies in the visible range. While dragging,
        // DragX is already in strip coordinates and needs only stripLeft subtracted.
        if (active >= pinned && active - pinned >= first && active - pinned <= last) {
            TTabJob job = stripJob(active - pinned, 2);
            if (FState.Dragging)
                job.Left = FState.DragX - stripLeft;
            DrawTab(strip, stripBackground, Template, job);
        }
        QPainter p(&Bmp);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Only a BmTwidth-wide window, starting ScrollOff - stripLeft into the strip, reaches the
        // control. It replaces the pixels at BmTabs.left().
        p.drawImage(QPoint(FGeo.BmTabs.left(), 0), strip,
                    QRect(FGeo.ScrollOff - stripLeft, 0, FGeo.BmTwidth, FGeo.Height));
    }

    if (FLook.ShowButton) {
        const int P = FGeo.BmPWidth + FGeo.BmTwidth + 40;
        const int m = FGeo.TabOffsetTop + 4;
        // The scroll-mode add button is an 18 px square with its corners cut by one pixel.
        const QPolygon square({QPoint(P + 1, m + 17), QPoint(P, m + 16), QPoint(P, m + 1), QPoint(P + 1, m),
                               QPoint(P + 16, m), QPoint(P + 17, m + 1), QPoint(P + 17, m + 16),
                               QPoint(P + 16, m + 17)});
        DrawAddButton(Bmp, square, P + 4);
    }
}

void TSmartTabsPainter::DrawTab(QImage& Bmp, const QImage& Background, const QImage& Template,
                                const TTabJob& Job) const {
    const QPolygon outline = FGeo.Outline(Job.Left, Job.Width);
    // Resetting before the fill lets the active tab's own outline cover the cleared overlaps on
    // both sides.
    if (Job.ResetBoth) {
        const int right = Job.Left + Job.Width;
        ResetOverlap(Bmp, Background, Template, right - OverLap, Job.TemplateColumn, false);
        ResetOverlap(Bmp, Background, Template, Job.Left + OverLap, Job.TemplateColumn, true);
    }
    {
        QPainter p(&Bmp);
        BeginSmooth(p);
        static constexpr int PenOf[3] = {0, 1, 2};
        const TColor borders[3] = {FLook.ColorBrdInActive, FLook.ColorBrdHot, FLook.ColorBrdActive};
        p.setPen(QPen(ColorOf(borders[PenOf[Job.State]]), 1));
        if (Job.SolidFill) {
            const TColor fills[3] = {FLook.ColorTabInActive, FLook.ColorTabHot, FLook.ColorTabActive};
            const int levels[3] = {FLook.LevelTabInActive, FLook.LevelTabHot, FLook.LevelTabActive};
            p.setBrush(ColorOf(fills[Job.State], levels[Job.State]));
        } else {
            p.setBrush(StateGradient(Job.State, false));
        }
        p.drawPolygon(outline);
    }
    // The left reset runs after the fill and cuts into this tab's left edge. The left neighbour,
    // drawn next, then lands on restored background.
    if (Job.ResetLeft)
        ResetOverlap(Bmp, Background, Template, Job.Left, Job.TemplateColumn, false);
    // Pinned scroll-mode tabs use a solid fill and skip the open bottom.
    if (Job.State == 2 && !Job.SolidFill)
        DrawActiveBottom(Bmp, Background, Job.Left, Job.Left + Job.Width);
    DrawTabContent(Bmp, Job);
}

// The active tab opens into the page below it: its bottom row takes the tab colour.
void TSmartTabsPainter::DrawActiveBottom(QImage& Bmp, const QImage& Background, int Left, int Right) const {
    // The whole bottom row gets a grey line, and the span between the tab's edges gets the control
    // colour. The row is then made opaque.
    const int y = FGeo.Height - 1;
    if (y < 0 || y >= Bmp.height())
        return;
    {
        QPainter p(&Bmp);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(0, y, Bmp.width(), y);
        p.setPen(FControlColor);
        p.drawLine(Left + 1, y, Right, y);
    }
    const QColor tab = ColorOf(FLook.ColorTabActive);
    const int level = FLook.LevelTabActive;
    for (int x = 0; x < Bmp.width(); ++x) {
        const QRgb c = Bmp.pixel(x, y);
        Bmp.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), 255));
    }
    for (int x = std::max(Left + 1, 0); x <= std::min(Right - 1, Bmp.width() - 1); ++x) {
        const QRgb b = Inside(Background, x, y) ? Background.pixel(x, y) : Bmp.pixel(x, y);
        // Between the edges, the background blends toward ColorTabActive by level/256, with
        // integer division. For example, at level 255, a red channel going from 0 to 255 gives
        // 254. Those pixels take the level as alpha.
        auto mix = [&](int from, int to) { return from + (to - from) * level / 256; };
        Bmp.setPixel(
            x, y,
            qRgba(mix(qRed(b), tab.red()), mix(qGreen(b), tab.green()), mix(qBlue(b), tab.blue()), level));
    }
}

void TSmartTabsPainter::DrawTabContent(QImage& Bmp, const TTabJob& Job) const {
    const int t = FGeo.TabOffsetTop;
    const int H = FGeo.Height;
    const int e = Job.Left + Job.Width;
    // Content sits inside the tab outline, inset by the overlap on each side.
    QRect text(QPoint(Job.Left + OverLap, t), QPoint(e - OverLap - 1, H - 2));
    QPainter p(&Bmp);
    BeginSmooth(p);
    if (Job.WantImage) {
        const int image = FHooks.ImageIndex(Job.Index);
        if (image >= 0 && image < FHooks.Images->size()) {
            const QPixmap& pm = FHooks.Images->at(image);
            // The image is centred vertically for a 16 px height. Pinned tabs centre it
            // horizontally, and other tabs put it 3 px left of the text and push the text 16 px
            // right.
            const int y = t + (H - t) / 2 - 8;
            const int x = Job.Pinned ? text.left() + (text.width() - pm.width()) / 2 : text.left() - 3;
            p.drawPixmap(x, y, pm);
            text.setLeft(text.left() + 16);
        }
    }
    if (Job.WantClose) {
        // The close glyph is a 6 px X placed 24 px from the tab's right edge. When hot it sits on
        // a red disc, which turns dark grey while the press is armed.
        const int x = e - 24;
        const int y1 = FGeo.TabsHeight / 2 + t + 4;
        const bool hot = Job.Index == FState.TabX && FState.HotClose;
        if (hot) {
            p.setPen(Qt::NoPen);
            p.setBrush(FState.CloseDown ? QColor(52, 52, 52) : QColor(192, 52, 52));
            p.drawEllipse(QRectF(x - 3, y1 - 9, 12, 12));
        }
        p.setPen(QPen(hot ? QColor(Qt::white) : ColorOf(FLook.CloseBtnColor), 1.6));
        p.drawLine(QPointF(x, y1 - 6), QPointF(x + 6, y1));
        p.drawLine(QPointF(x + 6, y1 - 6), QPointF(x, y1));
        text.setRight(text.right() - 10);
    }
    // Pinned tabs never show text. The custom-draw hook still gets the tab's full rectangle.
    if (Job.WantText && !Job.Pinned)
        DrawText(p, text, FTabs.GetTabName(Job.Index), Job.State);
    if (FHooks.CustomDraw)
        FHooks.CustomDraw(p, Job.Index, Job.State, FTabs.Strings(Job.Index),
                          QRect(QPoint(Job.Left, t), QPoint(e - 1, H - 2)));
}

void TSmartTabsPainter::DrawText(QPainter& P, QRect Rect, const QString& Text, int State) const {
    const TColor colours[3] = {FLook.ColorTxtInActive, FLook.ColorTxtHot, FLook.ColorTxtActive};
    const TColor outlines[3] = {FLook.ColorOutInActive, FLook.ColorOutHot, FLook.ColorOutActive};
    // Save and restore undo the font, clip and pen changes, so later drawing on the same painter
    // is unaffected.
    P.save();
    if (FLook.GdiPlusText) {
        QFont font(FFont.family());
        font.setPointSizeF(FFont.pointSizeF());
        P.setFont(font);
        const QRect layout(Rect.left(), Rect.top(), Rect.width(), Rect.bottom() - 4);
        P.setClipRect(layout);
        P.setPen(ColorOf(colours[State]));
        P.drawText(layout, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
    } else {
        P.setFont(FFont);
        P.setClipRect(Rect);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        // With Outline on, the text is first drawn four times, offset one pixel in each direction,
        // in the outline colour, and then once on top in the text colour.
        if (FLook.Outline) {
            P.setPen(ColorOf(outlines[State]));
            for (QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, 1), QPoint(0, -1)})
                P.drawText(Rect.translated(d), flags, Text);
        }
        P.setPen(ColorOf(colours[State]));
        P.drawText(Rect, flags, Text);
    }
    P.restore();
}

void TSmartTabsPainter::DrawAddButton(QImage& Bmp, const QPolygon& Outline, int PlusX) const {
    // Pressed takes precedence over hot, which takes precedence over normal.
    const int state = FState.ButtonDown ? 2 : FState.HotButton ? 1 : 0;
    QPainter p(&Bmp);
    BeginSmooth(p);
    p.setBrush(StateGradient(state, true));
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
    p.drawPolygon(Outline);
    const int o = PlusX;
    const int q = FGeo.TabOffsetTop + 12;
    // The plus spans nine pixels each way from PlusX, with arms three pixels thick, starting three
    // pixels above TabOffsetTop+12.
    const QPolygon plus({QPoint(o, q), QPoint(o + 3, q), QPoint(o + 3, q - 3), QPoint(o + 6, q - 3),
                         QPoint(o + 6, q), QPoint(o + 9, q), QPoint(o + 9, q + 3), QPoint(o + 6, q + 3),
                         QPoint(o + 6, q + 6), QPoint(o + 3, q + 6), QPoint(o + 3, q + 3), QPoint(o, q + 3)});
    p.setBrush(Qt::white);
    p.setPen(FadingPen(QColor(0, 0, 0, 64), QColor(128, 128, 128, 48), 12));
    p.drawPolygon(plus);
}

void TSmartTabsPainter::DrawArrows(QImage& Bmp) const {
    const int H = FGeo.Height;
    const int q = FGeo.BmPWidth + 12;
    const int r = FGeo.BmPWidth + FGeo.BmTwidth + 27;
    const QPolygon left({QPoint(q, H - 7), QPoint(q - 6, H - 13), QPoint(q - 6, H - 14), QPoint(q, H - 20),
                         QPoint(q + 2, H - 18), QPoint(q - 2, H - 14), QPoint(q - 2, H - 13),
                         QPoint(q + 2, H - 9)});
    const QPolygon right({QPoint(r, H - 7), QPoint(r + 6, H - 13), QPoint(r + 6, H - 14), QPoint(r, H - 20),
                          QPoint(r - 2, H - 18), QPoint(r + 2, H - 14), QPoint(r + 2, H - 13),
                          QPoint(r - 2, H - 9)});
    const QColor enabled = ColorOf(FLook.ColorTabActive, FLook.LevelTabActive);
    const QColor disabled = ColorOf(FLook.ColorTabInActive, FLook.LevelTabInActive);
    QPainter p(&Bmp);
    BeginSmooth(p);
    p.setPen(FadingPen(QColor(0, 0, 0, 94), QColor(48, 48, 48, 88), 8));
    // The left arrow is enabled whenever the view is scrolled past 0, and the right arrow only
    // until ScrollOff reaches ScrollMax.
    p.setBrush(FGeo.ScrollOff > 0 ? enabled : disabled);
    p.drawPolygon(left);
    p.setBrush(FGeo.ScrollOff == FGeo.ScrollMax ? disabled : enabled);
    p.drawPolygon(right);
}
