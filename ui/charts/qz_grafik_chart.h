#pragma once

#include "platform/component.h"
#include "ui/charts/grafik_look.h"
#include "ui/charts/qz_chart_items.h"
#include "ui/charts/qz_chart_series.h"

#include <QChartView>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class QAbstractSeries;
class QBarSet;
class QPrinter;
class TQzSeriesItem;
class TQzMarksItem;

// The chart of the chart form: owns its series (one per value column), draws the active ones in the type
// and look of the options page on Qt Charts (line, bar, horizontal bar, area, points, pie) or with items
// of its own on the same chart (arrows, Gantt bars), with marks, zoom by the wheel, scrolling with the
// middle button, printing and pictures.
class TQzGrafikChart : public QChartView, public TComponent {
public:
    explicit TQzGrafikChart(QWidget* Parent = nullptr);
    ~TQzGrafikChart() override;

    // ---- series
    TQzChartSeries* AddSeries();
    void FreeAllSeries();
    int SeriesCount() const { return static_cast<int>(FSeries.size()); }
    TQzChartSeries* Series(int Index) const { return FSeries.at(size_t(Index)).get(); }
    int IndexOf(const TQzChartSeries* Series) const;
    int ActiveSeriesCount() const;

    // ---- look
    QString Title() const;
    void SetTitle(const QString& Value);
    const TGrafikLook& Look() const { return FLook; }
    // Takes the look and draws again.
    void SetLook(const TGrafikLook& Look);
    TGrafikTuru Type() const { return TGrafikTuru(FLook.GrafikTuru); }
    // Draws the series again (after their points, activity, colours or the look changed).
    void Redraw();

    // ---- zoom
    void ZoomPercent(double Factor);
    void UndoZoom();
    bool Zoomed() const;

    // ---- what is drawn
    // The drawn Qt series of a series (bars: the shared bar series; arrows and Gantt: the anchor), or null.
    QAbstractSeries* DrawnSeries(const TQzChartSeries* Series) const;
    // Where a point stands in the chart's scene (a bar's top, a slice's middle); invalid when not drawn.
    QPointF PointPosition(const TQzChartSeries* Series, int Index) const;
    // The texts of the marks in their style, before they are laid out.
    QStringList MarkTexts() const;
    // The marks as drawn now: where each stands and its text, shortened or left out where there was no room.
    std::vector<TQzPlacedMark> MarkLayout() const;

    // ---- events
    std::function<void(TQzChartSeries* Series, int Index, QPoint GlobalPos)> OnClickSeries;
    std::function<void()> OnDblClick;
    // A right click: the zoom was undone; the owner builds the series again.
    std::function<void()> OnUndoZoom;
    // A wheel turn (positive forward): true when the owner took it.
    std::function<bool(int Delta)> OnWheel;

    // ---- output
    // The whole chart on the printer's page, as large as fits.
    void Print(QPrinter& Printer);
    QImage RenderImage(const QSize& Size);
    // Saves the chart as a bitmap picture; false when it cannot be written.
    bool SaveBitmap(const QString& FileName);

protected:
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    struct TDrawn {
        TQzChartSeries* Series = nullptr;
        QAbstractSeries* Drawn = nullptr;
        QBarSet* Set = nullptr;
        TQzSeriesItem* Item = nullptr;
        int Slot = 0;
    };
    std::vector<TQzChartSeries*> ActiveSeries() const;
    QStringList Categories(const std::vector<TQzChartSeries*>& Active) const;
    void ClearDrawing();
    void Settle();
    void DrawXY(const std::vector<TQzChartSeries*>& Active);
    void DrawBars(const std::vector<TQzChartSeries*>& Active, bool Horizontal);
    void DrawPie(const std::vector<TQzChartSeries*>& Active);
    void DrawItems(const std::vector<TQzChartSeries*>& Active, bool Gantt);
    void AddAxes(QAbstractSeries* Series, const QStringList& Categories, double Min, double Max,
                 bool Horizontal);
    void ApplyLegendAndAxes();
    // Writes only as many axis labels as the axes have room for (after every layout of the chart).
    void FitAxisLabels();
    void DrawMarks();
    std::vector<TQzMark> Marks() const;
    void Clicked(TQzChartSeries* Series, int Index);
    const TDrawn* DrawnOf(const TQzChartSeries* Series) const;

    std::vector<std::unique_ptr<TQzChartSeries>> FSeries;
    std::vector<TDrawn> FDrawn;
    TQzMarksItem* FMarks = nullptr;
    QStringList FCategories; // of the category axis, all written
    int FCategoryStep = 1;
    bool FFitting = false;
    TGrafikLook FLook;
    bool FStackedPoints = false;
    QPoint FPanFrom;
    bool FPanning = false;
};
