#include "workbook/style/text_measure.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

int ScreenDpi() {
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

std::shared_ptr<ITextMeasurer>& CurrentMeasurer() {
    static std::shared_ptr<ITextMeasurer> measurer = std::make_shared<TQtTextMeasurer>();
    return measurer;
}

} // namespace

QSize TQtTextMeasurer::Measure(const QString& Text, const TFontData& Font) {
    if (Text.isEmpty())
        return {0, 0};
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

QSize TFixedWidthTextMeasurer::Measure(const QString& Text, const TFontData&) {
    if (Text.isEmpty())
        return {0, 0};
    return {int(Text.size()) * FCharWidth, FLineHeight};
}

ITextMeasurer& TextMeasurer() {
    return *CurrentMeasurer();
}

void SetTextMeasurer(std::shared_ptr<ITextMeasurer> Measurer) {
    CurrentMeasurer() = Measurer ? std::move(Measurer) : std::make_shared<TQtTextMeasurer>();
}

QSize MeasureText(const QString& Text, int FontIndex, TVirtualFontTable& FontTable) {
    if (Text.isEmpty())
        return {0, 0};
    return TextMeasurer().Measure(Text, FontTable.LoadFontToBuffer(FontIndex));
}
