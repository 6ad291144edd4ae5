#pragma once

#include <QString>

class QColor;
class QFont;
class QWidget;
class TMemIniFile;

// The look of one edit as "InputStyle.ini" keeps it in the edit's section: "COLOR" (background) and
// "FONT_COLOR" as the platform's BGR numbers, "FONT_SIZE", "FONT_NAME", "FONT_STYLE" as bits (bold 1,
// italic 2, underline 4, strike-out 8).
int ColorToBGR(const QColor& Color);
QColor BGRToColor(int Color);
int FontStyleBits(const QFont& Font);
void SetFontStyleBits(QFont& Font, int Bits);

// Gives the edit the look of its section; each value missing from the section keeps the edit's own.
// Nothing when the section does not exist.
void ApplyInputStyle(const TMemIniFile& Ini, const QString& Section, QWidget* Edit);
// Writes the look (background, text colour and font) into the section and the file.
void WriteInputStyle(TMemIniFile& Ini, const QString& Section, const QColor& Background, const QColor& Text,
                     const QFont& Font);
