/*
 * Helps cell editors hand keys back to their grid. Tab, Enter and the vertical movement keys
 * commit the editor's value and are replayed on the grid as key presses, wheel turns go to the
 * grid's cell area, and Escape cancels the row's edit. GuardWrites wraps a field data link's write
 * so a read-only column restores the editor instead of writing. Each method checks FDBGrid before
 * using the grid.
 */
#include "ui/grid/editors/qz_cell_editor_keys.h"

#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/queued_call.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <memory>

void TQzCellEditorKeys::SendToGrid(int Key) const {
    TQZRXDBGrid* grid = FDBGrid;
    if (!grid)
        return;
    // Focus moves to the grid first so the key is handled as if typed there.
    grid->setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
}

bool TQzCellEditorKeys::TakeTab(QWidget* Editor, QEvent* e, const std::function<void()>& Commit) const {
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // A commit that refuses the typed value keeps the editor: the grid then gets no Tab.
    auto committed = std::make_shared<bool>(true);
    if (Commit)
        PostQueuedCall(Editor, CM_EXIT, [Commit, committed] {
            *committed = false;
            GridSafeCall([&] {
                Commit();
                *committed = true;
            });
        });
    const QPointer<TQZRXDBGrid> grid = FDBGrid;
    // Posted after the commit call; the grid is held by QPointer because it may be gone when this
    // runs.
    PostQueuedCall(Editor, WM_KEYDOWN, [grid, committed] {
        if (grid && *committed)
            TQzCellEditorKeys(grid).SendToGrid(Qt::Key_Tab);
    });
    // Tab is taken now so focus does not move on; the grid gets it later from the queued call.
    e->accept();
    return true;
}

bool TQzCellEditorKeys::HandBack(QKeyEvent* e, const std::function<void()>& Commit) const {
    // Enter is sent to the grid as Tab; plain Up, Down, PageUp and PageDown pass on unchanged.
    // Here the commit runs at once, and if it throws the key is not sent.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    int key = 0;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        key = Qt::Key_Tab;
    else if (plain && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                       e->key() == Qt::Key_PageDown))
        key = e->key();
    else
        return false;
    e->accept();
    GridSafeCall([&] {
        if (Commit)
            Commit();
        SendToGrid(key);
    });
    return true;
}

void TQzCellEditorKeys::Wheel(QWheelEvent* e) const {
    e->accept();
    TQZRXDBGrid* grid = FDBGrid;
    if (!grid)
        return;
    QWidget* cells = grid->viewport();
    // The position is remapped to the viewport's coordinates; deltas, phase and source are kept so
    // scrolling matches.
    QWheelEvent copy(cells->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                     e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source());
    QApplication::sendEvent(cells, &copy);
}

void TQzCellEditorKeys::Reveal() const {
    if (TQZRXDBGrid* grid = FDBGrid)
        SafeCall([&] { grid->CellEditors().Reveal(); });
}

namespace {
bool IsEscape(const QKeyEvent* e) {
    // The keypad flag is ignored so Escape counts however it is reported; any other modifier rules
    // it out.
    return e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

bool TQzCellEditorKeys::RowEditing() const {
    const TDataSet* ds = FDBGrid ? FDBGrid->DataSet() : nullptr;
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

bool TQzCellEditorKeys::TakeEscape(QEvent* e) const {
    // Claims Escape at ShortcutOverride only while the row is in edit or insert, so a window
    // shortcut cannot take it before Cancel.
    if (e->type() != QEvent::ShortcutOverride || !IsEscape(static_cast<QKeyEvent*>(e)) || !RowEditing())
        return false;
    e->accept();
    return true;
}

bool TQzCellEditorKeys::Cancel(QKeyEvent* e, const std::function<void()>& Restore) const {
    if (!IsEscape(e))
        return false;
    e->accept();
    GridSafeCall([&] {
        TQZRXDBGrid* grid = FDBGrid;
        if (grid && grid->model())
            grid->model()->revert(); // the dataset's Cancel
        // Restore runs after the revert, so the editor shows the reverted value.
        if (Restore)
            Restore();
        if (grid)
            grid->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

bool TQzCellEditorKeys::ColumnTakes(const TField* Field) const {
    const TQZRXDBGrid* grid = FDBGrid;
    // Writes go through with no grid, no field, a field itself marked ReadOnly, or no column
    // showing it; otherwise the column's read-only state decides.
    if (!grid || !Field || Field->ReadOnly)
        return true;
    const TQzColumn* column = grid->GridColumns().FindField(Field->FieldName());
    return !column || !grid->ColumnReadOnly(*column);
}

void TQzCellEditorKeys::GuardWrites(TFieldDataLink& Link, const std::function<void()>& Restore) const {
    // The old handler is kept by value inside the wrapper; this and Link are captured by
    // reference, so both must outlive the link's use of it.
    Link.OnUpdateData = [this, &Link, write = Link.OnUpdateData, Restore](TObject* Sender) {
        if (ColumnTakes(Link.Field()))
            write(Sender);
        else if (Restore)
            Restore();
    };
}
