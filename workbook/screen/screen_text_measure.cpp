#include "workbook/screen/screen_text_measure.h"

#include "workbook/style/xls_format.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Set as the library's defaults when the program starts.
[[maybe_unused]] const bool Registered = [] {
    SetScreenDpiSource(ScreenDpi);
    SetDefaultTextMeasurer(
        []() -> std::shared_ptr<ITextMeasurer> { return std::make_shared<TQtTextMeasurer>(); });
    return true;
}();

} // namespace

int ScreenDpi() {
    const QScreen* screen = HaveGuiApplication() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

QSize TQtTextMeasurer::Measure(const QString& Text, const TFontData& Font) {
    if (Text.isEmpty())
        return {0, 0};
    // Fonts need a graphical application; without one the sizes are estimated.
    if (!HaveGuiApplication())
        return TEstimatedTextMeasurer().Measure(Text, Font);
    QFont font(FontNameOf(Font));
    // The character height in pixels, as a negative font height asks for it.
    font.setPixelSize(std::max(1, int(std::lround(ScreenDpi() * Font.Height / 72.0))));
    font.setWeight(Font.Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(Font.Italic);
    font.setUnderline(Font.Underline);
    font.setStrikeOut(Font.StrikeOut);
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(Text), metrics.height()};
}
