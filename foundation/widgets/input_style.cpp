/*
 * Converts edit colours and fonts to and from the integers kept in an ini section, and applies or
 * writes a whole section at once. A colour is packed with red in the low byte, green in the next
 * and blue in the third, and the font style is a bit set. ApplyInputStyle reads each key with the
 * edit's current value as the default, so an absent key leaves that attribute unchanged.
 */
#include "foundation/widgets/input_style.h"

#include "platform/ini_file.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace {
constexpr int StyleMask = 0x7F;
}

int ColorToBGR(const QColor& Color) {
    // Example: red 255, green 128, blue 0 gives 255 | (128 << 8) = 33023. Alpha is dropped.
    return Color.red() | (Color.green() << 8) | (Color.blue() << 16);
}

QColor BGRToColor(int Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

int FontStyleBits(const QFont& Font) {
    return (Font.bold() ? 1 : 0) | (Font.italic() ? 2 : 0) | (Font.underline() ? 4 : 0) |
           (Font.strikeOut() ? 8 : 0);
}

void SetFontStyleBits(QFont& Font, int Bits) {
    Font.setBold(Bits & 1);
    Font.setItalic(Bits & 2);
    Font.setUnderline(Bits & 4);
    Font.setStrikeOut(Bits & 8);
}

void ApplyInputStyle(const TMemIniFile& Ini, const QString& Section, QWidget* Edit) {
    if (!Edit || !Ini.SectionExists(Section))
        return;
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Base, BGRToColor(Ini.ReadInteger(Section, QStringLiteral("COLOR"),
                                                                ColorToBGR(palette.color(QPalette::Base)))));
    palette.setColor(QPalette::Text, BGRToColor(Ini.ReadInteger(Section, QStringLiteral("FONT_COLOR"),
                                                                ColorToBGR(palette.color(QPalette::Text)))));
    Edit->setPalette(palette);
    QFont font = Edit->font();
    const int size = Ini.ReadInteger(Section, QStringLiteral("FONT_SIZE"), font.pointSize());
    // A zero or negative size is ignored because setPointSize needs a positive value. pointSize()
    // itself returns -1 for a font sized in pixels.
    if (size > 0)
        font.setPointSize(size);
    font.setFamily(Ini.ReadString(Section, QStringLiteral("FONT_NAME"), font.family()));
    SetFontStyleBits(font, Ini.ReadInteger(Section, QStringLiteral("FONT_STYLE"), FontStyleBits(font)));
    Edit->setFont(font);
}

void WriteInputStyle(TMemIniFile& Ini, const QString& Section, const QColor& Background, const QColor& Text,
                     const QFont& Font) {
    Ini.WriteInteger(Section, QStringLiteral("COLOR"), ColorToBGR(Background));
    Ini.WriteInteger(Section, QStringLiteral("FONT_COLOR"), ColorToBGR(Text));
    Ini.WriteInteger(Section, QStringLiteral("FONT_SIZE"), Font.pointSize());
    Ini.WriteString(Section, QStringLiteral("FONT_NAME"), Font.family());
    Ini.WriteInteger(Section, QStringLiteral("FONT_STYLE"), FontStyleBits(Font) & StyleMask);
    // The section is written straight to the file, unlike the in-memory writes before it.
    Ini.UpdateFile();
}
