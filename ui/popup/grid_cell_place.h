#pragma once

#include <QRect>

class QWidget;

// What a pop-up needs of a grid to open at its current cell; the data grid implements it next to
// the foundation's grid interface.
class IGridCellPlace {
public:
    virtual ~IGridCellPlace() = default;
    virtual QWidget* GridWidget() = 0;
    // The current cell in the grid's client coordinates.
    virtual QRect CurrentCellRect() const = 0;
    virtual int RowHeight(int Row) const = 0;
};
