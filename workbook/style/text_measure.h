#pragma once

#include "workbook/style/xls_font_table.h"

#include <QSize>
#include <QString>
#include <memory>

// Measures text in a workbook font, in screen pixels. Column auto-fit goes through it so that tests can
// use fixed widths.
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    virtual QSize Measure(const QString& Text, const TFontData& Font) = 0;
};

// Widths estimated from the font's size alone (a character about half as wide as the font is high), for
// programs without the platform's fonts; the screen unit (workbook/screen) measures with them.
class TEstimatedTextMeasurer : public ITextMeasurer {
public:
    QSize Measure(const QString& Text, const TFontData& Font) override;
};

// Every character CharWidth pixels wide, every text LineHeight high; for tests.
class TFixedWidthTextMeasurer : public ITextMeasurer {
public:
    TFixedWidthTextMeasurer(int CharWidth, int LineHeight) : FCharWidth(CharWidth), FLineHeight(LineHeight) {}
    QSize Measure(const QString& Text, const TFontData& Font) override;

private:
    int FCharWidth;
    int FLineHeight;
};

// The process-wide measurer (the default one until replaced); setting nullptr restores the default one.
ITextMeasurer& TextMeasurer();
void SetTextMeasurer(std::shared_ptr<ITextMeasurer> Measurer);
// The default measurer: the estimated one unless the screen unit makes it the platform's fonts.
void SetDefaultTextMeasurer(std::shared_ptr<ITextMeasurer> (*Make)());

// Width and height of Text in the font at FontIndex; an empty text is 0 by 0.
QSize MeasureText(const QString& Text, int FontIndex, TVirtualFontTable& FontTable);
