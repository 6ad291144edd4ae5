/*
 * Moves items between two QListWidgets or within one by taking out and reinserting the same item
 * objects, and collects a list's texts in order.
 */
#include "ui/grid/dialogs/list_moves.h"

#include <QListWidget>
#include <QStringList>

namespace ListMoves {

void MoveSelected(QListWidget* From, QListWidget* To) {
    int first = -1;
    // i advances only past unselected items, because takeItem shifts the next item into place i.
    // With A B C D and B, D selected, B then D move, A C remain, and C becomes current (first was
    // 1).
    for (int i = 0; i < From->count();) {
        QListWidgetItem* item = From->item(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        if (first < 0)
            first = i;
        To->addItem(From->takeItem(i));
    }
    To->clearSelection();
    From->clearSelection();
    if (first < 0 || From->count() == 0)
        return;
    From->setCurrentRow(std::min(first, From->count() - 1), QItemSelectionModel::ClearAndSelect);
}

void MoveAll(QListWidget* From, QListWidget* To) {
    From->selectAll();
    MoveSelected(From, To);
}

void MoveCurrent(QListWidget* List, int Delta) {
    const int from = List->currentRow();
    const int to = from + Delta;
    if (from < 0 || to < 0 || to >= List->count())
        return;
    List->insertItem(to, List->takeItem(from));
    List->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
}

QStringList Texts(const QListWidget* List) {
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

} // namespace ListMoves
