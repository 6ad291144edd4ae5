#pragma once

#include "ui/grid/editors/qz_cell_editor_keys.h"
#include "ui/grid/editors/qz_db_date_edit.h"

// The grid's in-cell date editor: Tab and Enter commit the date and move the grid to its next column,
// the up and down arrows commit it and move the grid a record; Esc cancels the row's edit.
class TQzDGDateEdit : public TQzDBDateEdit {
public:
    explicit TQzDGDateEdit(TQZRXDBGrid* AOwner);

    TQzCellEditorKeys FDBGrid;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};
