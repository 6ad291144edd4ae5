#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

// A mark of the chart: a text at a point of an active series.
struct TQzMark {
    QPointF At; // the point it belongs to, in scene coordinates
    QString Text;
    QColor Frame;
};

// A mark where it is drawn: its box and its text, shortened with "…" when the whole did not fit.
struct TQzPlacedMark {
    int Index = 0; // in the marks laid out
    QPointF At;
    QRectF Box;
    QString Text;
    QColor Frame;
};

// Places the marks inside the plot area (the axes' labels, the legend and the title are outside it) so
// that no two overlap: each goes above its point, else below, beside or next to it; when none of these is
// free it is tried shortened, and a mark that still finds no room is left out, as charts thin out their
// labels. Earlier marks win.
std::vector<TQzPlacedMark> LayoutMarks(const std::vector<TQzMark>& Marks, const QFont& Font,
                                       const QRectF& Area);
