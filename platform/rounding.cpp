/*
 * Rounding helpers. Round and RoundTo use nearbyint, which ties to even under the default rounding
 * mode. SimpleRoundTo adds or subtracts a half of the scaled value before cutting toward zero.
 * RoundHalfAway rounds through TDecimalDigits.
 */
#include "platform/rounding.h"

#include "platform/decimal_digits.h"

#include <cmath>

namespace {

// The 32-bit original computed these steps in the x87's extended precision; long double keeps that here.
long double PowerOfTen(int digit) {
    // Builds 10^|digit| by repeated multiplication; a negative digit gives its reciprocal, so -2
    // gives 0.01.
    long double factor = 1;
    for (int i = 0; i < std::abs(digit); ++i)
        factor *= 10;
    return static_cast<double>(digit < 0 ? 1 / factor : factor);
}

} // namespace

qint64 Round(double value) {
    return static_cast<qint64>(std::nearbyint(value));
}

qint64 Trunc(double value) {
    return static_cast<qint64>(std::trunc(value));
}

double Int(double value) {
    return std::trunc(value);
}

double Frac(double value) {
    return value - std::trunc(value);
}

double SimpleRoundTo(double value, int digit) {
    const long double factor = PowerOfTen(digit);
    const long double scaled = value / factor;
    // For -1.235 at -2: scaled is -123.5, minus a half is -124, trunc keeps -124, and times 0.01
    // gives -1.24.
    return static_cast<double>(std::trunc(value < 0 ? scaled - 0.5L : scaled + 0.5L) * factor);
}

double RoundTo(double value, int digit) {
    const long double factor = PowerOfTen(digit);
    return static_cast<double>(std::nearbyint(value / factor) * factor);
}

double RoundHalfAway(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    TDecimalDigits d = TDecimalDigits::FromDouble(value);
    d.RoundToDecimals(decimals);
    return d.ToDouble();
}
