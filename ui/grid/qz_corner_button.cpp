/*
 * A small header-styled button on the grid, hidden at first, that opens the shared
 * column-visibility pop-up. Its pressed look comes from the grid's ColVisibleBtnState: a left
 * press over the button sets it, and a release clears it unless it lands over the button while the
 * shared form exists, in which case the pop-up opens and the state stays set. FHot follows the
 * pointer entering and leaving so that paintEvent can draw the hover look.
 */
#include "ui/grid/qz_corner_button.h"

#include "platform/safe_call.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

TQzCornerButton::TQzCornerButton(TQZRXDBGrid& Grid) : QWidget(&Grid), FGrid(Grid) {
    setObjectName(QStringLiteral("ColVisibleButton"));
    setAttribute(Qt::WA_Hover);
    hide();
}

bool TQzCornerButton::Over(const QPoint& P) const {
    // The right and bottom edges count as inside, since the bounds are compared with <=.
    return P.x() >= 0 && P.y() >= 0 && P.x() <= width() && P.y() <= height();
}

void TQzCornerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    // The pressed look wins over hover, so it shows even while the pointer is elsewhere.
    if (FGrid.ColVisibleBtnState)
        option.state |= QStyle::State_Sunken;
    else if (FHot)
        option.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("::"));
}

void TQzCornerButton::mousePressEvent(QMouseEvent* e) {
    SafeCall([&] {
        if (e->button() != Qt::LeftButton || !Over(e->position().toPoint()))
            return;
        FGrid.ColVisibleBtnState = true;
        update();
    });
}

void TQzCornerButton::mouseReleaseEvent(QMouseEvent* e) {
    SafeCall([&] {
        // A release with no press on the button behind it does nothing.
        if (!FGrid.ColVisibleBtnState)
            return;
        TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
        if (form && Over(e->position().toPoint())) {
            // The pressed look stays until the pop-up closes.
            form->ColVisibleFormAc(&FGrid, width(), height());
            return;
        }
        FGrid.ColVisibleBtnState = false;
        update();
    });
}

void TQzCornerButton::enterEvent(QEnterEvent*) {
    FHot = true;
    update();
}

void TQzCornerButton::leaveEvent(QEvent*) {
    FHot = false;
    update();
}
