#pragma once

#include <QTableView>

class TQZRXDBGrid;

// The grid's fixed columns: a second view on the same model and selection, laid over the left of the
// grid's cells, showing only the first FixedCols columns and following the grid's rows, widths and
// column places. The grid's other columns scroll beneath it.
class TQzFrozenColumns : public QTableView {
public:
    explicit TQzFrozenColumns(TQZRXDBGrid& Grid);

    // Takes the grid's model, delegate, places, widths and visibility again.
    void Sync();
    // Puts itself over the grid's first columns; hidden when the grid has none fixed.
    void Place();
    // The width it covers.
    int CoveredWidth() const;

protected:
    bool viewportEvent(QEvent* e) override;
    void updateGeometries() override;

private:
    void FollowGrid();
    TQZRXDBGrid& FGrid;
};
