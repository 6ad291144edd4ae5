#pragma once

#include <QWidget>

class TQZRXDBGrid;

// The top-left cell of the grid: a header-like button marked "::" that opens the column-visibility
// pop-up of the options form. It shows pressed while the grid's ColVisibleBtnState is set.
class TQzCornerButton : public QWidget {
public:
    explicit TQzCornerButton(TQZRXDBGrid& Grid);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool Over(const QPoint& P) const;
    TQZRXDBGrid& FGrid;
    bool FHot = false;
};
