#pragma once

#include "workbook/style/text_measure.h"

// The platform's fonts at the screen's resolution. A program that links this unit (the library
// qz_workbook_screen, linked whole) measures with them and takes the screen's pixels per inch; the
// workbook library itself needs no graphical Qt, so that a program that only reads and writes files
// does not load it.
class TQtTextMeasurer : public ITextMeasurer {
public:
    QSize Measure(const QString& Text, const TFontData& Font) override;
};

// The primary screen's vertical pixels per inch; 96 without a graphical application.
int ScreenDpi();
