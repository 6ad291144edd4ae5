#pragma once

#include <QEvent>

// The custom event type that stands for one of the system's window messages: QEvent::User + its number.
inline QEvent::Type MessageEventType(int AMessage) {
    return static_cast<QEvent::Type>(QEvent::User + AMessage);
}
