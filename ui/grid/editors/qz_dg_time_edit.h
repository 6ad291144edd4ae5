#pragma once

#include "ui/grid/editors/qz_cell_editor_keys.h"
#include "ui/grid/qz_db_time_edit.h"

// The grid's in-cell time editor: Tab and Enter move the grid to its next column, the up and down
// arrows move it a record; the typed time is written first. Esc cancels the row's edit.
class TQzDGTimeEdit : public TQzDBTimeEdit {
public:
    explicit TQzDGTimeEdit(TQZRXDBGrid* AOwner);

    TQzCellEditorKeys FDBGrid;
    // Completes the typed time and writes it into the field (what leaving the edit does).
    void CommitTime();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};
