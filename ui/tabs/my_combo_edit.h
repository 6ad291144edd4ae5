#pragma once

#include "platform/component.h"

#include <QLineEdit>

// The search box of the smart tab bar.
class TMyComboEdit : public QLineEdit, public TComponent {
public:
    explicit TMyComboEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr)
        : QLineEdit(AParent), TComponent(AOwner) {}
};
