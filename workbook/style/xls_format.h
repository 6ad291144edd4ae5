#pragma once

#include <QList>
#include <cstdint>

// A platform colour value: 0x00BBGGRR; values with a non-zero high byte are system colours.
using TColor = uint32_t;

// 1..56 the palette colours (BIFF colour index 8..63), 57 window text (BIFF 64), 58 window
// background (BIFF 65).
using TXLColorIndex = int;
constexpr TXLColorIndex XLColorIndexFirst = 1;
constexpr TXLColorIndex XLColorIndexLast = 58;

enum TCellHAlignment {
    xlHAlignGeneral,
    xlHAlignLeft,
    xlHAlignCenter,
    xlHAlignRight,
    xlHAlignFill,
    xlHAlignJustify,
    xlHAlignCenterAcrossSelection
};
enum TCellVAlignment { xlVAlignTop, xlVAlignCenter, xlVAlignBottom, xlVAlignJustify };
enum TCellBorderIndex { xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom, xlBorderAll };
enum TXLBorderStyle {
    bsNone,
    bsThin,
    bsMedium,
    bsDashed,
    bsDotted,
    bsThick,
    bsDouble,
    bsHair,
    bsMediumDashed,
    bsDashDot,
    bsMediumDashDot,
    bsDashDotDot,
    bsMediumDashDotDot,
    bsSlantedDashDot
};
enum TXLPattern {
    xlPatternNone,
    xlPatternSolid,
    xlPatternGray50,
    xlPatternGray75,
    xlPatternGray25,
    xlPatternHorizontal,
    xlPatternVertical,
    xlPatternDown,
    xlPatternUp,
    xlPatternCrissCross,
    xlPatternChecker,
    xlPatternLightHorizontal,
    xlPatternLightVertical,
    xlPatternLightDown,
    xlPatternLightUp,
    xlPatternGrid,
    xlPatternSemiGray75,
    xlPatternGray16,
    xlPatternGray8
};
enum TXLFontUnderlineStyle {
    xlFontUnderlineNone,
    xlFontUnderlineSingle,
    xlFontUnderlineDouble,
    xlFontUnderlineSingleAcc,
    xlFontUnderlineDoubleAcc
};
enum TXLFontSSStyle { xlFontSSNone, xlFontSSSuper, xlFontSSSub };
enum TXLSPageOrientation { xlLandscape, xlPortrait };
enum TXLSPrintOrder { xlDownOver, xlOverDown };
enum TXLPaperSize {
    xlPaperDefault,
    xlPaperLetter,
    xlPaperLetterSmall,
    xlPaperTabloid,
    xlPaperLedger,
    xlPaperLegal,
    xlPaperStatement,
    xlPaperExecutive,
    xlPaperA3,
    xlPaperA4,
    xlPaperA4Small,
    xlPaperA5,
    xlPaperB4,
    xlPaperB5,
    xlPaperFolio,
    xlPaperQuarto,
    xlPaper10x14,
    xlPaper11x17,
    xlPaperNote,
    xlPaperEnvelope9,
    xlPaperEnvelope10,
    xlPaperEnvelope11,
    xlPaperEnvelope12,
    xlPaperEnvelope14,
    xlPaperCsheet,
    xlPaperDsheet,
    xlPaperEsheet,
    xlPaperEnvelopeDL,
    xlPaperEnvelopeC3,
    xlPaperEnvelopeC4,
    xlPaperEnvelopeC5,
    xlPaperEnvelopeC6,
    xlPaperEnvelopeC65,
    xlPaperEnvelopeB4,
    xlPaperEnvelopeB5,
    xlPaperEnvelopeB6,
    xlPaperEnvelopeItaly,
    xlPaperEnvelopeMonarch,
    xlPaperEnvelopePersonal,
    xlPaperFanfoldUS,
    xlPaperFanfoldStdGerman,
    xlPaperFanfoldLegalGerman
};

// The process-wide default colour table (entries 1..58). A file's PALETTE record overwrites it.
TColor DefaultColorOfIndex(int Index);
void SetDefaultColor(TXLColorIndex Index, TColor Color);
void ResetDefaultColors();

// Plain colour of a platform colour; system colours are resolved to their usual values.
TColor ColorToRGB(TColor Color);
int ColorDistance(TColor A, TColor B);
int XLColorIndexToBIFF(int Index);
TXLColorIndex BIFFToXLColorIndex(uint16_t Value);
TXLColorIndex NearestDefaultColorIndex(TColor Color);
int BorderWidthPx(TXLBorderStyle Style);

class TXLPalette {
public:
    TXLPalette() { SetDefault(); }
    void SetDefault();
    int ColorToXLSColorIndex(TColor C) const;
    TColor XLSColorIndexToColorRGB(int C) const;
    QList<TColor>& Palette() { return FPalette; }

private:
    QList<TColor> FPalette;
};

// Where the screen's vertical pixels per inch come from: 96 unless a program links the screen unit
// (workbook/screen), which asks the platform's primary screen. Set before the first use of the units.
void SetScreenDpiSource(int (*Source)());

// Screen-unit settings, fixed from the screen's vertical pixels per inch on first use.
struct TXLSScreenUnits {
    int DefaultColumnWidthPx;
    int DefaultRowHeightPx;
    int PixelsPerChar;
    int ColumnMarginPx;
    double SmallColumnFactor;
    double PointsPerPixel;
    int DefaultCommentWidthPx;
    int DefaultCommentHeightPx;
};
TXLSScreenUnits ScreenUnitsForDpi(int PixelsPerInch);
const TXLSScreenUnits& XLSScreenUnits();

// The default column width a file of ours states, in whole characters (DEFCOLWIDTH): that of a column of
// DefaultColumnWidthPx.
int DefaultColumnWidthChars();
// The width spreadsheet programs give a column without a width of its own in such a file, in pixels:
// those characters with the padding they add for the default font of 10 points, times the width of a
// digit of that font (Arial and the fonts of its widths: 1139/2048 of the size). Pictures are anchored
// by it, so that LibreOffice shows them at the size asked.
double DefaultColumnDisplayWidthPx();
double PixelsToColumnChars(double Px);
double ColumnCharsToPixels(double Chars);
int ColumnCharsToWidthUnits(double Chars);
double WidthUnitsToColumnChars(double Units);
double PixelsToPoints(double X);
double PointsToPixels(double X);
