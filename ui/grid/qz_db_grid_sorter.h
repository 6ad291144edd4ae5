#pragma once

#include <QAction>
#include <QCheckBox>
#include <QPointer>

class TQzLangComboBox;
class TQZRXDBGrid;

// The grid's link to a window's own sort chooser: a combo of field origins, a descending check box and
// the action that reruns the window's query. Clicking a title then chooses that field in the combo and
// runs the action instead of sorting in the grid.
class TQzDBGridSorter {
public:
    explicit TQzDBGridSorter(TQZRXDBGrid& Grid) : FGrid(Grid) {}

    QPointer<QAction> FilterAction;
    QPointer<TQzLangComboBox> SortCombo;
    QPointer<QCheckBox> DescCheck;

    // All three links are set and the grid has a data source with a dataset.
    bool Ready() const;

private:
    TQZRXDBGrid& FGrid;
};
