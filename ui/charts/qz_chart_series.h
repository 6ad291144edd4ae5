#pragma once

#include "ui/charts/grafik_look.h"
#include "ui/shell/ui_text.h"

#include <QColor>
#include <QString>
#include <vector>

// The colour a point takes when it has none of its own.
constexpr TColor clTeeColor = 0x20000000;

// One point of a series: its label, its value and, when set, its own colour.
struct TQzChartPoint {
    QString Label;
    double Value = 0;
    TColor Color = clTeeColor;
};

// A series of the chart form: the points of one value column with its title, value format and colour.
// The chart draws the active ones in the chosen type.
class TQzChartSeries {
public:
    QString Title;
    QString ValueFormat;
    TColor SeriesColor = 0x0000FF;
    bool Active = true;
    std::vector<TQzChartPoint> Points;

    int Count() const { return static_cast<int>(Points.size()); }
    void Clear() { Points.clear(); }
    void Add(double Value, const QString& Label, TColor Color = clTeeColor) {
        Points.push_back({Label, Value, Color});
    }
    double Total() const;
    // The value as the series writes it in marks and hints (its format, else digits grouped).
    QString ValueText(double Value) const;
    // The text of a mark at a point in the given style.
    QString MarkText(TMarksStyle Style, int Index) const;
    // The colour a point is drawn in: its own, else a colour of the palette when each point has its own
    // (CokRenkli), else the series colour.
    QColor PointColor(int Index, bool CokRenkli) const;
    bool HasPointColors() const;
};

// A colour of the chart palette by position (it repeats).
QColor ChartPaletteColor(int Index);
// The platform colour as a Qt colour (RGB in the low bytes).
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);

// The series created for a value column of the form's table.
struct TFieldSeries {
    QString FieldName;
    TQzChartSeries* Series = nullptr;
};
