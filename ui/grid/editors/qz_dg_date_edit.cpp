/*
 * Fits the bound date edit to grid cells. Events, keys and the wheel go first to FDBGrid, which
 * commits the typed date with CommitDate or shows the field's value again with Restore before the
 * grid moves.
 */
#include "ui/grid/editors/qz_dg_date_edit.h"

#include "ui/grid/qz_rx_db_grid.h"

#include <QKeyEvent>
#include <QWheelEvent>

TQzDGDateEdit::TQzDGDateEdit(TQZRXDBGrid* AOwner) : TQzDBDateEdit(AOwner, AOwner), FDBGrid(AOwner) {
    setObjectName(QStringLiteral("FDGDateEdit"));
    // Hands the data link and Restore to the key helper.
    FDBGrid.GuardWrites(DataLink(), [this] { Restore(); });
}

bool TQzDGDateEdit::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress)
        FDBGrid.Reveal();
    // Esc is tried first, then Tab (committing the date), and only after them the date edit
    // itself.
    return FDBGrid.TakeEscape(e) || FDBGrid.TakeTab(this, e, [this] { CommitDate(); }) ||
           TQzDBDateEdit::event(e);
}

// While the calendar is open its keys are its own.
void TQzDGDateEdit::keyPressEvent(QKeyEvent* e) {
    if (!CalendarOpen() &&
        (FDBGrid.HandBack(e, [this] { CommitDate(); }) || FDBGrid.Cancel(e, [this] { Restore(); })))
        return;
    TQzDBDateEdit::keyPressEvent(e);
}

void TQzDGDateEdit::focusInEvent(QFocusEvent* e) {
    TQzDBDateEdit::focusInEvent(e);
    FDBGrid.Reveal();
}

void TQzDGDateEdit::wheelEvent(QWheelEvent* e) {
    FDBGrid.Wheel(e);
}
