#pragma once

#include <QStringList>

// How the chart keeps the labels of an axis clear of one another when the axis is short for them.
namespace AxisLabels {

// Every how many categories a label is written, when categories stand Spacing apart and a label needs
// Thickness across the axis: 1 for all, 2 for every other, and so on.
int CategoryStep(double Spacing, double Thickness);

// The categories with only every Step-th label written (the others blank, but distinct as the axis needs
// them), each label at most MaxChars characters, shortened with "…".
QStringList ThinnedCategories(const QStringList& Labels, int Step, int MaxChars);

// The distance between value ticks for a range on an axis that has room for at most MaxTicks labels:
// 1, 2 or 5 times a power of ten, the smallest that gives no more labels than that; with room for one
// label, longer than the range.
double TickInterval(double Range, int MaxTicks);

} // namespace AxisLabels
