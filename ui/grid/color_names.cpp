/*
 * Converts the platform's colour values to and from their text forms, and to a QColor for
 * painting. Both directions use one table of names: a known value becomes its name, and any other
 * value becomes hexadecimal text. On input, a name is matched first and anything else is read as a
 * number. System colours are looked up in a palette by their low byte, and all other values go to
 * ColorOf.
 */
#include "ui/grid/color_names.h"

#include "platform/format_float.h"

#include <QPalette>
#include <array>

namespace {
struct TColorName {
    TColor Value;
    const char* Name;
};

// The platform's colour table, in its own order.
constexpr std::array<TColorName, 52> ColorNames{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 4, "clMenu"},
    {clSystemColor | 5, "clWindow"},
    {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 7, "clMenuText"},
    {clSystemColor | 8, "clWindowText"},
    {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 12, "clAppWorkSpace"},
    {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"},
    {clSystemColor | 15, "clBtnFace"},
    {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 17, "clGrayText"},
    {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 21, "cl3DDkShadow"},
    {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 30, "clMenuBar"},
    {clSystemColor | 0, "clScrollBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};
} // namespace

// A value not in the table is written as eight zero-padded upper-case hex digits: 0x123456 gives
// "$00123456".
QString ColorToString(TColor Color) {
    for (const TColorName& c : ColorNames)
        if (c.Value == Color)
            return QString::fromLatin1(c.Name);
    return QStringLiteral("$") + QStringLiteral("%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper();
}

// Surrounding spaces are ignored. Names are matched case-blind, so "CLRED" gives 0x0000FF. Any
// other text goes to TryStrToInt64, and when that fails Color is left untouched.
bool IdentToColor(const QString& Text, TColor& Color) {
    const QString text = Text.trimmed();
    for (const TColorName& c : ColorNames)
        if (text.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            Color = c.Value;
            return true;
        }
    qint64 value = 0;
    if (!TryStrToInt64(text, value))
        return false;
    Color = static_cast<TColor>(value);
    return true;
}

// The failure case returns Default explicitly rather than relying on IdentToColor leaving color as
// it was.
TColor StringToColorDef(const QString& Text, TColor Default) {
    TColor color = Default;
    return IdentToColor(Text, color) ? color : Default;
}

// Only a high byte of exactly 0xFF marks a system colour. clNone (high byte 0x1F) and clDefault go
// to ColorOf like plain RGB.
QColor ResolveColor(TColor Color, const QPalette& Palette) {
    if ((Color & 0xFF000000) != clSystemColor)
        return ColorOf(Color);
    // Several roles share one palette entry: 13 and 29 both give Highlight, 7 and 18 give
    // ButtonText, and 20 and 22 give Light. Any role not listed here, such as 15 (clBtnFace),
    // falls back to Button.
    switch (Color & 0xFF) {
    case 5:
        return Palette.color(QPalette::Base);
    case 8:
        return Palette.color(QPalette::Text);
    case 13:
    case 29:
        return Palette.color(QPalette::Highlight);
    case 14:
        return Palette.color(QPalette::HighlightedText);
    case 16:
        return Palette.color(QPalette::Dark);
    case 17:
        return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
    case 7:
        return Palette.color(QPalette::ButtonText);
    case 20:
    case 22:
        return Palette.color(QPalette::Light);
    case 21:
        return Palette.color(QPalette::Shadow);
    case 23:
        return Palette.color(QPalette::ToolTipText);
    case 24:
        return Palette.color(QPalette::ToolTipBase);
    case 9:
        return Palette.color(QPalette::HighlightedText);
    default:
        return Palette.color(QPalette::Button);
    }
}
