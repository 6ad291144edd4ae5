/*
 * Holds the points of one chart series and turns them into text and colours: the total, values in
 * the series' format, the text of a mark in each style, and a point's colour from its own colour,
 * the palette or the series colour. TColor keeps red in its lowest byte, and ToQColor and
 * FromQColor convert between it and Qt's colours.
 */
#include "ui/charts/qz_chart_series.h"

#include "platform/format_float.h"

#include <array>
#include <cmath>

double TQzChartSeries::Total() const {
    double total = 0;
    // Absolute values are summed, so a negative point takes a share of the total like a positive
    // one.
    for (const TQzChartPoint& p : Points)
        total += std::fabs(p.Value);
    return total;
}

QString TQzChartSeries::ValueText(double Value) const {
    // Without a format of its own, digits grouped and up to three decimals ("20.000.000", "1.234,5").
    return FormatFloat(ValueFormat.isEmpty() ? QStringLiteral("#,##0.###") : ValueFormat, Value);
}

QString TQzChartSeries::MarkText(TMarksStyle Style, int Index) const {
    const TQzChartPoint& p = Points.at(size_t(Index));
    const double total = Total();
    // With values 30 and -10 the total is 40 and the second point shows 25 %; a total of 0 shows 0
    // rather than dividing by zero.
    const QString percent =
        FormatFloat(QStringLiteral("##0.## %"), total == 0 ? 0 : std::fabs(p.Value) * 100 / total);
    const QString percentTotal = percent + QStringLiteral(" / ") + ValueText(total);
    switch (Style) {
    case TMarksStyle::smsValue:
        return ValueText(p.Value);
    case TMarksStyle::smsPercent:
        return percent;
    case TMarksStyle::smsLabel:
    case TMarksStyle::smsLegend:
        return p.Label;
    case TMarksStyle::smsLabelPercent:
        return p.Label + u' ' + percent;
    case TMarksStyle::smsLabelValue:
        return p.Label + u' ' + ValueText(p.Value);
    case TMarksStyle::smsPercentTotal:
        return percentTotal;
    case TMarksStyle::smsLabelPercentTotal:
        return p.Label + u' ' + percentTotal;
    case TMarksStyle::smsXValue:
        // The point's index, not a value of its own.
        return QString::number(Index);
    }
    // Reached only for a style outside the listed ones.
    return {};
}

QColor ChartPaletteColor(int Index) {
    // The classic chart palette: red, green, yellow, blue, white-grey, grey, fuchsia, teal, navy, maroon, ...
    static const std::array<QRgb, 16> palette{0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xC0C0C0, 0x808080,
                                              0xFF00FF, 0x008080, 0x000080, 0x800000, 0x008000, 0x808000,
                                              0x800080, 0x00FFFF, 0xFF8000, 0x8000FF};
    // The index wraps around the 16 colours: index 17 takes the same colour as index 1.
    return QColor(palette[size_t(Index) % palette.size()]);
}

QColor ToQColor(TColor Color) {
    // The default series colour 0x0000FF gives red 255, green 0, blue 0.
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& Color) {
    return TColor(Color.red()) | TColor(Color.green()) << 8 | TColor(Color.blue()) << 16;
}

QColor TQzChartSeries::PointColor(int Index, bool CokRenkli) const {
    const TColor own = Points.at(size_t(Index)).Color;
    // clTeeColor marks a point with no colour of its own.
    if (own != clTeeColor)
        return ToQColor(own);
    return CokRenkli ? ChartPaletteColor(Index) : ToQColor(SeriesColor);
}

bool TQzChartSeries::HasPointColors() const {
    // True when at least one point has its own colour; an empty series gives false.
    return std::any_of(Points.begin(), Points.end(),
                       [](const TQzChartPoint& p) { return p.Color != clTeeColor; });
}
