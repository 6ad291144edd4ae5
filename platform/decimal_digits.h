#pragma once

#include <string>

// A finite double as its shortest round-trip decimal digits: value = ±0.Digits × 10^Exponent.
// Rounding works on these digits, half away from zero, so 0.125 and 2.675 round the way they read.
struct TDecimalDigits {
    bool Negative = false;
    std::string Digits; // no trailing zeros; empty for zero
    int Exponent = 0;
    // The digits of an Extended as written: Generated of them (trailing zeros dropped). Rounded, a 4
    // followed by 9s up to the last two, the first of which is 8 or more, rounds up, as Free Pascal's
    // writing of an Extended does (2.675 with two decimals is 2.68): those last digits are the
    // conversion's error.
    int Generated = 0;

    static TDecimalDigits FromDouble(double value);
    // Every digit of the binary value itself (0.1 gives 1000000000000000055511151231257827...).
    static TDecimalDigits ExactFromDouble(double value);
    // The same for an 80-bit value, which may lie far beyond a double's range (1E4000).
    static TDecimalDigits ExactFromLongDouble(long double value);
    // An 80-bit value's own digits (not those of the double nearest it): its first count significant
    // ones, rounded half away from zero, as Free Pascal writes an Extended (see Generated).
    static TDecimalDigits FromLongDouble(long double value, int count);
    bool IsZero() const { return Digits.empty(); }
    // Keep at most count significant digits (count <= 0 may round up to one digit or down to zero).
    void RoundToSignificant(int count);
    void RoundToDecimals(int decimals) { RoundToSignificant(Exponent + decimals); }
    // The digit at position i (0-based from the first significant digit), '0' beyond the end.
    char DigitAt(int i) const { return i >= 0 && i < int(Digits.size()) ? Digits[size_t(i)] : '0'; }
    double ToDouble() const;
};
