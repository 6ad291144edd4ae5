#include "ui/charts/qz_axis_labels.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace AxisLabels {

int CategoryStep(double Spacing, double Thickness) {
    if (Spacing <= 0)
        return 1;
    return std::max(1, static_cast<int>(std::ceil(Thickness / Spacing - 1e-9)));
}

QStringList ThinnedCategories(const QStringList& Labels, int Step, int MaxChars) {
    QStringList thinned;
    QSet<QString> taken;
    for (int i = 0; i < Labels.size(); ++i) {
        QString label;
        if (i % std::max(Step, 1) != 0)
            label = QString(i + 1, QChar(0x2060)); // invisible joiners, as many as the place
        else
            label = Labels[i].size() > MaxChars ? Labels[i].left(MaxChars - 1) + QChar(0x2026) : Labels[i];
        // Two labels shortened alike stay two categories.
        while (taken.contains(label))
            label += QChar(0x200B);
        taken.insert(label);
        thinned << label;
    }
    return thinned;
}

double TickInterval(double Range, int MaxTicks) {
    if (MaxTicks <= 1) {
        // One label only: a step longer than the range, so that no second tick falls inside it.
        const double whole = TickInterval(Range, 2);
        return whole <= std::fabs(Range) * (1 + 1e-9) ? 2 * whole : whole;
    }
    const double raw = std::fabs(Range) / std::max(MaxTicks - 1, 1);
    if (raw <= 0)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double nice : {1.0, 2.0, 5.0, 10.0})
        if (nice * power >= raw * (1 - 1e-9))
            return nice * power;
    return 10 * power;
}

} // namespace AxisLabels
