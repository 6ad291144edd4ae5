/*
 * Keeps one date edit, one time edit, one check box and one combo box on the grid, and lays
 * whichever the current column calls for over its current cell. Choose picks the kind from the
 * grid's flags and the field's type and lists. Place parks the other editors, binds the chosen
 * one, copies the column's colours and font and sets its geometry; when the cell is out of view it
 * tucks or parks that editor instead. FTucked remembers an editor kept focused off-screen, so that
 * Reveal can scroll back and place it again. KeyDown and KeyPress send F2 and typed characters to
 * the editor bound to the current field, or open the date-and-time panel for stamp fields.
 */
#include "ui/grid/editors/qz_cell_editors.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "ui/grid/editors/qz_date_time_panel.h"
#include "ui/grid/editors/qz_dg_check_box.h"
#include "ui/grid/editors/qz_dg_combo_box.h"
#include "ui/grid/editors/qz_dg_date_edit.h"
#include "ui/grid/editors/qz_dg_time_edit.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace {

// True for a key that types text: no Ctrl or Alt, and a first character that is printable (space
// and above, not DEL), a carriage return or a backspace. For example 'a' passes, while Ctrl+C and
// an arrow key (empty text) do not.
bool TypedKey(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const QChar c = text[0];
    return (c >= QLatin1Char(' ') && c != QChar(0x7F)) || c == QLatin1Char('\r') || c == QLatin1Char('\b');
}

bool IsEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}
} // namespace

// The editors are children of the grid. Each one gets the shortcut handling, and all of them start
// parked, so none shows until Place lays one over a cell.
TQzCellEditors::TQzCellEditors(TQZRXDBGrid& Grid) : FloatHook(Grid), Shortcuts(Grid), FGrid(Grid) {
    FDGDateEdit = new TQzDGDateEdit(&Grid);
    FDGTimeEdit = new TQzDGTimeEdit(&Grid);
    FDGCheckBox = new TQzDGCheckBox(Grid.Owner(), &Grid);
    FDGComboBox = new TQzDGComboBox(&Grid);
    for (QWidget* editor : {static_cast<QWidget*>(FDGDateEdit), static_cast<QWidget*>(FDGTimeEdit),
                            static_cast<QWidget*>(FDGCheckBox), static_cast<QWidget*>(FDGComboBox)})
        Shortcuts.Install(editor);
    HideAll();
}

TQzCellEditors::~TQzCellEditors() {
    FloatHook.Release();
}

TQzCellEditorKind TQzCellEditors::Choose(const TQZRXDBGrid& Grid, const TQzColumn& Column) {
    const TField* field = Column.Field();
    if (Grid.ReadOnly() || !(Grid.Options() & dgEditing) || !field)
        return TQzCellEditorKind::None;
    const QString name = field->FieldName();
    const TFieldType type = field->DataType();
    const bool dateTime = type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
    // DropDownRows 99 marks a date-time column to be edited as a time rather than as a date.
    const bool asTime = Column.Look.DropDownRows == 99;
    // Date and time editors are given only where the column is writable; a read-only date column
    // falls through to the check box and combo tests below.
    if (!Grid.ColumnReadOnly(Column)) {
        const bool stamp = Grid.TStampControlsList.IndexOf(name) >= 0;
        // An ftDateTime field listed in TStampControlsList gets no date editor here; unless it is
        // in BoolControlsList or Qz_ComboList it ends at None, which leaves it to the panel opened
        // by F2 or typing.
        if (type == TFieldType::ftDate || (dateTime && !stamp && !asTime))
            return TQzCellEditorKind::Date;
        if (type == TFieldType::ftTime || (dateTime && asTime))
            return TQzCellEditorKind::Time;
    }
    if (Grid.BoolControlsList.IndexOf(name) >= 0)
        return TQzCellEditorKind::Check;
    if (Grid.Qz_ComboList.IndexOfName(name) >= 0)
        return TQzCellEditorKind::Combo;
    return TQzCellEditorKind::None;
}

QWidget* TQzCellEditors::Editor(TQzCellEditorKind Kind) const {
    switch (Kind) {
    case TQzCellEditorKind::Date:
        return FDGDateEdit;
    case TQzCellEditorKind::Time:
        return FDGTimeEdit;
    case TQzCellEditorKind::Check:
        return FDGCheckBox;
    case TQzCellEditorKind::Combo:
        return FDGComboBox;
    case TQzCellEditorKind::None:
        break;
    }
    // None maps to null, which Place takes as "no editor for this cell".
    return nullptr;
}

bool TQzCellEditors::ServesCell(const TQzColumn& Column) const {
    return Choose(FGrid, Column) != TQzCellEditorKind::None;
}

QRect TQzCellEditors::CellRect(const TQzColumn& Column) const {
    // The top is the viewport's offset inside the grid widget plus the row's position in the
    // viewport, and the left comes from ColumnPlace. The result is empty when there is no current
    // row or the column has no place.
    const int row = FGrid.currentIndex().row();
    int left = 0;
    if (row < 0 || !FGrid.ColumnPlace(Column, left))
        return {};
    const QRect cells = FGrid.viewport()->geometry();
    const int top = cells.y() + FGrid.rowViewportPosition(row);
    // Trimming one pixel from the width and height keeps the editor off the grid lines.
    const int line = FGrid.showGrid() ? 1 : 0; // the cell without its grid lines
    const QRect cell(left, top, FGrid.columnWidth(Column.Logical()) - line, FGrid.rowHeight(row) - line);
    // A cell that is only partly visible is still returned whole; only a cell wholly outside the
    // viewport gives an empty rect.
    return cells.intersects(cell) ? cell : QRect();
}

// The date edit's drop-down button takes room from its text: a cell just wide enough for the date would
// hide the day. The edit reaches over the next cells instead, kept within the grid's cells.
QRect TQzCellEditors::WideEnough(const TQzDGDateEdit& Editor, QRect Cell) const {
    // For example, a 70-pixel cell with a 95-pixel need becomes 95 wide. If that runs past the
    // viewport's right edge, it is shifted left until its right edges match, but never so far that
    // it starts left of the viewport.
    const int width = std::max(Editor.sizeHint().width(), Editor.WholeTextWidth());
    if (Cell.width() >= width)
        return Cell;
    const QRect cells = FGrid.viewport()->geometry();
    Cell.setWidth(width);
    if (Cell.right() > cells.right())
        Cell.moveRight(std::max(cells.right(), cells.left() + width - 1));
    return Cell;
}

// An editor parks out of sight until a cell needs it. One that has the focus gives it to the grid first:
// hiding it would otherwise pass the focus on as Tab does, and the grid would move a column.
void TQzCellEditors::Park(QWidget* Editor) {
    // A parked editor stops being the tucked one.
    if (FTucked == Editor)
        FTucked = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == Editor || Editor->isAncestorOf(focus)))
        FGrid.setFocus(Qt::OtherFocusReason);
    Editor->hide();
    Editor->move(-1000, Editor->y());
}

bool TQzCellEditors::Pending(QWidget* Editor) const {
    QWidget* focus = QApplication::focusWidget();
    // Only a visible editor that holds the focus, itself or through a child such as its line edit,
    // can be pending. The check box and the combo never are.
    if (!Editor->isVisible() || !focus || (focus != Editor && !Editor->isAncestorOf(focus)))
        return false;
    if (Editor == FDGDateEdit)
        return FDGDateEdit->Modified() || FDGDateEdit->HoldsRefused();
    if (Editor == FDGTimeEdit)
        return FDGTimeEdit->DataLink().Modified() || FDGTimeEdit->HoldsRefused();
    return false;
}

// Hiding the editor would take the focus from it, and leaving it would write the text into the record
// (or refuse it) though the user only scrolled: it stays shown and focused beyond the grid's edge, where
// the next key or click brings it back.
void TQzCellEditors::Tuck(QWidget* Editor) {
    FTucked = Editor;
    // It is moved further left than Park's -1000 but left shown, so Tucked() keeps reporting it
    // for as long as it stays visible.
    Editor->move(-10 * Editor->width() - 1000, Editor->y());
}

void TQzCellEditors::Reveal() {
    // Scrolling the current index into view gives Place a non-empty cell, so Place clears FTucked
    // and lays the editor back over it.
    if (!Tucked())
        return;
    static_cast<QAbstractItemView&>(FGrid).scrollTo(FGrid.currentIndex());
    Place();
}

void TQzCellEditors::HideAll() {
    for (TQzCellEditorKind kind : {TQzCellEditorKind::Date, TQzCellEditorKind::Time, TQzCellEditorKind::Check,
                                   TQzCellEditorKind::Combo})
        Park(Editor(kind));
}

void TQzCellEditors::Bind(TQzCellEditorKind Kind, const TQzColumn& Column) {
    TDataSource* source = FGrid.DataSource();
    const TField* field = Column.Field();
    // The field is not null here, because Place only binds a kind that Choose returned, and Choose
    // returns None for a column without a field.
    const QString name = field->FieldName();
    switch (Kind) {
    case TQzCellEditorKind::Date:
        FDGDateEdit->SetDataSource(source);
        FDGDateEdit->SetDataField(name);
        break;
    case TQzCellEditorKind::Time:
        FDGTimeEdit->SetDataSource(source);
        FDGTimeEdit->SetDataField(name);
        break;
    case TQzCellEditorKind::Check: {
        // A boolean field gets True/False as its texts and any other field gets 1/0. DataChange
        // makes the box show the current record's value at once.
        const bool boolean = field->DataType() == TFieldType::ftBoolean;
        FDGCheckBox->ValueChecked = boolean ? QStringLiteral("True") : QStringLiteral("1");
        FDGCheckBox->ValueUnchecked = boolean ? QStringLiteral("False") : QStringLiteral("0");
        FDGCheckBox->SetReadOnly(FGrid.ColumnReadOnly(Column));
        FDGCheckBox->SetDataSource(source);
        FDGCheckBox->SetDataField(name);
        FDGCheckBox->DataChange();
        break;
    }
    case TQzCellEditorKind::Combo:
        FDGComboBox->SetReadOnly(FGrid.ColumnReadOnly(Column));
        FDGComboBox->SetDataSource(source);
        // The combo's lists come from the field's value in Qz_ComboList; RefreshData then shows
        // the record's value.
        FDGComboBox->FillLists(name, FGrid.Qz_ComboList.Values(name));
        FDGComboBox->RefreshData();
        break;
    case TQzCellEditorKind::None:
        break;
    }
}

void TQzCellEditors::Place() {
    // Every other visible editor is parked first, so at most the chosen one stays shown.
    TQzColumn* column = FGrid.SelectedColumn();
    const TQzCellEditorKind kind = column ? Choose(FGrid, *column) : TQzCellEditorKind::None;
    QWidget* editor = Editor(kind);
    for (TQzCellEditorKind other : {TQzCellEditorKind::Date, TQzCellEditorKind::Time,
                                    TQzCellEditorKind::Check, TQzCellEditorKind::Combo})
        if (other != kind && Editor(other)->isVisible())
            Park(Editor(other));
    if (!editor)
        return;
    QRect cell = CellRect(*column);
    // When the cell is scrolled away, an editor with a typed text not yet taken is tucked so that
    // it keeps the focus and the text; any other editor is parked.
    if (cell.isEmpty()) {
        if (Pending(editor))
            Tuck(editor);
        else
            Park(editor);
        return;
    }
    // A visible cell ends any tucking.
    FTucked = nullptr;
    Bind(kind, *column);
    QPalette palette = editor->palette();
    // Both colours are resolved against the grid's palette. The background roles take the column's
    // colour and the text roles take its font colour.
    const QColor back = ResolveColor(column->Look.Color, FGrid.palette());
    const QColor text = ResolveColor(column->Look.FontColor, FGrid.palette());
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, back);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    // Set only when they change: a date edit shows its last date again on either, over a typed text.
    if (palette != editor->palette())
        editor->setPalette(palette);
    if (column->Look.Font != editor->font())
        editor->setFont(column->Look.Font);
    if (kind == TQzCellEditorKind::Check)
        cell.translate(2, 2);
    if (kind == TQzCellEditorKind::Date)
        cell = WideEnough(*FDGDateEdit, cell);
    editor->setGeometry(cell);
    editor->show();
    editor->raise();
}

void TQzCellEditors::ColExit() {
    FloatHook.Release();
    HideAll();
}

void TQzCellEditors::Unbind() {
    // The hook is released and each editor's field and data source are cleared before all of them
    // are hidden.
    FloatHook.Release();
    FDGDateEdit->SetDataField(QString());
    FDGDateEdit->SetDataSource(nullptr);
    FDGTimeEdit->SetDataField(QString());
    FDGTimeEdit->SetDataSource(nullptr);
    FDGCheckBox->SetDataField(QString());
    FDGCheckBox->SetDataSource(nullptr);
    FDGComboBox->SetDataField(QString());
    FDGComboBox->SetDataSource(nullptr);
    HideAll();
}

QWidget* TQzCellEditors::FocusableEditor() const {
    const TField* field = FGrid.SelectedField();
    if (!field)
        return nullptr;
    const QString name = field->FieldName();
    TDataSource* source = FGrid.DataSource();
    // An editor qualifies only when it is bound to the grid's own data source and to the selected
    // field's name, and is visible and enabled. Editors are tried in the order date, time, check
    // box, combo, and the first match wins.
    auto ready = [&](QWidget* Editor, TDataSource* Source, const QString& Field) {
        return Source == source && Field == name && Editor->isVisible() && Editor->isEnabled();
    };
    if (ready(FDGDateEdit, FDGDateEdit->DataSource(), FDGDateEdit->DataField()))
        return FDGDateEdit;
    if (ready(FDGTimeEdit, FDGTimeEdit->DataSource(), FDGTimeEdit->DataField()))
        return FDGTimeEdit;
    if (ready(FDGCheckBox, FDGCheckBox->DataSource(), FDGCheckBox->DataField()))
        return FDGCheckBox;
    if (ready(FDGComboBox, FDGComboBox->DataSource(), FDGComboBox->DataField()))
        return FDGComboBox;
    return nullptr;
}

bool TQzCellEditors::CurrentIsStampField() const {
    const TQzColumn* column = FGrid.SelectedColumn();
    // True for a writable column whose field is in TStampControlsList; for a date-time field, this
    // is exactly where Choose gives no date editor.
    return column && column->Field() && !FGrid.ColumnReadOnly(*column) &&
           FGrid.TStampControlsList.IndexOf(column->FieldName()) >= 0;
}

bool TQzCellEditors::KeyDown(QKeyEvent* e) {
    // Only a bare F2 on a writable grid with a selected field is taken. The bound editor gets the
    // focus, and failing that a stamp field opens the panel; anything else is left to the grid.
    if (e->key() != Qt::Key_F2 || e->modifiers() != Qt::NoModifier || FGrid.ReadOnly() ||
        !FGrid.SelectedField())
        return false;
    if (QWidget* editor = FocusableEditor()) {
        editor->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!CurrentIsStampField())
        return false;
    ShowDateTimePanel();
    return true;
}

// The editor takes the character as if it had been typed there; the check box takes the focus and
// turns on the space bar, and swallows any other character.
bool TQzCellEditors::KeyPress(QKeyEvent* e) {
    // Needs a typed character, a writable grid with dgEditing and a selected field.
    if (!TypedKey(e) || FGrid.ReadOnly() || !(FGrid.Options() & dgEditing) || !FGrid.SelectedField())
        return false;
    QWidget* editor = FocusableEditor();
    if (editor == FDGCheckBox) {
        editor->setFocus(Qt::OtherFocusReason);
        if (e->text() == QStringLiteral(" "))
            FDGCheckBox->click();
        return true;
    }
    // Enter is not forwarded, so it stays with the grid. Any other character is sent again to the
    // focused, raised editor as a new key press with the same key, modifiers and text.
    if (editor && !IsEnter(e)) {
        editor->setFocus(Qt::OtherFocusReason);
        editor->raise();
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
        QApplication::sendEvent(editor, &copy);
        return true;
    }
    // A stamp field opens the panel on any typed character except Enter; the character itself is
    // not passed on.
    if (CurrentIsStampField() && !IsEnter(e)) {
        ShowDateTimePanel();
        return true;
    }
    return false;
}

void TQzCellEditors::FocusCurrent() {
    if (QWidget* editor = FocusableEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

bool TQzCellEditors::HoldsRefused() const {
    // Only the date and time editors can hold a refused text. With no focusable editor, or with
    // the check box or combo, the answer is false.
    const QWidget* editor = FocusableEditor();
    if (editor == FDGDateEdit)
        return FDGDateEdit->HoldsRefused();
    if (editor == FDGTimeEdit)
        return FDGTimeEdit->HoldsRefused();
    return false;
}

void TQzCellEditors::ShowDateTimePanel() {
    TQzColumn* column = FGrid.SelectedColumn();
    if (!column || !column->Field())
        return;
    // The panel is made on first use as a child of the grid and then kept; the QPointer lets it be
    // made again if it was destroyed. Execute returns when the panel's window closes.
    if (!FPanel)
        FPanel = new TQzDateTimePanel(&FGrid);
    FPanel->Execute(&FGrid, FGrid.DataSource(), column->FieldName(), column->Look.TitleCaption,
                    FGrid.QzGenel1());
}
