#pragma once

#include "platform/component.h"

#include <QFrame>

// A frame: a group of controls designed once and placed on many forms. The components it owns are its
// own, and the form-level walks (filters, settings, searches) enter it as if they were the form's.
class TFrame : public QFrame, public TComponent {
public:
    explicit TFrame(TComponent* AOwner = nullptr, QWidget* AParent = nullptr)
        : QFrame(AParent), TComponent(AOwner) {}
};
