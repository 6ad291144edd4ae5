#pragma once

#include "ui/grid/editors/qz_cell_editor_keys.h"

#include <QComboBox>

class TQzColumn;

// The grid's own text editor on a column with a pick list: an editable drop-down whose list is the
// column's pick list, DropDownRows lines high (as many as fit on the screen when there is less room).
// Any text may be typed, as in the text editor, and is written the same way; Alt+Down and F4 open the
// list, and a choice from it goes into the record at once. With the list closed the arrows and page keys
// go on to the grid, which moves as from the text editor, and the wheel scrolls the grid: neither
// changes the value.
class TQzDGPickList : public QComboBox {
public:
    TQzDGPickList(QWidget* Parent, TQZRXDBGrid* Grid, const TQzColumn& Column);

    // Whether a column edits through a pick list.
    static bool Serves(const TQzColumn& Column);
    // Shows the list when the editor is a pick list (the grid has just opened it on Alt+Down or F4).
    static void DropDown(QWidget* Editor);
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TQzCellEditorKeys FDBGrid;
};
