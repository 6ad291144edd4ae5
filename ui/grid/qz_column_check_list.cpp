/*
 * A list that takes drags only from itself and, instead of letting the list move its items,
 * reports the pressed row and the row dropped on to OnMove; the press records the row.
 */
#include "ui/grid/qz_column_check_list.h"

#include "platform/safe_call.h"

#include <QDropEvent>
#include <QMouseEvent>

TQzColumnCheckList::TQzColumnCheckList(QWidget* Parent) : QListWidget(Parent) {
    setObjectName(QStringLiteral("CheckListBoxCol"));
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoScroll(true);
}

void TQzColumnCheckList::mousePressEvent(QMouseEvent* e) {
    QListWidget::mousePressEvent(e);
    MovingIndex = currentRow();
}

// Only lines of the list itself are taken.
void TQzColumnCheckList::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TQzColumnCheckList::dragMoveEvent(QDragMoveEvent* e) {
    QListWidget::dragMoveEvent(e);
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TQzColumnCheckList::dropEvent(QDropEvent* e) {
    // IgnoreAction with the event accepted keeps QListWidget from moving or removing the dragged
    // item itself; OnMove's owner rearranges the list.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    const QListWidgetItem* target = itemAt(e->position().toPoint());
    if (!target || MovingIndex < 0 || !OnMove)
        return;
    const int to = row(target);
    SafeCall([&] { OnMove(MovingIndex, to); });
}
