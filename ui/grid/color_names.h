#pragma once

#include "ui/shell/ui_text.h"

#include <QColor>
#include <QString>

class QPalette;

// The platform's colour values: plain RGB (red in the low byte), system colours (high byte 0xFF, the
// low byte naming the role) and the two markers clNone and clDefault.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour as the layout files write it: the symbolic name of a known colour, else "$" and eight
// upper-case hexadecimal digits.
QString ColorToString(TColor Color);
// Reads both forms (names ignoring case, "$" hex, decimal); false for anything else.
bool IdentToColor(const QString& Text, TColor& Color);
// As IdentToColor, with a default for text that is not a colour.
TColor StringToColorDef(const QString& Text, TColor Default);
// The colour to paint: system colours come from the palette.
QColor ResolveColor(TColor Color, const QPalette& Palette);
