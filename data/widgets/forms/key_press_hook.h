#pragma once

#include "foundation/widgets/qz_genel_cmp.h"

class QWidget;

// Gives a control a key-press handler: it hears every typed character (Sender is the control) and may
// change it to the null character to swallow the key. A second call replaces the handler; an empty one
// removes it.
void SetKeyPressHandler(QWidget* AControl, const TKeyPressEvent& AHandler);
// The control's handler, empty when it has none.
TKeyPressEvent KeyPressHandler(const QWidget* AControl);
