#pragma once

#include "ui/charts/qz_mark_layout.h"

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <functional>
#include <vector>

class TQzChartSeries;
class QChart;
class QAbstractSeries;

// The chart types Qt Charts has no series for are drawn by these items, in the plot area of the same chart
// and on the axes of an empty anchor series (which also gives the legend its entry). They work out their
// geometry from the axes at every paint, so that zoom and scroll move them with the rest.
class TQzSeriesItem : public QGraphicsObject {
public:
    // Slot: which of Slots series this is, drawn side by side within a category.
    TQzSeriesItem(QChart* Chart, QAbstractSeries* Anchor, const TQzChartSeries& Series, bool CokRenkli,
                  int Slot, int Slots);

    QRectF boundingRect() const override;
    // The shape of a point in scene coordinates; empty when it is not drawn.
    virtual QRectF PointRect(int Index) const = 0;
    // Where a point's mark stands, in scene coordinates.
    virtual QPointF MarkPosition(int Index) const = 0;
    // The point under a scene position, -1 for none.
    int PointAt(const QPointF& ScenePos) const;

    std::function<void(int Index)> OnClick;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* Event) override;
    QPointF Map(double X, double Y) const;
    // The centre of this series' share of a category, and the share's width, in category units.
    double SlotCentre(int Index) const;
    double SlotWidth() const;

    QChart* FChart;
    QAbstractSeries* FAnchor;
    const TQzChartSeries& FSeries;
    bool FCokRenkli;
    int FSlot, FSlots;
};

// Arrow type: an arrow from the base line to each point's value, in its category.
class TQzArrowSeriesItem : public TQzSeriesItem {
public:
    using TQzSeriesItem::TQzSeriesItem;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;
    QRectF PointRect(int Index) const override;
    QPointF MarkPosition(int Index) const override;
};

// Gantt type: each point a bar in its own row, starting where the previous one ended and as long as its
// value, so that the points follow one another along the value axis.
class TQzGanttSeriesItem : public TQzSeriesItem {
public:
    using TQzSeriesItem::TQzSeriesItem;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;
    QRectF PointRect(int Index) const override;
    QPointF MarkPosition(int Index) const override;
    // The start of a point along the value axis.
    double Start(int Index) const;
};

// The marks of the chart, laid out so that none overlaps another or the axes' labels, each on a background
// unless transparent and with a line to its point when it stands apart from it.
class TQzMarksItem : public QGraphicsItem {
public:
    explicit TQzMarksItem(QChart* Chart);
    std::function<std::vector<TQzMark>()> Marks;
    QFont Font;
    QColor TextColor = Qt::black;
    QColor BackColor = Qt::white;
    bool Transparent = false;

    // Where the marks are drawn now, in scene coordinates; marks with no room are not in it.
    std::vector<TQzPlacedMark> Layout() const;
    QRectF boundingRect() const override;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

private:
    QChart* FChart;
};
