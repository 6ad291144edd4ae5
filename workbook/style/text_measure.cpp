/*
 * Keeps one process-wide text measurer, made by a replaceable factory on first use, and measures
 * workbook fonts through it; MeasureText loads the font from the table and passes it on.
 */
#include "workbook/style/text_measure.h"

#include <cmath>

namespace {

std::shared_ptr<ITextMeasurer> MakeEstimated() {
    return std::make_shared<TEstimatedTextMeasurer>();
}

// SetDefaultTextMeasurer swaps this factory, and SetTextMeasurer(nullptr) calls it again.
std::shared_ptr<ITextMeasurer> (*MakeDefault)() = MakeEstimated;

std::shared_ptr<ITextMeasurer>& CurrentMeasurer() {
    // Created on the first call, by whichever factory is set at that moment.
    static std::shared_ptr<ITextMeasurer> measurer = MakeDefault();
    return measurer;
}

} // namespace

QSize TEstimatedTextMeasurer::Measure(const QString& Text, const TFontData& Font) {
    if (Text.isEmpty())
        return {0, 0};
    // At 96 pixels per inch a 10-point font is 13 pixels high, its characters about 7 wide and its lines 17.
    const double pixels = double(std::max(1L, std::lround(96 * Font.Height / 72.0)));
    // Bold widens each character by a tenth. E.g. 12 points gives 16 pixels, so 10 characters
    // measure 86 wide and 21 high.
    const double charWidth = pixels * 7 / 13 * (Font.Bold ? 1.1 : 1.0);
    return {int(std::lround(double(Text.size()) * charWidth)), int(std::lround(pixels * 17 / 13))};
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
    CurrentMeasurer() = Measurer ? std::move(Measurer) : MakeDefault();
}

void SetDefaultTextMeasurer(std::shared_ptr<ITextMeasurer> (*Make)()) {
    MakeDefault = Make ? Make : MakeEstimated;
    // Also replaces the current measurer, including one set by SetTextMeasurer.
    CurrentMeasurer() = MakeDefault();
}

QSize MeasureText(const QString& Text, int FontIndex, TVirtualFontTable& FontTable) {
    if (Text.isEmpty())
        return {0, 0};
    return TextMeasurer().Measure(Text, FontTable.LoadFontToBuffer(FontIndex));
}
