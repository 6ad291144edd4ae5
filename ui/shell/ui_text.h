#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QObject;
class TQzGenelCmp;

// A user-visible text, translated through the given general component or else the first one of the
// process; unchanged when there is none.
QString UiText(const QString& Text, const TQzGenelCmp* Genel = nullptr);

// A colour value of the original platform: the low byte is red, then green, then blue.
using TColor = uint32_t;
QColor ColorOf(TColor Value, int Alpha = 255);

// The name a component is found by: its component name, else its object name.
QString ComponentName(const QObject* Object);
