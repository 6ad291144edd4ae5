/*
 * Draws arrow and Gantt series as graphics items over the chart's plot area, and paints the
 * chart's marks. Each series item works its geometry out again at every paint and hit test by
 * mapping category and value coordinates through the anchor series' axes with Map. Series share a
 * category by slot: SlotCentre shifts the category index to this series' part of a band 0.6 wide.
 * The marks item asks its Marks callback for marks on each Layout, places them with LayoutMarks in
 * the plot area, and paints frames, connecting lines and text.
 */
#include "ui/charts/qz_chart_items.h"

#include "ui/charts/qz_chart_series.h"

#include <QAbstractSeries>
#include <QChart>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
// Share of a category that the bars (or arrows) of all series take together.
constexpr double CategoryShare = 0.6;
} // namespace

TQzSeriesItem::TQzSeriesItem(QChart* Chart, QAbstractSeries* Anchor, const TQzChartSeries& Series,
                             bool CokRenkli, int Slot, int Slots)
    : QGraphicsObject(Chart), FChart(Chart), FAnchor(Anchor), FSeries(Series), FCokRenkli(CokRenkli),
      FSlot(Slot), FSlots(std::max(Slots, 1)) {
    setZValue(5);
    setAcceptedMouseButtons(Qt::LeftButton);
}

QRectF TQzSeriesItem::boundingRect() const {
    // Taken from the plot area at every call, so the item's area and the clip of its painting
    // follow the plot area when the chart is laid out again.
    return mapFromScene(FChart->plotArea()).boundingRect();
}

QPointF TQzSeriesItem::Map(double X, double Y) const {
    return FChart->mapToPosition(QPointF(X, Y), FAnchor);
}

double TQzSeriesItem::SlotWidth() const {
    return CategoryShare / FSlots;
}

// With 2 slots, slot 1 at category 3: the width is 0.3 and the centre is 3 - 0.3 + 1.5 × 0.3 =
// 3.15; slot 0 is at 2.85. The band runs from 2.7 to 3.3.
double TQzSeriesItem::SlotCentre(int Index) const {
    return Index - CategoryShare / 2 + (FSlot + 0.5) * SlotWidth();
}

int TQzSeriesItem::PointAt(const QPointF& ScenePos) const {
    // The first point whose shape, grown by 3 pixels on each side, holds the position wins, so on
    // overlap the lower index is taken.
    for (int i = 0; i < FSeries.Count(); ++i)
        if (PointRect(i).adjusted(-3, -3, 3, 3).contains(ScenePos))
            return i;
    return -1;
}

void TQzSeriesItem::mousePressEvent(QGraphicsSceneMouseEvent* Event) {
    const int index = PointAt(Event->scenePos());
    if (index < 0) {
        // Ignored, so that the press goes on to what lies under the item.
        Event->ignore();
        return;
    }
    if (OnClick)
        OnClick(index);
    Event->ignore(); // the view goes on with the press (focus, zoom undo)
}

// ---- arrows

QRectF TQzArrowSeriesItem::PointRect(int Index) const {
    const double x = SlotCentre(Index);
    return QRectF(Map(x, 0), Map(x, FSeries.Points[size_t(Index)].Value)).normalized().adjusted(-4, 0, 4, 0);
}

QPointF TQzArrowSeriesItem::MarkPosition(int Index) const {
    return Map(SlotCentre(Index), FSeries.Points[size_t(Index)].Value);
}

void TQzArrowSeriesItem::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing);
    Painter->setClipRect(boundingRect());
    for (int i = 0; i < FSeries.Count(); ++i) {
        const double x = SlotCentre(i);
        const QPointF from = mapFromScene(Map(x, 0));
        const QPointF to = mapFromScene(Map(x, FSeries.Points[size_t(i)].Value));
        const QColor colour = FSeries.PointColor(i, FCokRenkli);
        Painter->setPen(QPen(colour, 2));
        Painter->drawLine(from, to);
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        // A value of about 0 gets no head, which also keeps the division by length below from
        // dividing by zero.
        if (length < 1)
            continue;
        // The head: a triangle at the value end, pointing away from the base line.
        const QPointF dir((to.x() - from.x()) / length, (to.y() - from.y()) / length);
        const QPointF normal(-dir.y(), dir.x());
        // The head is capped at the arrow's length: an arrow 6 pixels long gets a head 6 deep and
        // 6 wide.
        const double head = std::min(10.0, length);
        QPainterPath path;
        path.moveTo(to);
        path.lineTo(to - dir * head + normal * head / 2);
        path.lineTo(to - dir * head - normal * head / 2);
        path.closeSubpath();
        Painter->fillPath(path, colour);
    }
    Painter->restore();
}

// ---- Gantt bars

double TQzGanttSeriesItem::Start(int Index) const {
    // The sum of all earlier values, negative ones included: for values 2, 3 and 4, Start(2) is 5
    // and that bar runs from 5 to 9.
    double start = 0;
    for (int i = 0; i < Index; ++i)
        start += FSeries.Points[size_t(i)].Value;
    return start;
}

QRectF TQzGanttSeriesItem::PointRect(int Index) const {
    const double start = Start(Index);
    const double end = start + FSeries.Points[size_t(Index)].Value;
    // The value runs along x and the category along y, so the row's centre comes from SlotCentre
    // and the bar is SlotWidth thick.
    const double y = SlotCentre(Index);
    return QRectF(Map(start, y - SlotWidth() / 2), Map(end, y + SlotWidth() / 2)).normalized();
}

QPointF TQzGanttSeriesItem::MarkPosition(int Index) const {
    const QRectF r = PointRect(Index);
    return QPointF(r.center().x(), r.top());
}

void TQzGanttSeriesItem::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
    Painter->save();
    Painter->setClipRect(boundingRect());
    for (int i = 0; i < FSeries.Count(); ++i) {
        // The scene rectangle mapped back into the item's own coordinates for painting.
        const QRectF r = mapFromScene(PointRect(i)).boundingRect();
        const QColor colour = FSeries.PointColor(i, FCokRenkli);
        Painter->setPen(QPen(colour.darker(140), 1));
        Painter->setBrush(colour);
        Painter->drawRect(r);
    }
    Painter->restore();
}

// ---- marks

std::vector<TQzPlacedMark> TQzMarksItem::Layout() const {
    if (!Marks || !isVisible())
        return {};
    return LayoutMarks(Marks(), Font, FChart->plotArea());
}

QRectF TQzMarksItem::boundingRect() const {
    return mapFromScene(FChart->plotArea()).boundingRect();
}

void TQzMarksItem::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
    Painter->save();
    Painter->setFont(Font);
    for (const TQzPlacedMark& mark : Layout()) {
        const QPointF at = mapFromScene(mark.At);
        const QRectF box = mapFromScene(mark.Box).boundingRect();
        Painter->setPen(QPen(mark.Frame.isValid() ? mark.Frame : Qt::gray, 1));
        // A connecting line is drawn only when the point lies outside its box, to the nearest
        // point of the box: a point at (10, 50) and a box from x 20 to 60 and y 40 to 48 give (20,
        // 48).
        if (!box.contains(at)) {
            // A line from the point to the nearest place on the box.
            const QPointF edge(std::clamp(at.x(), box.left(), box.right()),
                               std::clamp(at.y(), box.top(), box.bottom()));
            Painter->drawLine(at, edge);
        }
        if (!Transparent) {
            // The box is filled while the frame colour is still the pen, so it is outlined in that
            // colour.
            Painter->setBrush(BackColor);
            Painter->drawRect(box);
        }
        Painter->setPen(TextColor);
        Painter->drawText(box, Qt::AlignCenter, mark.Text);
    }
    Painter->restore();
}

TQzMarksItem::TQzMarksItem(QChart* Chart) : QGraphicsItem(Chart), FChart(Chart) {}
