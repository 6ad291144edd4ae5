#pragma once

#include "platform/decimal_digits.h"
#include "platform/format_settings.h"

#include <QMetaType>
#include <QString>
#include <cstdint>

// An exact decimal number: a whole number of at most 38 digits and how many of its digits are decimals
// (NUMERIC and DECIMAL values, sums of them). Texts go in and out digit for digit; a double comes in as its
// shortest round-trip text, so 0.1 is 0.1. A TBcd fits a QVariant without an allocation, and a QVariant
// holding one converts to double, qlonglong, int, bool and QString (with "." as separator).
class TBcd {
public:
    static constexpr int MaxPrecision = 38;

    TBcd() = default;
    static TBcd FromInt64(qint64 value) { return FromScaled(value, 0); }
    static TBcd FromScaled(qint64 unscaled, int scale);
    // The shortest digits that read back as the double; false for NaN, infinities and more than 38 whole
    // digits. Digits past 38 decimals are rounded away.
    static bool TryFromDouble(double value, TBcd& result);
    // Blanks around, a sign, digits with the settings' decimal separator, an exponent ("1,5E3"); false when
    // the text is no number or does not fit 38 digits.
    static bool TryParse(const QString& text, TBcd& result, const TFormatSettings& settings = FormatSettings());
    // The same, raising EConvertError.
    static TBcd FromDouble(double value);
    static TBcd Parse(const QString& text, const TFormatSettings& settings = FormatSettings());

    int Scale() const { return FScale; }
    bool IsZero() const { return FLo == 0 && FHi == 0; }
    bool IsNegative() const { return FHi < 0; }
    int Sign() const { return IsNegative() ? -1 : (IsZero() ? 0 : 1); }

    // The value at that many decimals, rounded half away from zero; raises EConvertError when it does not
    // fit 38 digits.
    TBcd Rounded(int scale) const;
    // The whole number of the value at that many decimals (rounded half away from zero); false when it
    // does not fit 64 bits.
    bool TryScaled(int scale, qint64& result) const;
    double ToDouble() const;
    TDecimalDigits Digits() const;
    // Every digit, no exponent, decimals without trailing zeros ("-1234,5").
    QString ToString(const TFormatSettings& settings = FormatSettings()) const;

    int Compare(const TBcd& other) const;
    friend bool operator==(const TBcd& a, const TBcd& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const TBcd& a, const TBcd& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TBcd& a, const TBcd& b) { return a.Compare(b) < 0; }
    friend bool operator>(const TBcd& a, const TBcd& b) { return a.Compare(b) > 0; }
    // Raises EConvertError when the sum does not fit 38 digits.
    TBcd& operator+=(const TBcd& other);
    friend TBcd operator+(TBcd a, const TBcd& b) { return a += b; }
    TBcd operator-() const;

private:
    __int128 Value() const;
    void SetValue(__int128 value);

    // Kept in 64-bit halves: an 8-byte alignment lets a QVariant hold it inline.
    uint64_t FLo = 0;
    int64_t FHi = 0;
    int FScale = 0;
};

Q_DECLARE_METATYPE(TBcd)
