/*
 * Fits the bound time edit to grid cells. Events, keys and the wheel go first to FDBGrid, which
 * runs CommitTime or Restore before the grid moves.
 */
#include "ui/grid/editors/qz_dg_time_edit.h"

#include "ui/grid/qz_rx_db_grid.h"

#include <QKeyEvent>
#include <QWheelEvent>

TQzDGTimeEdit::TQzDGTimeEdit(TQZRXDBGrid* AOwner) : TQzDBTimeEdit(AOwner, AOwner), FDBGrid(AOwner) {
    setObjectName(QStringLiteral("FDGTimeEdit"));
    FDBGrid.GuardWrites(DataLink(), [this] { Restore(); });
}

// The typed text is checked and normalized before the data link writes the record, so the record
// takes the completed time.
void TQzDGTimeEdit::CommitTime() {
    CheckTypedTime();
    Normalize();
    DataLink().UpdateRecord();
}

bool TQzDGTimeEdit::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress)
        FDBGrid.Reveal();
    return FDBGrid.TakeEscape(e) || FDBGrid.TakeTab(this, e, [this] { CommitTime(); }) ||
           TQzDBTimeEdit::event(e);
}

void TQzDGTimeEdit::keyPressEvent(QKeyEvent* e) {
    // Unlike the date editor, there is no open-calendar case: moving keys always commit first.
    if (FDBGrid.HandBack(e, [this] { CommitTime(); }) || FDBGrid.Cancel(e, [this] { Restore(); }))
        return;
    TQzDBTimeEdit::keyPressEvent(e);
}

void TQzDGTimeEdit::focusInEvent(QFocusEvent* e) {
    TQzDBTimeEdit::focusInEvent(e);
    FDBGrid.Reveal();
}

void TQzDGTimeEdit::wheelEvent(QWheelEvent* e) {
    FDBGrid.Wheel(e);
}
