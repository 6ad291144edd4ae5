#pragma once

#include <QtGlobal>

// Rounding rules of the original library.

// Nearest integer, ties to even (Round(2.5) = 2, Round(3.5) = 4).
qint64 Round(double value);
// Cut toward zero.
qint64 Trunc(double value);
double Int(double value);
double Frac(double value);
// Round to 10^digit, ties away from zero (SimpleRoundTo(1.235, -2) = 1.24).
double SimpleRoundTo(double value, int digit = -2);
// Round to 10^digit, ties to even.
double RoundTo(double value, int digit);
// Round to the given number of decimals, ties away from zero, judged on the value's shortest decimal text.
double RoundHalfAway(double value, int decimals = 0);
