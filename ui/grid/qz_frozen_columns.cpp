/*
 * Lays a second table view over the grid's fixed columns. It shares the grid's model and selection
 * model, so a selection made in either view shows in both. Sync copies the grid's delegate, header
 * sizes, column order and widths, hides every column from FixedCols on, then calls Place, which
 * sizes the view to those columns and shows or hides it. The view never scrolls by itself: its
 * vertical bar is set from the grid's bar each time the grid scrolls or this view lays itself out.
 * Wheel, menu and double-click events go to the grid.
 */
#include "ui/grid/qz_frozen_columns.h"

#include "platform/safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

TQzFrozenColumns::TQzFrozenColumns(TQZRXDBGrid& Grid) : QTableView(&Grid), FGrid(Grid) {
    setObjectName(QStringLiteral("FrozenColumns"));
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAutoScroll(false);
    hide();
    // The grid's bar leads (a wheel over the fixed columns scrolls the grid): this view's own range lags
    // while it is hidden or not laid out, and must never clamp the grid's rows.
    connect(FGrid.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowGrid(); });
}

// Laying out resets this view's scroll range from its own rows, so the grid's range and position
// are put back right after.
void TQzFrozenColumns::updateGeometries() {
    QTableView::updateGeometries();
    FollowGrid();
}

void TQzFrozenColumns::FollowGrid() {
    const QScrollBar* theirs = FGrid.verticalScrollBar();
    // The range goes in first, because setting the value before it could clamp the value to this
    // view's old maximum.
    verticalScrollBar()->setRange(theirs->minimum(), theirs->maximum());
    verticalScrollBar()->setValue(theirs->value());
}

void TQzFrozenColumns::Sync() {
    if (model() != FGrid.model()) {
        setModel(FGrid.model());
        setSelectionModel(FGrid.selectionModel());
    }
    setItemDelegate(FGrid.itemDelegate());
    setSelectionBehavior(FGrid.selectionBehavior());
    setSelectionMode(FGrid.selectionMode());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(FGrid.showGrid());
    horizontalHeader()->setVisible(FGrid.horizontalHeader()->isVisible());
    horizontalHeader()->setFixedHeight(FGrid.horizontalHeader()->height());
    verticalHeader()->setDefaultSectionSize(FGrid.verticalHeader()->defaultSectionSize());
    verticalHeader()->setMinimumSectionSize(FGrid.verticalHeader()->minimumSectionSize());
    QHeaderView* mine = horizontalHeader();
    QHeaderView* theirs = FGrid.horizontalHeader();
    const int count = theirs->count();
    // Walks the grid's visual places from left to right. Moving each logical column to its place
    // leaves every earlier place already matching, so after the loop both headers show the same
    // order: with the grid showing 2,0,1 and this view 0,1,2, the first step moves section 2 to
    // place 0 and nothing else moves.
    for (int place = 0; place < count; ++place) {
        const int logical = theirs->logicalIndex(place);
        const int from = mine->visualIndex(logical);
        if (from != place)
            mine->moveSection(from, place);
        mine->resizeSection(logical, theirs->sectionSize(logical));
        setColumnHidden(logical, place >= FGrid.FixedCols() || FGrid.isColumnHidden(logical));
    }
    Place();
}

int TQzFrozenColumns::CoveredWidth() const {
    int width = 0;
    QHeaderView* theirs = FGrid.horizontalHeader();
    // Only the first FixedCols visual places count, capped by the header's section count, and
    // hidden columns add nothing: with FixedCols 2, widths 80 and 50, and the second hidden, the
    // result is 80.
    for (int place = 0; place < std::min(FGrid.FixedCols(), theirs->count()); ++place) {
        const int logical = theirs->logicalIndex(place);
        if (!FGrid.isColumnHidden(logical))
            width += theirs->sectionSize(logical);
    }
    return width;
}

void TQzFrozenColumns::Place() {
    const int width = CoveredWidth();
    // Hidden when no columns are fixed, when all fixed ones are hidden (width 0), or when there is
    // no model to show.
    if (FGrid.FixedCols() <= 0 || width <= 0 || !FGrid.model()) {
        hide();
        return;
    }
    const QRect cells = FGrid.viewport()->geometry();
    const int titles = FGrid.horizontalHeader()->isVisible() ? FGrid.horizontalHeader()->height() : 0;
    // Starts one header height above the cell area so its titles cover the grid's, and is wider
    // than the columns by the frame on both sides.
    setGeometry(cells.x(), cells.y() - titles, width + frameWidth() * 2, cells.height() + titles);
    FollowGrid();
    show();
    // Kept above the grid's other children, its viewport among them.
    raise();
}

// Clicks on the fixed columns reach the grid's own handling of menus and double clicks.
bool TQzFrozenColumns::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ContextMenu) {
        QApplication::sendEvent(&FGrid, e);
        return true;
    }
    if (e->type() == QEvent::Wheel) {
        // The wheel goes to the grid's viewport, so the grid scrolls and this view follows through
        // FollowGrid.
        QApplication::sendEvent(FGrid.viewport(), e);
        return true;
    }
    // A press is swallowed when KeepRefusedEditor answers true, so a click here cannot move the
    // current cell.
    if (e->type() == QEvent::MouseButtonPress && FGrid.KeepRefusedEditor())
        return true;
    if (e->type() == QEvent::MouseButtonDblClick) {
        // The event counts as handled whatever DblClick does.
        SafeCall([&] { FGrid.DblClick(); });
        return true;
    }
    return QTableView::viewportEvent(e);
}
