/*
 * Builds the wait panel's fixed look: a styled, filled frame with one centered navy label in
 * 14-point type.
 */
#include "data/widgets/forms/panel_filtre.h"

#include <QLabel>

TPanelFiltreA::TPanelFiltreA(TQzGenelCmp* AGenel, TComponent* AOwner, QWidget* AParent)
    : QFrame(AParent), TComponent(AOwner), Label1(new QLabel(this)), FGenel(AGenel) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral(" "));
    resize(300, 74);
    // The label is 40 high in a 74-high panel, so its top is at (74 - 40) / 2 = 17, centering it
    // vertically.
    Label1->setGeometry(0, (74 - 40) / 2, 300, 40);
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPointSize(14);
    Label1->setFont(font);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label1->setPalette(palette);
}
