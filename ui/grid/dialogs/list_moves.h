#pragma once

#include <QStringList>

class QListWidget;

// The moves of the grid's two-list dialogs (tab order, selected output): items go to the end of the
// other list in their order, and the list they left keeps a selection where they were.
namespace ListMoves {
// Moves the selected items of From, first to last, to the end of To; then selects the item of From at
// the first moved item's place (its last item when that place is past the end).
void MoveSelected(QListWidget* From, QListWidget* To);
// Moves every item of From, top first.
void MoveAll(QListWidget* From, QListWidget* To);
// Moves the current item one place up (Delta -1) or down (+1), keeping it current; nothing past the ends.
void MoveCurrent(QListWidget* List, int Delta);
QStringList Texts(const QListWidget* List);
} // namespace ListMoves
