#include "ui/charts/qz_grafik_chart.h"

#include "platform/format_settings.h"
#include "platform/safe_call.h"
#include "ui/charts/qz_axis_labels.h"
#include "ui/charts/qz_chart_items.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QPrinter>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

namespace {

// The value range a value axis shows: the values and the base line 0.
void Range(const std::vector<TQzChartSeries*>& Active, double& Min, double& Max, bool Cumulative = false) {
    Min = 0;
    Max = 0;
    for (const TQzChartSeries* s : Active) {
        double running = 0;
        for (const TQzChartPoint& p : s->Points) {
            running = Cumulative ? running + p.Value : p.Value;
            Min = std::min(Min, running);
            Max = std::max(Max, running);
        }
    }
    if (Min == Max)
        Max = Min + 1;
}

Qt::Alignment LegendAlignment(int Konum) {
    switch (TLegendKonum(Konum)) {
    case TLegendKonum::lkUstte:
        return Qt::AlignTop;
    case TLegendKonum::lkAltta:
        return Qt::AlignBottom;
    case TLegendKonum::lkSolda:
        return Qt::AlignLeft;
    default:
        return Qt::AlignRight;
    }
}

} // namespace

TQzGrafikChart::TQzGrafikChart(QWidget* Parent) : QChartView(new QChart, Parent) {
    // The series and marks items follow the plot area, which moves under them whenever the chart is laid
    // out again: an index of item positions would keep stale places of items already deleted.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(chart(), &QChart::plotAreaChanged, this, [this] { SafeCall([&] { FitAxisLabels(); }); });
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    QFont title = chart()->titleFont();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 2);
    chart()->setTitleFont(title);
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->setLocalizeNumbers(true);
    FMarks = new TQzMarksItem(chart());
    FMarks->setZValue(10);
    FMarks->Marks = [this] { return Marks(); };
    FMarks->hide();
}

TQzGrafikChart::~TQzGrafikChart() {
    ClearDrawing();
}

// ---- series

TQzChartSeries* TQzGrafikChart::AddSeries() {
    FSeries.push_back(std::make_unique<TQzChartSeries>());
    return FSeries.back().get();
}

void TQzGrafikChart::FreeAllSeries() {
    ClearDrawing();
    FSeries.clear();
}

int TQzGrafikChart::IndexOf(const TQzChartSeries* Series) const {
    for (size_t i = 0; i < FSeries.size(); ++i)
        if (FSeries[i].get() == Series)
            return int(i);
    return -1;
}

std::vector<TQzChartSeries*> TQzGrafikChart::ActiveSeries() const {
    std::vector<TQzChartSeries*> active;
    for (const auto& s : FSeries)
        if (s->Active)
            active.push_back(s.get());
    return active;
}

int TQzGrafikChart::ActiveSeriesCount() const {
    return static_cast<int>(ActiveSeries().size());
}

QStringList TQzGrafikChart::Categories(const std::vector<TQzChartSeries*>& Active) const {
    QStringList labels;
    for (const TQzChartSeries* s : Active)
        for (int i = 0; i < s->Count(); ++i)
            if (i >= labels.size())
                labels << s->Points[size_t(i)].Label;
    // The category axis needs distinct names; a repeated label gets an invisible mark of its place.
    for (int i = 0; i < labels.size(); ++i)
        while (labels.indexOf(labels[i]) < i)
            labels[i] += QChar(0x200B);
    return labels;
}

// ---- look

QString TQzGrafikChart::Title() const {
    return chart()->title();
}

void TQzGrafikChart::SetTitle(const QString& Value) {
    chart()->setTitle(Value);
}

void TQzGrafikChart::SetLook(const TGrafikLook& Look) {
    FLook = Look;
    Redraw();
}

void TQzGrafikChart::ClearDrawing() {
    for (TDrawn& d : FDrawn)
        delete d.Item;
    FDrawn.clear();
    FCategories.clear();
    FCategoryStep = 1;
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
}

void TQzGrafikChart::Redraw() {
    ClearDrawing();
    // Axis numbers in the user's number format ("20.000.000" in Turkish).
    chart()->setLocale(FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLocale(QLocale::Turkish)
                                                                             : QLocale(QLocale::English));
    FStackedPoints = false;
    const std::vector<TQzChartSeries*> active = ActiveSeries();
    switch (Type()) {
    case TGrafikTuru::gtDikeyCubuk:
        DrawBars(active, false);
        break;
    case TGrafikTuru::gtYatayCubuk:
        DrawBars(active, true);
        break;
    case TGrafikTuru::gtPasta:
        DrawPie(active);
        break;
    case TGrafikTuru::gtOk:
        DrawItems(active, false);
        break;
    case TGrafikTuru::gtGantt:
        DrawItems(active, true);
        break;
    default:
        DrawXY(active);
    }
    ApplyLegendAndAxes();
    // On the plot area as it is; a new layout that changes it fits them again.
    FitAxisLabels();
    DrawMarks();
}

void TQzGrafikChart::AddAxes(QAbstractSeries* Series, const QStringList& Categories, double Min, double Max,
                             bool Horizontal) {
    QChart* c = chart();
    QAbstractAxis* category = c->axes(Horizontal ? Qt::Vertical : Qt::Horizontal).value(0);
    QAbstractAxis* value = c->axes(Horizontal ? Qt::Horizontal : Qt::Vertical).value(0);
    if (!category) {
        auto* axis = new QBarCategoryAxis;
        axis->append(Categories);
        // Labels are thinned out to fit rather than cut down to dots.
        axis->setTruncateLabels(false);
        FCategories = Categories;
        if (!Horizontal)
            axis->setLabelsAngle(270);
        category = axis;
        c->addAxis(category, Horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    }
    if (!value) {
        auto* axis = new QValueAxis;
        axis->setRange(Min, Max);
        axis->applyNiceNumbers();
        // Whole ticks without decimals, others with two; digits grouped in the user's number format.
        const double step = (axis->max() - axis->min()) / std::max(axis->tickCount() - 1, 1);
        axis->setLabelFormat(step >= 1 && std::floor(step) == step ? QStringLiteral("%.0f")
                                                                   : QStringLiteral("%.2f"));
        // A zoom changes the range the ticks divide.
        connect(axis, &QValueAxis::rangeChanged, this, [this] { SafeCall([&] { FitAxisLabels(); }); });
        value = axis;
        c->addAxis(value, Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    }
    Series->attachAxis(category);
    Series->attachAxis(value);
}

void TQzGrafikChart::DrawXY(const std::vector<TQzChartSeries*>& Active) {
    const QStringList categories = Categories(Active);
    double min = 0, max = 0;
    Range(Active, min, max);
    const bool fast = Type() == TGrafikTuru::gtHizliCizgi;
    for (TQzChartSeries* s : Active) {
        QXYSeries* xy = nullptr;
        QAbstractSeries* drawn = nullptr;
        const QColor colour = ToQColor(s->SeriesColor);
        if (Type() == TGrafikTuru::gtNokta) {
            auto* scatter = new QScatterSeries;
            scatter->setMarkerSize(10);
            scatter->setColor(colour);
            scatter->setBorderColor(colour.darker(140));
            xy = scatter;
            drawn = scatter;
        } else {
            auto* line = new QLineSeries;
            line->setPen(QPen(colour, fast ? 1 : 2));
            xy = line;
            drawn = line;
        }
        for (int i = 0; i < s->Count(); ++i)
            xy->append(i, s->Points[size_t(i)].Value);
        const bool ownColours = FLook.CokRenkli || s->HasPointColors();
        if (ownColours && !fast) {
            xy->setPointsVisible(true);
            for (int i = 0; i < s->Count(); ++i)
                xy->setPointConfiguration(i, QXYSeries::PointConfiguration::Color,
                                          s->PointColor(i, FLook.CokRenkli));
        }
        if (Type() == TGrafikTuru::gtBolge) {
            auto* area = new QAreaSeries(static_cast<QLineSeries*>(xy));
            xy->setParent(area); // the area does not own its line, and only the area goes into the chart
            QColor fill = colour;
            fill.setAlpha(200);
            area->setBrush(fill);
            area->setPen(QPen(colour.darker(140), 1));
            drawn = area;
            connect(area, &QAreaSeries::clicked, this,
                    [this, s](const QPointF& p) { Clicked(s, qRound(p.x())); });
        } else {
            connect(xy, &QXYSeries::clicked, this,
                    [this, s](const QPointF& p) { Clicked(s, qRound(p.x())); });
        }
        drawn->setName(s->Title);
        chart()->addSeries(drawn);
        AddAxes(drawn, categories, min, max, false);
        FDrawn.push_back({s, drawn, nullptr, nullptr, 0});
    }
}

void TQzGrafikChart::DrawBars(const std::vector<TQzChartSeries*>& Active, bool Horizontal) {
    const QStringList categories = Categories(Active);
    double min = 0, max = 0;
    Range(Active, min, max);
    // One series whose points have their own colours: one set per point, stacked so that each stands in
    // its own category; the legend then names the points.
    FStackedPoints = Active.size() == 1 && (FLook.CokRenkli || Active.front()->HasPointColors());
    QAbstractBarSeries* bars = nullptr;
    if (FStackedPoints)
        bars = Horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                          : new QStackedBarSeries;
    else
        bars = Horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    if (FStackedPoints) {
        TQzChartSeries* s = Active.front();
        for (int i = 0; i < s->Count(); ++i) {
            auto* set = new QBarSet(s->Points[size_t(i)].Label);
            for (int k = 0; k < s->Count(); ++k)
                set->append(k == i ? s->Points[size_t(i)].Value : 0);
            set->setColor(s->PointColor(i, FLook.CokRenkli));
            connect(set, &QBarSet::clicked, this, [this, s, i](int) { Clicked(s, i); });
            bars->append(set);
        }
        FDrawn.push_back({s, bars, nullptr, nullptr, 0});
    } else {
        int slot = 0;
        for (TQzChartSeries* s : Active) {
            auto* set = new QBarSet(s->Title);
            for (const TQzChartPoint& p : s->Points)
                set->append(p.Value);
            set->setColor(ToQColor(s->SeriesColor));
            connect(set, &QBarSet::clicked, this, [this, s](int Index) { Clicked(s, Index); });
            bars->append(set);
            FDrawn.push_back({s, bars, set, nullptr, slot++});
        }
    }
    chart()->addSeries(bars);
    AddAxes(bars, categories, min, max, Horizontal);
}

void TQzGrafikChart::DrawPie(const std::vector<TQzChartSeries*>& Active) {
    if (Active.empty())
        return;
    // A pie shows one series: the first that is switched on.
    TQzChartSeries* s = Active.front();
    auto* pie = new QPieSeries;
    pie->setName(s->Title);
    for (int i = 0; i < s->Count(); ++i) {
        QPieSlice* slice = pie->append(s->Points[size_t(i)].Label, std::fabs(s->Points[size_t(i)].Value));
        slice->setColor(s->PointColor(i, true));
        slice->setBorderColor(Qt::white);
        connect(slice, &QPieSlice::clicked, this, [this, s, i] { Clicked(s, i); });
    }
    // Elevation of a 3D pie: in 2D the pie turns by the bar's distance from its orthogonal maximum.
    pie->setPieStartAngle(FLook.View3D ? 360 - FLook.Rota : 0);
    pie->setPieEndAngle(pie->pieStartAngle() + 360);
    chart()->addSeries(pie);
    FDrawn.push_back({s, pie, nullptr, nullptr, 0});
}

void TQzGrafikChart::DrawItems(const std::vector<TQzChartSeries*>& Active, bool Gantt) {
    const QStringList categories = Categories(Active);
    double min = 0, max = 0;
    Range(Active, min, max, Gantt);
    int slot = 0;
    for (TQzChartSeries* s : Active) {
        // The anchor holds the axes and the legend entry; the item draws the points.
        auto* anchor = new QScatterSeries;
        anchor->setName(s->Title);
        anchor->setColor(ToQColor(s->SeriesColor));
        anchor->setBorderColor(ToQColor(s->SeriesColor));
        chart()->addSeries(anchor);
        AddAxes(anchor, categories, min, max, Gantt);
        TQzSeriesItem* item =
            Gantt ? static_cast<TQzSeriesItem*>(new TQzGanttSeriesItem(chart(), anchor, *s, FLook.CokRenkli,
                                                                       slot, int(Active.size())))
                  : new TQzArrowSeriesItem(chart(), anchor, *s, FLook.CokRenkli, slot, int(Active.size()));
        item->OnClick = [this, s](int Index) { Clicked(s, Index); };
        FDrawn.push_back({s, anchor, nullptr, item, slot++});
    }
    // The category axis spans the categories as a bar series would.
    if (QAbstractAxis* axis = chart()->axes(Gantt ? Qt::Vertical : Qt::Horizontal).value(0))
        if (categories.isEmpty())
            axis->hide();
}

void TQzGrafikChart::ApplyLegendAndAxes() {
    QChart* c = chart();
    c->legend()->setVisible(FLook.LegendVisible);
    c->legend()->setAlignment(LegendAlignment(FLook.LegendKonum));
    for (QAbstractAxis* axis : c->axes())
        axis->setVisible(!FLook.AxesHidden);
    c->setDropShadowEnabled(FLook.View3D);
}

void TQzGrafikChart::FitAxisLabels() {
    const QRectF plot = chart()->plotArea();
    if (FFitting || plot.isEmpty())
        return;
    FFitting = true;
    for (QAbstractAxis* axis : chart()->axes()) {
        const bool horizontal = axis->orientation() == Qt::Horizontal;
        const double length = horizontal ? plot.width() : plot.height();
        const QFontMetricsF metrics(axis->labelsFont());
        // Labels stand side by side along a horizontal value axis, otherwise one above the other (the
        // category labels of a horizontal axis are turned upright).
        const double gap = metrics.averageCharWidth() * 2;
        // Qt Charts leaves out the labels of a vertical category axis that would overlap; upright labels
        // along a horizontal one it writes over one another.
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis); categories && horizontal) {
            const int step = AxisLabels::CategoryStep(length / std::max<qsizetype>(FCategories.size(), 1),
                                                      metrics.height() + 2);
            if (step != FCategoryStep && !FCategories.isEmpty()) {
                FCategoryStep = step;
                categories->setCategories(AxisLabels::ThinnedCategories(FCategories, step, 30));
            }
        } else if (auto* values = qobject_cast<QValueAxis*>(axis)) {
            const QLocale locale = chart()->locale();
            const int decimals = values->labelFormat().contains(QStringLiteral(".0f")) ? 0 : 2;
            const double widest =
                std::max(metrics.horizontalAdvance(locale.toString(values->min(), 'f', decimals)),
                         metrics.horizontalAdvance(locale.toString(values->max(), 'f', decimals)));
            const double extent = (horizontal ? widest : metrics.height()) + gap;
            // A plot narrower than two labels (the form at its smallest) writes only one.
            const int room = static_cast<int>(length / extent) + 1;
            // Always round steps from the room there is: a fixed count of ticks that fits at one font
            // (or one zoom) crowds or splits the range oddly at another.
            values->setTickType(QValueAxis::TicksDynamic);
            values->setTickAnchor(0);
            const double interval = AxisLabels::TickInterval(values->max() - values->min(), room);
            values->setTickInterval(interval);
            // A zoom down to steps below one needs the decimals.
            if (decimals == 0 && std::floor(interval) != interval)
                values->setLabelFormat(QStringLiteral("%.2f"));
        }
    }
    FFitting = false;
}

// ---- marks

const TQzGrafikChart::TDrawn* TQzGrafikChart::DrawnOf(const TQzChartSeries* Series) const {
    for (const TDrawn& d : FDrawn)
        if (d.Series == Series)
            return &d;
    return nullptr;
}

QAbstractSeries* TQzGrafikChart::DrawnSeries(const TQzChartSeries* Series) const {
    const TDrawn* d = DrawnOf(Series);
    return d ? d->Drawn : nullptr;
}

QPointF TQzGrafikChart::PointPosition(const TQzChartSeries* Series, int Index) const {
    const TDrawn* d = DrawnOf(Series);
    if (!d || Index < 0 || Index >= Series->Count())
        return {};
    const double value = Series->Points[size_t(Index)].Value;
    if (d->Item)
        return d->Item->MarkPosition(Index);
    if (auto* pie = qobject_cast<QPieSeries*>(d->Drawn)) {
        // The middle of the slice's outer edge.
        const QPieSlice* slice = pie->slices().value(Index);
        if (!slice)
            return {};
        const QRectF area = chart()->plotArea();
        const double radius = std::min(area.width(), area.height()) * pie->pieSize() / 2;
        const double angle = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2);
        return area.center() + QPointF(radius * std::sin(angle), -radius * std::cos(angle));
    }
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(d->Drawn)) {
        const bool horizontal = bars->type() == QAbstractSeries::SeriesTypeHorizontalBar ||
                                bars->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar;
        double at = Index;
        if (!FStackedPoints) {
            const int n = std::max(int(bars->count()), 1);
            at = Index - bars->barWidth() / 2 + (d->Slot + 0.5) * bars->barWidth() / n;
        }
        return chart()->mapToPosition(horizontal ? QPointF(value, at) : QPointF(at, value), d->Drawn);
    }
    return chart()->mapToPosition(QPointF(Index, value), d->Drawn);
}

std::vector<TQzMark> TQzGrafikChart::Marks() const {
    std::vector<TQzMark> marks;
    if (!FLook.MarksVisible || Type() == TGrafikTuru::gtPasta)
        return marks;
    for (const TDrawn& d : FDrawn)
        for (int i = 0; i < d.Series->Count(); ++i)
            marks.push_back({PointPosition(d.Series, i), d.Series->MarkText(TMarksStyle(FLook.MarksStyle), i),
                             d.Series->PointColor(i, FLook.CokRenkli)});
    return marks;
}

QStringList TQzGrafikChart::MarkTexts() const {
    QStringList texts;
    if (auto* pie = FDrawn.empty() ? nullptr : qobject_cast<QPieSeries*>(FDrawn.front().Drawn)) {
        for (QPieSlice* slice : pie->slices())
            if (slice->isLabelVisible())
                texts << slice->label();
        return texts;
    }
    for (const TQzMark& mark : Marks())
        texts << mark.Text;
    return texts;
}

std::vector<TQzPlacedMark> TQzGrafikChart::MarkLayout() const {
    return FMarks->Layout();
}

void TQzGrafikChart::DrawMarks() {
    // The marks' font in pixels of this screen, so that a printer's page shows it as large as the screen.
    QFont font = FLook.MarksFont;
    if (font.pointSizeF() > 0)
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * logicalDpiY() / 72.0)));
    FMarks->Font = font;
    FMarks->TextColor = ToQColor(FLook.MarksFontColor);
    FMarks->BackColor = ToQColor(FLook.MarksBackColor);
    FMarks->Transparent = FLook.MarksTransparent;
    FMarks->setVisible(FLook.MarksVisible && Type() != TGrafikTuru::gtPasta);
    FMarks->update();
    if (Type() != TGrafikTuru::gtPasta || FDrawn.empty())
        return;
    auto* pie = qobject_cast<QPieSeries*>(FDrawn.front().Drawn);
    const TQzChartSeries* s = FDrawn.front().Series;
    for (int i = 0; pie && i < pie->count(); ++i) {
        QPieSlice* slice = pie->slices()[i];
        slice->setLabelVisible(FLook.MarksVisible);
        slice->setLabel(s->MarkText(TMarksStyle(FLook.MarksStyle), i));
        slice->setLabelFont(FLook.MarksFont);
        slice->setLabelColor(ToQColor(FLook.MarksFontColor));
    }
    // The legend keeps naming the slices by their labels.
    const QList<QLegendMarker*> markers = chart()->legend()->markers(pie);
    for (int i = 0; i < markers.size() && i < s->Count(); ++i)
        markers[i]->setLabel(s->Points[size_t(i)].Label);
}

// ---- zoom and pointer

void TQzGrafikChart::ZoomPercent(double Factor) {
    chart()->zoom(Factor);
}

void TQzGrafikChart::UndoZoom() {
    chart()->zoomReset();
}

bool TQzGrafikChart::Zoomed() const {
    return chart()->isZoomed();
}

void TQzGrafikChart::Clicked(TQzChartSeries* Series, int Index) {
    if (Index < 0 || Index >= Series->Count())
        return;
    SafeCall([&] {
        if (OnClickSeries)
            OnClickSeries(Series, Index, QCursor::pos());
    });
}

void TQzGrafikChart::wheelEvent(QWheelEvent* Event) {
    const int delta = Event->angleDelta().y();
    Event->accept();
    if (delta == 0)
        return;
    bool taken = false;
    SafeCall([&] { taken = OnWheel && OnWheel(delta); });
    if (!taken)
        ZoomPercent(delta > 0 ? 1.02 : 0.98);
}

void TQzGrafikChart::mousePressEvent(QMouseEvent* Event) {
    setFocus();
    if (Event->button() == Qt::MiddleButton) {
        FPanning = true;
        FPanFrom = Event->pos();
        Event->accept();
        return;
    }
    QChartView::mousePressEvent(Event);
    if (Event->button() == Qt::RightButton) {
        UndoZoom();
        SafeCall([&] {
            if (OnUndoZoom)
                OnUndoZoom();
        });
    }
}

void TQzGrafikChart::mouseMoveEvent(QMouseEvent* Event) {
    if (FPanning) {
        const QPoint delta = Event->pos() - FPanFrom;
        FPanFrom = Event->pos();
        chart()->scroll(-delta.x(), delta.y());
        Event->accept();
        return;
    }
    QChartView::mouseMoveEvent(Event);
}

void TQzGrafikChart::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::MiddleButton && FPanning) {
        FPanning = false;
        Event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(Event);
}

void TQzGrafikChart::mouseDoubleClickEvent(QMouseEvent* Event) {
    QChartView::mouseDoubleClickEvent(Event);
    SafeCall([&] {
        if (OnDblClick)
            OnDblClick();
    });
}

// ---- output

void TQzGrafikChart::Settle() {
    // Qt Charts lets the items of removed series and axes go later and lays the chart and its legend out
    // on a posted request; a picture or a page taken before the event loop runs again must not show the
    // old items or the old layout. Only the deletions of this chart's own items are run here.
    std::vector<QPointer<QGraphicsObject>> items;
    for (QGraphicsItem* item : scene()->items())
        if (QGraphicsObject* object = item->toGraphicsObject())
            items.emplace_back(object);
    for (const QPointer<QGraphicsObject>& item : items)
        if (item)
            QCoreApplication::sendPostedEvents(item.data(), QEvent::DeferredDelete);
    // Twice: the first layout may write fewer axis labels, which asks for another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TQzGrafikChart::Print(QPrinter& Printer) {
    // The shadow of the 3D view is a picture effect: on a printer's page it would turn the chart into a
    // large picture at the printer's resolution, so the page shows the chart flat and stays text.
    const bool shadow = chart()->isDropShadowEnabled();
    chart()->setDropShadowEnabled(false);
    Settle();
    QPainter painter(&Printer);
    const QRectF page =
        Printer.pageLayout()
            .paintRectPixels(Printer.resolution())
            .translated(-Printer.pageLayout().paintRectPixels(Printer.resolution()).topLeft());
    const QRect source = viewport()->rect();
    QSizeF size = QSizeF(source.size()).scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF target(page.left() + (page.width() - size.width()) / 2, page.top(), size.width(),
                        size.height());
    render(&painter, target, source);
    painter.end();
    chart()->setDropShadowEnabled(shadow);
}

QImage TQzGrafikChart::RenderImage(const QSize& Size) {
    // The chart is laid out at the size asked for while the view keeps its own, then back.
    QChart* c = chart();
    const QRectF old = c->geometry();
    const QSizeF want = Size.isEmpty() ? old.size() : QSizeF(Size);
    if (want != old.size())
        c->setGeometry(QRectF(old.topLeft(), want));
    Settle();
    QImage image(want.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene()->render(&painter, QRectF(QPointF(), want), QRectF(old.topLeft(), want));
    }
    if (c->geometry() != old) {
        c->setGeometry(old);
        Settle();
    }
    return image;
}

bool TQzGrafikChart::SaveBitmap(const QString& FileName) {
    return RenderImage(viewport()->size()).save(FileName, "BMP");
}
