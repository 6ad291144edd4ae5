/*
 * Provides the colour, palette and screen-unit conversions used by the style tables. A
 * process-wide table of colour indexes 1..58 starts from the built-in palette. TXLPalette keeps a
 * list of its own. Both find the nearest colour by ColorDistance after ColorToRGB resolves system
 * colours. The screen units are fixed on first use, and the column helpers convert through them
 * between pixels, characters and units of 1/256 character.
 */
#include "workbook/style/xls_format.h"

#include <array>
#include <cmath>

namespace {

// The BIFF8 default palette (colour indexes 8..63) as 0xRRGGBB.
constexpr uint32_t DefaultPaletteRGB[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Swaps red and blue, so 0xRRGGBB becomes TColor's 0x00BBGGRR: 0xFF0000 gives 0x0000FF.
constexpr TColor RGBToColor(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

using TColorTable = std::array<TColor, XLColorIndexLast + 1>; // [0] unused

TColorTable InitialColors() {
    // The table starts zero-filled, and palette entry i becomes index i + 1, so indexes 57 and 58
    // stay 0 until SetDefaultColor sets them.
    TColorTable table{};
    for (int i = 0; i < 56; ++i)
        table[size_t(i + 1)] = RGBToColor(DefaultPaletteRGB[i]);
    return table;
}

TColorTable& DefaultColors() {
    // Built on the first call and shared by the whole process; SetDefaultColor and
    // ResetDefaultColors write into it.
    static TColorTable table = InitialColors();
    return table;
}

template <typename Colors> int NearestIndex(TColor color, const Colors& colors, int first, int last) {
    // Only the wanted colour goes through ColorToRGB, while table entries are compared as stored.
    // A move needs a strictly smaller distance, so ties keep the lowest index.
    const TColor rgb = ColorToRGB(color);
    int best = first, bestDistance = INT32_MAX;
    for (int i = first; i <= last; ++i) {
        const int distance = ColorDistance(rgb, colors[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

TColor DefaultColorOfIndex(int Index) {
    // Bit 7 is dropped before the range check; an index out of range gives 0.
    const int i = Index & 0x7F;
    return i >= XLColorIndexFirst && i <= XLColorIndexLast ? DefaultColors()[size_t(i)] : 0;
}

void SetDefaultColor(TXLColorIndex Index, TColor Color) {
    if (Index >= XLColorIndexFirst && Index <= XLColorIndexLast)
        DefaultColors()[size_t(Index)] = Color;
}

void ResetDefaultColors() {
    DefaultColors() = InitialColors();
}

TColor ColorToRGB(TColor Color) {
    if ((Color & 0xFF000000) == 0)
        return Color;
    // A non-zero high byte marks a system colour, and its low byte picks the value.
    switch (Color & 0xFF) {
    case 5: // window background
    case 14:
        return 0xFFFFFF;
    case 15: // button face
        return 0xF0F0F0;
    default: // window text and the rest
        return 0;
    }
}

int ColorDistance(TColor A, TColor B) {
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF);
        sum += d * d;
    }
    // Euclidean distance over the three bytes, rounded: black to white is the square root of 3 ×
    // 255², about 441.7, so 442.
    return int(std::lround(std::sqrt(sum)));
}

int XLColorIndexToBIFF(int Index) {
    // Index 1 writes 8 and index 58 writes 65.
    return (Index & 0x7F) + 7;
}

TXLColorIndex BIFFToXLColorIndex(uint16_t Value) {
    // Values outside 8..65 read as index 1.
    return Value < 8 || Value > 65 ? 1 : Value - 7;
}

TXLColorIndex NearestDefaultColorIndex(TColor Color) {
    return NearestIndex(Color, DefaultColors(), XLColorIndexFirst, XLColorIndexLast);
}

int BorderWidthPx(TXLBorderStyle Style) {
    switch (Style) {
    case bsThick:
    case bsDouble:
    case bsMediumDashed:
    case bsMediumDashDot:
    case bsMediumDashDotDot:
        return 2;
    default:
        return 1;
    }
}

void TXLPalette::SetDefault() {
    FPalette.clear();
    for (int i = XLColorIndexFirst; i <= 57; ++i)
        FPalette.append(DefaultColorOfIndex(i));
}

int TXLPalette::ColorToXLSColorIndex(TColor C) const {
    if (FPalette.isEmpty())
        return 1;
    // Position plus one is the colour index; an empty palette gives 1.
    return NearestIndex(C, FPalette, 0, int(FPalette.size()) - 1) + 1;
}

TColor TXLPalette::XLSColorIndexToColorRGB(int C) const {
    const int position = (C & 0x7F) - 1;
    return position >= 0 && position < FPalette.size() ? FPalette[position] : 57;
}

TXLSScreenUnits ScreenUnitsForDpi(int PixelsPerInch) {
    if (PixelsPerInch == 96)
        return {64, 17, 7, 5, 0.0834, 0.75, 128, 75};
    return {80, 22, 9, 7, 0.0626, 0.6, 160, 100};
}

namespace {

int (*ScreenDpiSource)() = nullptr;

} // namespace

void SetScreenDpiSource(int (*Source)()) {
    ScreenDpiSource = Source;
}

const TXLSScreenUnits& XLSScreenUnits() {
    // The source is asked once, on the first call; setting it afterwards changes nothing.
    static const TXLSScreenUnits units = ScreenUnitsForDpi(ScreenDpiSource ? ScreenDpiSource() : 96);
    return units;
}

int DefaultColumnWidthChars() {
    // Truncates: at 96 DPI, (64 − 5) / 7 is about 8.43 characters, which gives 8.
    return int(PixelsToColumnChars(XLSScreenUnits().DefaultColumnWidthPx));
}

double DefaultColumnDisplayWidthPx() {
    constexpr double FontTwips = 200, DigitEm = 1139.0 / 2048;
    // At 96 DPI: 8 × 256 + 40960 / 185 + 50 is about 2319.4 units, and a digit is 1139/2048 × 10 /
    // 0.75, about 7.42 px, which gives about 67.2 px.
    const double units = DefaultColumnWidthChars() * 256 + 40960 / (FontTwips - 15) + 50;
    const double digitPx = DigitEm * FontTwips / 20 / XLSScreenUnits().PointsPerPixel;
    return units / 256 * digitPx;
}

double PixelsToColumnChars(double Px) {
    const auto& u = XLSScreenUnits();
    // Above 11 px, the margin is taken off and the rest is divided by the character width;
    // narrower columns scale by one factor.
    return Px > 11 ? (Px - u.ColumnMarginPx) / u.PixelsPerChar : Px * u.SmallColumnFactor;
}

double ColumnCharsToPixels(double Chars) {
    const auto& u = XLSScreenUnits();
    // The inverse of PixelsToColumnChars: at 96 DPI, 8 characters is 8 × 7 + 5 = 61 px.
    return Chars >= 1 ? Chars * u.PixelsPerChar + u.ColumnMarginPx : Chars / u.SmallColumnFactor;
}

int ColumnCharsToWidthUnits(double Chars) {
    // One unit is 1/256 of PixelsPerChar: 61 px at 96 DPI is 61 / 7 × 256, about 2230.9, so 2231.
    return int(std::lround(ColumnCharsToPixels(Chars) / XLSScreenUnits().PixelsPerChar * 256));
}

double WidthUnitsToColumnChars(double Units) {
    return PixelsToColumnChars(Units / 256 * XLSScreenUnits().PixelsPerChar);
}

double PixelsToPoints(double X) {
    // At 96 DPI, 20 px is 15 points.
    return X * XLSScreenUnits().PointsPerPixel;
}

double PointsToPixels(double X) {
    return X / XLSScreenUnits().PointsPerPixel;
}
