#pragma once

#include "platform/component.h"

#include <QFrame>

class QLabel;
class TQzGenelCmp;

// The please-wait panel of a filter run: 300 x 74, its message in navy across the middle.
class TPanelFiltreA : public QFrame, public TComponent {
public:
    TPanelFiltreA(TQzGenelCmp* AGenel, TComponent* AOwner, QWidget* AParent);

    QLabel* Label1;
    TQzGenelCmp* Genel() const { return FGenel; }

private:
    TQzGenelCmp* FGenel;
};
