#pragma once

#include <QListWidget>
#include <functional>

// The column-visibility list: one checkable line per grid column; a line dragged onto another line
// moves its column there.
class TQzColumnCheckList : public QListWidget {
public:
    explicit TQzColumnCheckList(QWidget* Parent = nullptr);

    // Called with the dragged line's row and the row it was dropped on.
    std::function<void(int From, int To)> OnMove;
    int MovingIndex = -1;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};
