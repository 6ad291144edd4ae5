#pragma once

#include "ui/tabs/smart_tabs_look.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPolygon>
#include <functional>

class QPainter;
class TSmartTabGeometry;
class TSmartTabList;

// Draws the smart tab bar into an off-screen picture: anti-aliased outlines with state gradients,
// tabs from right to left so that each overlaps its right neighbour, the active tab last, and in
// scroll mode a strip of the unpinned tabs that is copied into the window between the arrows.
class TSmartTabsPainter {
public:
    struct THooks {
        const QList<QPixmap>* Images = nullptr;
        // The image of a tab, -1 for none; unset means no images at all.
        std::function<int(int Index)> ImageIndex;
        // Called after a tab was drawn; State 0 ordinary, 1 under the pointer, 2 active.
        std::function<void(QPainter& Painter, int Index, int State, const QString& Caption,
                           const QRect& Rect)>
            CustomDraw;
    };

    TSmartTabsPainter(const TSmartTabList& Tabs, const TSmartTabGeometry& Geometry,
                      const TSmartTabsLook& Look, const TSmartTabsState& State, const QFont& Font,
                      const QColor& ControlColor, THooks Hooks);

    // The picture over the given background (the client size); alpha as painted.
    QImage Paint(const QImage& Background) const;
    // The picture as the screen shows it: opaque, with the grey line along y = 27.
    static QImage ToScreen(const QImage& Picture);

    // The state gradients, top colour first: normal, under the pointer, active or pressed.
    static QColor GradientTop(int State, bool Button);
    static QColor GradientBottom(int State, bool Button);

private:
    struct TTabJob;
    void PaintNormalMode(QImage& Bmp, const QImage& Background, const QImage& Template) const;
    void PaintScrollMode(QImage& Bmp, const QImage& Background, const QImage& Template) const;
    void DrawTab(QImage& Bmp, const QImage& Background, const QImage& Template, const TTabJob& Job) const;
    void DrawActiveBottom(QImage& Bmp, const QImage& Background, int Left, int Right) const;
    void DrawTabContent(QImage& Bmp, const TTabJob& Job) const;
    void DrawText(QPainter& P, QRect Rect, const QString& Text, int State) const;
    void DrawAddButton(QImage& Bmp, const QPolygon& Outline, int PlusX) const;
    void DrawArrows(QImage& Bmp) const;
    QImage MakeTemplate() const;
    void ResetOverlap(QImage& Bmp, const QImage& Background, const QImage& Template, int Left,
                      int TemplateColumn, bool Mirrored) const;

    const TSmartTabList& FTabs;
    const TSmartTabGeometry& FGeo;
    const TSmartTabsLook& FLook;
    const TSmartTabsState& FState;
    QFont FFont;
    QColor FControlColor;
    THooks FHooks;
};
