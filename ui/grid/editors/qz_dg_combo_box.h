#pragma once

#include "data/widgets/lists/qz_db_combo_box.h"
#include "ui/grid/editors/qz_cell_editor_keys.h"

// The grid's in-cell drop-down list for the fields that have a value list in Qz_ComboList: the field
// takes the text of the item chosen in the open list or by a key. Tab and Enter move the grid to its
// next column; the up and down arrows move it a record while the list is closed (Alt with them opens the
// list); the wheel scrolls the grid and chooses nothing.
class TQzDGComboBox : public TQzDBComboBox {
public:
    explicit TQzDGComboBox(TQZRXDBGrid* AOwner);

    TQzCellEditorKeys FDBGrid;
    // Takes the value list of a Qz_ComboList line ("text 1|value 1|text 2|value 2|..."): texts as the
    // items, values in Values; only when the combo is not already bound to that field.
    void FillLists(const QString& FieldName, const QString& List);
    void showPopup() override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};
