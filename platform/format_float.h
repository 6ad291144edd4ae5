#pragma once

#include "platform/format_settings.h"

#include <QString>

class TBcd;

// Number to text and text to number, with the original library's masks and acceptance rules.

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The significant digits an Extended that no double holds is written with at most (Free Pascal's);
// a double's are 18, and decimals 18 either way.
constexpr int ExtendedDigits = 21;

// Mask language: 0 # . , E+ E- e+ e- '...' "..." and up to three sections positive;negative;zero.
// Values take the digits a double's text has always had within a double's normal range (the shortest
// that read back as the double); an 80-bit value that no double holds, its own digits; beyond the
// range, above (1E4000) or below (subnormals), the digits of the exact binary value.
QString FormatFloat(const QString& format, long double value,
                    const TFormatSettings& settings = FormatSettings());
// General format with 15 significant digits.
QString FloatToStr(long double value, const TFormatSettings& settings = FormatSettings());
QString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings = FormatSettings());
// The same for an exact decimal, with every digit it has (up to 38) instead of a double's 15.
QString FormatFloat(const QString& format, const TBcd& value,
                    const TFormatSettings& settings = FormatSettings());
QString FloatToStrF(const TBcd& value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings = FormatSettings());
// A Currency held exactly, as its value times 10,000, from every digit it has (19 significant at most:
// a precision beyond that shows no more).
constexpr int CurrencyDigits = 19;
QString CurrencyToStrF(qint64 scaled, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings = FormatSettings());
QString FormatCurrency(const QString& format, qint64 scaled,
                       const TFormatSettings& settings = FormatSettings());
// Currency values carry four decimals at most.
QString FormatCurr(const QString& format, double value, const TFormatSettings& settings = FormatSettings());
QString CurrToStr(double value, const TFormatSettings& settings = FormatSettings());
QString CurrToStrF(double value, TFloatFormat format, int digits,
                   const TFormatSettings& settings = FormatSettings());

QString IntToStr(qint64 value);
QString IntToHex(qint64 value, int digits);
QString IntToHex(int value, int digits); // negative values as 32 bits

// Integer texts: blanks around, a sign, decimal digits or "$"/"0x" hex. Errors raise EConvertError.
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);
bool TryStrToInt(const QString& text, int& value);
bool TryStrToInt64(const QString& text, qint64& value);

// Floating-point texts: blanks around, a sign, the settings' decimal separator, an exponent.
double StrToFloat(const QString& text, const TFormatSettings& settings = FormatSettings());
double StrToFloatDef(const QString& text, double defaultValue,
                     const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings = FormatSettings());
