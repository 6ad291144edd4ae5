#pragma once

#include "ui/grid/editors/qz_editor_shortcuts.h"
#include "ui/grid/editors/qz_float_cell_hook.h"

#include <QPointer>
#include <QRect>

class QKeyEvent;
class QWidget;
class TQZRXDBGrid;
class TQzColumn;
class TQzDGDateEdit;
class TQzDGTimeEdit;
class TQzDGCheckBox;
class TQzDGComboBox;
class TQzDateTimePanel;

enum class TQzCellEditorKind { None, Date, Time, Check, Combo };

// The grid's in-cell editors: a date edit, a time edit, a check box and a drop-down list, one of
// each, laid over the current cell of the columns they serve while that column is current, the
// date-and-time panel for the fields of TStampControlsList and the arithmetic of float cells. The
// grid hands them its keys (typing, F2) and tells them when the column is left or the dataset closes.
class TQzCellEditors {
public:
    explicit TQzCellEditors(TQZRXDBGrid& Grid);
    ~TQzCellEditors();
    TQzCellEditors(const TQzCellEditors&) = delete;
    TQzCellEditors& operator=(const TQzCellEditors&) = delete;

    // Which editor a column gets: none on a read-only grid or without dgEditing; a date edit for dates
    // (date-time fields too, unless listed in TStampControlsList or marked with DropDownRows 99), a
    // time edit for times and for date-time fields marked 99, both only where the grid lets the column
    // be edited; else the check box for BoolControlsList fields and the drop-down list for Qz_ComboList
    // fields, which only show the value of a column kept from editing.
    static TQzCellEditorKind Choose(const TQZRXDBGrid& Grid, const TQzColumn& Column);

    // Lays the current cell's editor over it, bound to its field, and hides the others.
    void Place();
    // The column was left: the editors go out of sight and the float field is given back.
    void ColExit();
    // The dataset closes: the editors are unbound and hidden.
    void Unbind();
    // F2: the current cell's editor takes the focus (or the date-and-time panel opens); true when taken.
    bool KeyDown(QKeyEvent* e);
    // A typed character: the current cell's editor takes it (or the panel opens); true when taken.
    bool KeyPress(QKeyEvent* e);
    // Whether the grid's own text editor may open on the cell: not where one of these editors serves.
    bool ServesCell(const TQzColumn& Column) const;
    // Opens the date-and-time panel for the current cell's field.
    void ShowDateTimePanel();
    // The current cell's editor takes the focus (a move was refused for what it holds).
    void FocusCurrent();
    // Whether the current cell's date or time editor holds a text it refuses.
    bool HoldsRefused() const;
    // Whether the current cell's editor keeps a typed text while its cell is out of view.
    bool Tucked() const { return FTucked && FTucked->isVisible(); }
    // Scrolls the grid back to the current cell when its editor is kept out of view.
    void Reveal();

    TQzDGDateEdit* FDGDateEdit;
    TQzDGTimeEdit* FDGTimeEdit;
    TQzDGCheckBox* FDGCheckBox;
    TQzDGComboBox* FDGComboBox;
    TQzFloatCellHook FloatHook;
    // The grid's and the window's keys from every cell editor (these and the grid's text editors).
    TQzEditorShortcuts Shortcuts;

private:
    QWidget* Editor(TQzCellEditorKind Kind) const;
    // The editor bound to the current cell's field that can take the focus, or null.
    QWidget* FocusableEditor() const;
    bool CurrentIsStampField() const;
    // The current cell in the grid widget's frame; empty when it is out of sight.
    QRect CellRect(const TQzColumn& Column) const;
    // The cell's place, widened to the editor's own width where the cell is narrower.
    QRect WideEnough(const TQzDGDateEdit& Editor, QRect Cell) const;
    void Bind(TQzCellEditorKind Kind, const TQzColumn& Column);
    void Park(QWidget* Editor);
    // Whether the editor has the focus with a text typed but not yet taken (or refused).
    bool Pending(QWidget* Editor) const;
    // Out of view with the focus and the text kept, while its cell is scrolled away.
    void Tuck(QWidget* Editor);
    void HideAll();

    TQZRXDBGrid& FGrid;
    QPointer<TQzDateTimePanel> FPanel;
    QPointer<QWidget> FTucked;
};
