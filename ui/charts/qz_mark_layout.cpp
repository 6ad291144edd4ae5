#include "ui/charts/qz_mark_layout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {
constexpr double Padding = 3;  // around the text, in the box
constexpr double Distance = 6; // from the point to the box

// The boxes placed so far, bucketed by a coarse grid so that a chart with many points stays quick.
class TPlacedBoxes {
public:
    bool Free(const QRectF& Box) const {
        bool free = true;
        ForCells(Box, [&](qint64 Cell) {
            const auto it = FCells.find(Cell);
            if (it != FCells.end())
                for (size_t i : it->second)
                    free = free && !FBoxes[i].intersects(Box);
        });
        return free;
    }
    void Add(const QRectF& Box) {
        FBoxes.push_back(Box);
        ForCells(Box, [&](qint64 Cell) { FCells[Cell].push_back(FBoxes.size() - 1); });
    }

private:
    static constexpr double CellSize = 64;
    template <typename F> static void ForCells(const QRectF& Box, F&& Body) {
        const auto x0 = qint64(std::floor(Box.left() / CellSize)),
                   x1 = qint64(std::floor(Box.right() / CellSize));
        const auto y0 = qint64(std::floor(Box.top() / CellSize)),
                   y1 = qint64(std::floor(Box.bottom() / CellSize));
        for (qint64 x = x0; x <= x1; ++x)
            for (qint64 y = y0; y <= y1; ++y)
                Body(x << 32 ^ (y & 0xFFFFFFFF));
    }
    std::vector<QRectF> FBoxes;
    std::unordered_map<qint64, std::vector<size_t>> FCells;
};

// The box moved the least to lie inside the area; null when it is larger than the area.
QRectF Inside(QRectF Box, const QRectF& Area) {
    if (Box.width() > Area.width() || Box.height() > Area.height())
        return {};
    Box.moveLeft(std::clamp(Box.left(), Area.left(), Area.right() - Box.width()));
    Box.moveTop(std::clamp(Box.top(), Area.top(), Area.bottom() - Box.height()));
    return Box;
}

// Above and below the point, then beside it up and down, right and left of it, then further up and down,
// a few lines at most so that the line to the point stays short.
std::vector<QRectF> Candidates(const QPointF& At, const QSizeF& Size, const QRectF& Area) {
    const double w = Size.width(), h = Size.height();
    const double above = At.y() - Distance - h, below = At.y() + Distance;
    const double right = At.x() + Distance, left = At.x() - Distance - w;
    std::vector<QPointF> places = {QPointF(At.x() - w / 2, above), QPointF(At.x() - w / 2, below),
                                   QPointF(right, above),          QPointF(left, above),
                                   QPointF(right, below),          QPointF(left, below),
                                   QPointF(right, At.y() - h / 2), QPointF(left, At.y() - h / 2)};
    for (int line = 1; line <= 3; ++line) {
        places.emplace_back(At.x() - w / 2, above - line * (h + 1));
        places.emplace_back(At.x() - w / 2, below + line * (h + 1));
    }
    std::vector<QRectF> boxes;
    for (const QPointF& topLeft : places) {
        const QRectF inside = Inside(QRectF(topLeft, Size), Area);
        if (!inside.isNull())
            boxes.push_back(inside);
    }
    return boxes;
}
} // namespace

std::vector<TQzPlacedMark> LayoutMarks(const std::vector<TQzMark>& Marks, const QFont& Font,
                                       const QRectF& Area) {
    const QFontMetricsF metrics(Font);
    const QSizeF padding(2 * Padding, 2 * Padding / 3);
    TPlacedBoxes placed;
    std::vector<TQzPlacedMark> result;
    for (size_t i = 0; i < Marks.size(); ++i) {
        const TQzMark& mark = Marks[i];
        // A point scrolled or zoomed out of the plot area has no mark.
        if (mark.Text.isEmpty() || !Area.contains(mark.At))
            continue;
        const double full = metrics.horizontalAdvance(mark.Text);
        const double shortest = metrics.horizontalAdvance(mark.Text.left(3) + QChar(0x2026));
        bool done = false;
        // The whole text, then shorter ones down to a few letters.
        for (double width = full; !done && width >= std::min(full, shortest) - 0.5;
             width = width > shortest ? std::max(shortest, width * 0.6) : -1) {
            const QString text =
                width >= full ? mark.Text : metrics.elidedText(mark.Text, Qt::ElideRight, width);
            const QSizeF size = QSizeF(metrics.horizontalAdvance(text), metrics.height()) + padding;
            for (const QRectF& box : Candidates(mark.At, size, Area))
                if (placed.Free(box)) {
                    placed.Add(box);
                    result.push_back({int(i), mark.At, box, text, mark.Frame});
                    done = true;
                    break;
                }
        }
    }
    return result;
}
