/*
 * Implements TBcd, a fixed-point decimal held as a signed 128-bit integer split into FHi and FLo,
 * plus FScale, the number of decimal places, with a magnitude kept to 38 digits. Parsing, doubles
 * and scaled integers all first build an Int128 of digits, then set the scale with ScaleUp, which
 * fails on overflow, or ScaleDown, which rounds half away from zero. Comparison and addition bring
 * both values to the larger scale first. Every method here reads and writes the value through
 * Value and SetValue. A static initializer registers QMetaType converters so that QVariant readers
 * accept a TBcd.
 */
#include "platform/bcd.h"

#include "platform/exception.h"

#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// 10^n for n in 0..38.
UInt128 Pow10(int n) {
    // The table is built once, on the first call; n must lie in 0..38, since the index is not
    // checked.
    static const auto table = [] {
        std::array<UInt128, TBcd::MaxPrecision + 1> t{};
        t[0] = 1;
        for (size_t i = 1; i < t.size(); ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    return table[static_cast<size_t>(n)];
}

// 10^38 - 1 still fits in UInt128, whose maximum is about 3.4e38.
const UInt128 Limit = Pow10(TBcd::MaxPrecision) - 1; // the largest magnitude of 38 digits

UInt128 Magnitude(Int128 v) {
    // Negating in unsigned arithmetic keeps the magnitude of the most negative Int128 from
    // overflowing.
    return v < 0 ? UInt128(0) - UInt128(v) : UInt128(v);
}

// v * 10^n; false when the magnitude passes 38 digits.
bool ScaleUp(Int128& v, int n) {
    if (n <= 0)
        return true;
    // The check comes before the multiply: for n = 36, Limit / 10^36 is 99, so 99 scales to 99 *
    // 10^36, while 100 fails.
    if (n > TBcd::MaxPrecision || Magnitude(v) > Limit / Pow10(n))
        return false;
    v *= Int128(Pow10(n));
    return true;
}

// v / 10^n, rounded half away from zero.
Int128 ScaleDown(Int128 v, int n) {
    if (n <= 0)
        return v;
    // Any Int128 has a magnitude below 5 * 10^38, so dividing by 10^39 or more always rounds to
    // zero.
    if (n > TBcd::MaxPrecision)
        return 0;
    const UInt128 d = Pow10(n);
    const UInt128 m = Magnitude(v);
    UInt128 q = m / d;
    // With d = 10 the threshold is 5, so 25 scaled down by one place gives 3 and -25 gives -3.
    if (m % d >= (d + 1) / 2)
        ++q;
    return v < 0 ? -Int128(q) : Int128(q);
}

std::string DigitText(UInt128 m) {
    // 40 characters hold the 39 digits of the largest UInt128; the do-while writes "0" for zero.
    char buffer[40];
    char* p = buffer + sizeof buffer;
    do {
        *--p = char('0' + int(m % 10));
        m /= 10;
    } while (m > 0);
    return std::string(p, size_t(buffer + sizeof buffer - p));
}

[[noreturn]] void OutOfRange() {
    throw EConvertError(QStringLiteral("The decimal value is out of range (more than 38 digits)"));
}

// Lets generic QVariant readers (toDouble, toString, toLongLong, toInt, toBool) take a decimal.
[[maybe_unused]] const bool Registered = [] {
    QMetaType::registerConverter<TBcd, double>(&TBcd::ToDouble);
    QMetaType::registerConverter<TBcd, QString>(
        [](const TBcd& v) { return v.ToString(InvariantFormatSettings()); });
    QMetaType::registerConverter<TBcd, qlonglong>([](const TBcd& v) {
        qint64 whole = 0;
        // A value whose whole part, after rounding, does not fit in 64 bits reads as 0.
        return v.TryScaled(0, whole) ? qlonglong(whole) : qlonglong(0);
    });
    QMetaType::registerConverter<TBcd, bool>([](const TBcd& v) { return !v.IsZero(); });
    QMetaType::registerConverter<TBcd, int>([](const TBcd& v) {
        qint64 whole = 0;
        const bool fits = v.TryScaled(0, whole) && whole >= std::numeric_limits<int>::min() &&
                          whole <= std::numeric_limits<int>::max();
        return fits ? int(whole) : 0;
    });
    return true;
}();

} // namespace

Int128 TBcd::Value() const {
    // FHi goes through uint64_t so that its bit pattern, sign included, lands unchanged in the top
    // half.
    UInt128 u = (UInt128(uint64_t(FHi)) << 64) | FLo;
    return Int128(u);
}

void TBcd::SetValue(Int128 value) {
    const auto u = UInt128(value);
    FLo = uint64_t(u);
    FHi = int64_t(uint64_t(u >> 64));
}

TBcd TBcd::FromScaled(qint64 unscaled, int scale) {
    TBcd r;
    r.SetValue(unscaled);
    r.FScale = scale;
    // A negative scale becomes whole digits: unscaled 12 with scale -3 gives 12000 at scale 0.
    if (scale < 0) {
        Int128 v = unscaled;
        if (!ScaleUp(v, -scale))
            OutOfRange();
        r.SetValue(v);
        r.FScale = 0;
    }
    return r;
}

bool TBcd::TryFromDouble(double value, TBcd& result) {
    if (!std::isfinite(value))
        return false;
    TDecimalDigits d = TDecimalDigits::FromDouble(value);
    // Digits.size() - Exponent is the count of decimal places; past 38 they are rounded away.
    if (int(d.Digits.size()) - d.Exponent > MaxPrecision)
        d.RoundToDecimals(MaxPrecision);
    // An exponent above 38 means more than 38 whole digits.
    if (d.Exponent > MaxPrecision)
        return false;
    Int128 v = 0;
    for (char c : d.Digits)
        v = v * 10 + (c - '0');
    // For 1e3 the digits are "1" with exponent 4, so the scale is -3 and ScaleUp gives 1000.
    int scale = int(d.Digits.size()) - d.Exponent;
    if (scale < 0) {
        if (!ScaleUp(v, -scale))
            return false;
        scale = 0;
    }
    result = {};
    result.SetValue(d.Negative ? -v : v);
    result.FScale = scale;
    return true;
}

bool TBcd::TryParse(const QString& text, TBcd& result, const TFormatSettings& settings) {
    qsizetype i = 0, end = text.size();
    // Only spaces are trimmed; tabs and other whitespace make the parse fail.
    while (i < end && text[i] == u' ')
        ++i;
    while (end > i && text[end - 1] == u' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    Int128 v = 0;
    // significant counts only from the first nonzero digit, so leading zeros don't use up the 38,
    // and v stays below 10^38.
    int digits = 0, decimals = 0, significant = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9') {
            ++digits;
            if (point)
                ++decimals;
            if (significant > 0 || c != '0')
                ++significant;
            if (significant > MaxPrecision)
                return false;
            v = v * 10 + (c - '0');
        } else if (text[i] == settings.DecimalSeparator && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    int exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            expNegative = text[i++] == u'-';
        int expDigits = 0;
        for (; i < end && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i, ++expDigits)
            if (exponent < 1000)
                exponent = exponent * 10 + (text[i].unicode() - '0');
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != end)
        return false;
    // "1.25e1" has 2 decimals and exponent 1, so v = 125 at scale 1 gives 12.5.
    int scale = decimals - exponent;
    if (scale < 0) {
        if (!ScaleUp(v, -scale))
            return false;
        scale = 0;
    } else if (scale > MaxPrecision) {
        // Decimals beyond 38 are rounded off instead of rejected.
        v = ScaleDown(v, scale - MaxPrecision);
        scale = MaxPrecision;
    }
    result = {};
    result.SetValue(negative ? -v : v);
    result.FScale = scale;
    return true;
}

TBcd TBcd::FromDouble(double value) {
    TBcd r;
    if (!TryFromDouble(value, r))
        throw EConvertError(QStringLiteral("%1 is not a valid decimal value").arg(value));
    return r;
}

TBcd TBcd::Parse(const QString& text, const TFormatSettings& settings) {
    TBcd r;
    if (!TryParse(text, r, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid decimal value").arg(text));
    return r;
}

TBcd TBcd::Rounded(int scale) const {
    // A scale outside 0..38 is clamped, not rejected.
    scale = std::clamp(scale, 0, MaxPrecision);
    TBcd r;
    Int128 v = Value();
    if (scale > FScale) {
        if (!ScaleUp(v, scale - FScale))
            OutOfRange();
    } else {
        v = ScaleDown(v, FScale - scale);
    }
    r.SetValue(v);
    r.FScale = scale;
    return r;
}

bool TBcd::TryScaled(int scale, qint64& result) const {
    Int128 v = Value();
    if (scale >= FScale) {
        if (!ScaleUp(v, scale - FScale))
            return false;
    } else {
        v = ScaleDown(v, FScale - scale);
    }
    // The range check is done in 128 bits before narrowing to qint64.
    if (v > Int128(INT64_MAX) || v < Int128(INT64_MIN))
        return false;
    result = qint64(v);
    return true;
}

double TBcd::ToDouble() const {
    const Int128 v = Value();
    // Both parts exact in a double: one division rounds correctly.
    if (Magnitude(v) < (UInt128(1) << 53) && FScale <= 22)
        return double(int64_t(v)) / double(Pow10(FScale));
    return Digits().ToDouble();
}

TDecimalDigits TBcd::Digits() const {
    TDecimalDigits d;
    const Int128 v = Value();
    // Zero yields the default digits, which are empty.
    if (v == 0)
        return d;
    d.Negative = v < 0;
    d.Digits = DigitText(Magnitude(v));
    d.Exponent = int(d.Digits.size()) - FScale;
    // Trailing zeros are dropped; Exponent was fixed first, so the value stays the same.
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

QString TBcd::ToString(const TFormatSettings& settings) const {
    const Int128 v = Value();
    std::string digits = DigitText(Magnitude(v));
    if (int(digits.size()) <= FScale)
        digits.insert(0, size_t(FScale + 1) - digits.size(), '0');
    const size_t whole = digits.size() - size_t(FScale);
    QString text = v < 0 ? QStringLiteral("-") : QString();
    text += QLatin1String(digits.data(), qsizetype(whole));
    size_t last = digits.size();
    // Trailing fractional zeros are trimmed: 1500 at scale 3 gives "1.5", and 1000 at scale 3
    // gives "1".
    while (last > whole && digits[last - 1] == '0')
        --last;
    if (last > whole)
        text += settings.DecimalSeparator + QLatin1String(digits.data() + whole, qsizetype(last - whole));
    return text;
}

int TBcd::Compare(const TBcd& other) const {
    Int128 a = Value(), b = other.Value();
    // Differing signs decide at once, before any scaling that could overflow.
    if ((a < 0) != (b < 0))
        return a < 0 ? -1 : 1;
    // Bring both to the larger scale; one that cannot get there is the larger in magnitude.
    if (FScale < other.FScale && !ScaleUp(a, other.FScale - FScale))
        return a < 0 ? -1 : 1;
    if (other.FScale < FScale && !ScaleUp(b, FScale - other.FScale))
        return b < 0 ? 1 : -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

TBcd& TBcd::operator+=(const TBcd& other) {
    Int128 a = Value(), b = other.Value();
    const int scale = std::max(FScale, other.FScale);
    // 1.5 (15, scale 1) plus 0.25 (25, scale 2) becomes 150 + 25 = 175 at scale 2.
    if (!ScaleUp(a, scale - FScale) || !ScaleUp(b, scale - other.FScale))
        OutOfRange();
    const Int128 sum = a + b;
    if (Magnitude(sum) > Limit)
        OutOfRange();
    SetValue(sum);
    FScale = scale;
    return *this;
}

TBcd TBcd::operator-() const {
    // The scale is kept; only the sign of the value changes.
    TBcd r = *this;
    r.SetValue(-Value());
    return r;
}
