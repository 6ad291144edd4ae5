#include "ui/grid/editors/qz_dg_pick_list.h"

#include "ui/grid/qz_column.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

TQzDGPickList::TQzDGPickList(QWidget* Parent, TQZRXDBGrid* Grid, const TQzColumn& Column)
    : QComboBox(Parent), FDBGrid(Grid) {
    setObjectName(QStringLiteral("PickList"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // a typed text is the cell's value, never a new line of the list
    setCompleter(nullptr);                // nor completed into one of them behind the user's back
    setFrame(false);
    addItems(Column.Look.PickList);
    setMaxVisibleItems(std::max(1, Column.Look.DropDownRows));
    setCurrentIndex(-1);
}

bool TQzDGPickList::Serves(const TQzColumn& Column) {
    return !Column.Look.PickList.isEmpty();
}

void TQzDGPickList::DropDown(QWidget* Editor) {
    if (auto* list = dynamic_cast<TQzDGPickList*>(Editor); list && list->isVisible())
        list->showPopup();
}

// The list opens on the cell's value where it is one of its lines, and is as wide as its longest line.
void TQzDGPickList::showPopup() {
    if (const int line = findText(currentText(), Qt::MatchExactly); line >= 0 && line != currentIndex()) {
        const bool typed = lineEdit()->isModified();
        setCurrentIndex(line); // the same text
        lineEdit()->setModified(typed);
    }
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 24));
    QComboBox::showPopup();
}

// With the list closed the arrows and page keys never change the value: plain, they go on to the grid as
// from the text editor; with Alt only Alt+Down does anything (it opens the list).
void TQzDGPickList::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool moves =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (moves && !view()->isVisible() && !(alt && key == Qt::Key_Down)) {
        if (alt)
            e->accept();
        else
            e->ignore();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TQzDGPickList::wheelEvent(QWheelEvent* e) {
    FDBGrid.Wheel(e);
}
