/*
 * Turns long doubles, currency values and BCD numbers into text, and reads numbers back. Each
 * value first becomes a TDecimalDigits: a double's shortest digits, an extended value's own digits
 * when no double equals it, or exact digits when it lies outside the double range. DigitsToText
 * then rounds those digits and lays them out in the general, exponent, fixed, number or currency
 * form. FormatMaskDigits instead picks a section of a "#,##0.00;…" mask, measures it with ScanMask
 * and fills it with TMaskWriter. ParseFloat and ParseInteger serve the StrTo and TryStrTo
 * families, and the public functions differ mainly in the digits and the precision they pass.
 */
#include "platform/format_float.h"

#include "platform/bcd.h"
#include "platform/decimal_digits.h"
#include "platform/exception.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int FloatPrecision = 15;    // digits a double shows, as the original
constexpr int CurrencyPrecision = 19; // a currency value keeps all its digits
constexpr int MaxFixedExponent = 18;  // beyond this a mask falls back to the general format
constexpr int DoubleDigits = 18;      // a double's digits (and the decimals of any float) at most

// A currency value holds ten-thousandths; storing a double in it rounds the scaled binary value to even.
double CurrencyValue(double value) {
    // Infinities and NaN pass through unchanged, so that SpecialText can name them later.
    if (!std::isfinite(value))
        return value;
    // The product is taken in long double and rounded with nearbyint in the current rounding mode:
    // 1.23456 becomes 12345.6, then 12346, then 1.2346.
    return static_cast<double>(std::nearbyint(static_cast<long double>(value) * 10000) / 10000);
}

// A NaN's sign is not shown; only infinities carry one.
QString SpecialText(long double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString DigitRun(const TDecimalDigits& d, int from, int to) {
    QString s;
    for (int i = from; i < to; ++i)
        s += QLatin1Char(d.DigitAt(i));
    return s;
}

// A separator goes before each digit that has a positive multiple of three digits after it, so
// "1234567" becomes "1,234,567".
QString GroupThousands(const QString& digits, QChar separator) {
    QString s;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            s += separator;
        s += digits[i];
    }
    return s;
}

// The absolute value is zero-padded to minDigits, and '+' is written only when asked: (5, true, 3)
// gives "+005" and (-5, false, 0) gives "-5".
QString ExponentText(int exponent, bool forcePlus, int minDigits) {
    QString s = QString::number(std::abs(exponent)).rightJustified(minDigits, u'0');
    if (exponent < 0)
        return u'-' + s;
    return forcePlus ? u'+' + s : s;
}

// Gives nothing for zero, so a negative value that rounds to zero prints without a sign.
QString SignText(const TDecimalDigits& d) {
    return d.Negative && !d.IsZero() ? QStringLiteral("-") : QString();
}

// d.ddd...E+xx with all precision digits shown.
QString ExponentFormat(const TDecimalDigits& rounded, int precision, int digits, const TFormatSettings& s) {
    // Exponent counts the digits before the point, so the scientific exponent is one less. For
    // example, 123.456 at precision 4 becomes digits 1235 with Exponent 3, written "1.235E+002"
    // when three exponent digits are asked.
    const int exponent = rounded.IsZero() ? 0 : rounded.Exponent - 1;
    QString text = SignText(rounded) + QLatin1Char(rounded.DigitAt(0));
    // With precision 1 only the leading digit is written, with no separator.
    if (precision > 1)
        text += s.DecimalSeparator + DigitRun(rounded, 1, precision);
    return text + u'E' + ExponentText(exponent, true, std::clamp(digits, 0, 4));
}

QString GeneralFormat(const TDecimalDigits& rounded, int precision, int digits, const TFormatSettings& s) {
    // Zero is "0", whatever its sign or the precision.
    if (rounded.IsZero())
        return QStringLiteral("0");
    const int count = int(rounded.Digits.size());
    const int exponent = rounded.Exponent;
    QString text = SignText(rounded);
    // An Exponent above precision or below -3 switches to the scientific form, with no forced '+'.
    // At precision 15, 1E-5 (Exponent -4) prints "1E-5", and 1E15 (16 integer digits) prints
    // "1E15".
    if (exponent > precision || exponent < -3) {
        text += QLatin1Char(rounded.DigitAt(0));
        if (count > 1)
            text += s.DecimalSeparator + DigitRun(rounded, 1, count);
        return text + u'E' + ExponentText(exponent - 1, false, std::clamp(digits, 0, 4));
    }
    // The fraction holds only the digits the value has after the point, so the general form never
    // gains trailing zeros.
    text += exponent > 0 ? DigitRun(rounded, 0, exponent) : QStringLiteral("0");
    if (count > exponent)
        text += s.DecimalSeparator + DigitRun(rounded, exponent, count);
    return text;
}

// The unsigned fixed-point text of a rounded value, grouped when asked.
QString FixedDigits(const TDecimalDigits& rounded, int decimals, bool group, const TFormatSettings& s) {
    // A value below one gets a single "0"; exactly `decimals` digits follow the separator,
    // trailing zeros included.
    QString whole = rounded.Exponent > 0 ? DigitRun(rounded, 0, rounded.Exponent) : QStringLiteral("0");
    if (group)
        whole = GroupThousands(whole, s.ThousandSeparator);
    if (decimals > 0)
        whole += s.DecimalSeparator + DigitRun(rounded, rounded.Exponent, rounded.Exponent + decimals);
    return whole;
}

QString CurrencyText(const QString& amount, bool negative, const TFormatSettings& s) {
    // CurrencyFormat 0 to 3 places the symbol around a non-negative amount; NegCurrFormat picks
    // one of the negative layouts. The amount arrives unsigned and the layout supplies any sign.
    // Values outside the cases, NegCurrFormat 1 among them, take the default branches: with "$"
    // these give "$1" and "-$1".
    const QString& c = s.CurrencyString;
    if (!negative) {
        switch (s.CurrencyFormat) {
        case 1:
            return amount + c;
        case 2:
            return c + u' ' + amount;
        case 3:
            return amount + u' ' + c;
        default:
            return c + amount;
        }
    }
    switch (s.NegCurrFormat) {
    case 0:
        return u'(' + c + amount + u')';
    case 2:
        return c + u'-' + amount;
    case 3:
        return c + amount + u'-';
    case 4:
        return u'(' + amount + c + u')';
    case 5:
        return u'-' + amount + c;
    case 6:
        return amount + u'-' + c;
    case 7:
        return amount + c + u'-';
    case 8:
        return u'-' + amount + u' ' + c;
    case 9:
        return u'-' + c + u' ' + amount;
    case 10:
        return amount + u' ' + c + u'-';
    case 11:
        return c + u' ' + amount + u'-';
    case 12:
        return c + u' ' + u'-' + amount;
    case 13:
        return amount + u'-' + u' ' + c;
    case 14:
        return u'(' + c + u' ' + amount + u')';
    case 15:
        return u'(' + amount + u' ' + c + u')';
    default:
        return u'-' + c + amount;
    }
}

// maxPrecision: 18 for a double's digits, ExtendedDigits for an Extended's, every digit of an exact
// decimal; the decimals are a float's 18 at most. Source: the double the digits were read from, if they
// were.
QString DigitsToText(TDecimalDigits d, TFloatFormat format, int precision, int digits, int maxPrecision,
                     const TFormatSettings& s, const double* source = nullptr) {
    // An Extended's precision may exceed 18 digits, but its decimals stay capped at a double's 18.
    const int maxDecimals = maxPrecision == ExtendedDigits ? DoubleDigits : maxPrecision;
    precision = std::clamp(precision, 1, maxPrecision);
    // The digit count before rounding: for a double, the length of its shortest text, which the
    // exact-digits branch below compares.
    const int shortest = int(d.Digits.size());
    d.RoundToSignificant(precision);
    switch (format) {
    case ffGeneral:
        return GeneralFormat(d, precision, digits, s);
    case ffExponent:
        return ExponentFormat(d, precision, digits, s);
    default:
        break;
    }
    // A fixed, number or currency text whose integer part has more digits than precision falls
    // back to the exponent form with two exponent digits.
    if (d.Exponent > precision)
        return ExponentFormat(d, precision, 2, s);
    digits = std::clamp(digits, 0, maxDecimals);
    // Fewer decimals than the value's shortest text round that text, so 2.675 gives 2.68; as many or
    // more show what the double holds (123456789012411.625 with three decimals), within the precision.
    if (source && shortest <= precision && d.Exponent + digits >= shortest && !d.IsZero()) {
        d = TDecimalDigits::ExactFromDouble(*source);
        if (d.Exponent + digits > precision)
            d.RoundToSignificant(precision);
    }
    d.RoundToDecimals(digits);
    // Only ffFixed is left ungrouped; ffNumber and ffCurrency group thousands.
    const QString amount = FixedDigits(d, digits, format != ffFixed, s);
    // The negative layout is chosen after rounding, so a negative that rounds to zero at the given
    // decimals prints as a positive amount.
    if (format == ffCurrency)
        return CurrencyText(amount, d.Negative && !d.IsZero(), s);
    return SignText(d) + amount;
}

// True for zero and for normal double magnitudes. Subnormal values and values beyond double's
// range would lose digits or overflow as a double, so they take the exact path instead.
bool InDoubleRange(long double value) {
    const long double magnitude = std::fabs(value);
    return magnitude == 0 || (magnitude >= std::numeric_limits<double>::min() &&
                              magnitude <= std::numeric_limits<double>::max());
}

// An Extended's digits for a fixed text or a mask, as the original rounds them: the value to 18
// significant digits, which are then rounded half away from zero (so 99.95, just below in binary,
// is 100.0 with one decimal).
TDecimalDigits ExtendedFixedDigits(long double value) {
    TDecimalDigits d = TDecimalDigits::FromLongDouble(value, DoubleDigits);
    d.Generated = 0;
    return d;
}

bool IsFixedFormat(TFloatFormat format) {
    return format == ffFixed || format == ffNumber || format == ffCurrency;
}

QString FloatToText(long double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& s) {
    // The checks run in this order: non-finite values first, then magnitudes a double cannot hold,
    // then extended values no double equals (fixed formats apart from the rest), and plain doubles
    // last.
    if (!std::isfinite(value))
        return SpecialText(value);
    if (!InDoubleRange(value))
        return DigitsToText(TDecimalDigits::ExactFromLongDouble(value), format, precision, digits,
                            DoubleDigits, s);
    const double rounded = static_cast<double>(value);
    if (static_cast<long double>(rounded) != value && IsFixedFormat(format)) {
        // rounded once, to the precision or the decimals, whichever leaves fewer digits
        TDecimalDigits d = ExtendedFixedDigits(value);
        // Example: an extended 1234.56789 that no double equals, at precision 15 with two
        // decimals, has Exponent 4. It is rounded once to min(15, 6) = 6 digits, 1234.57, and the
        // roundings in DigitsToText then find nothing left to change.
        d.RoundToSignificant(std::min(std::clamp(precision, 1, DoubleDigits),
                                      d.Exponent + std::clamp(digits, 0, DoubleDigits)));
        return DigitsToText(d, format, precision, digits, DoubleDigits, s);
    }
    if (static_cast<long double>(rounded) != value) // an Extended's own digits, as Free Pascal writes them
        return DigitsToText(TDecimalDigits::FromLongDouble(value, ExtendedDigits), format, precision, digits,
                            ExtendedDigits, s);
    // Only this branch passes the double as source, for the exact-digits branch of DigitsToText.
    return DigitsToText(TDecimalDigits::FromDouble(rounded), format, precision, digits, DoubleDigits, s,
                        &rounded);
}

// ---- masks ----

QStringList SplitSections(const QString& format) {
    // Splits at each ';' outside quotes, and the quote characters stay in their section for the
    // writer. There is always at least one section, and "0;;" gives "0" followed by two empty
    // sections.
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

// An E or e with no sign after it is a literal character.
bool IsExponentAt(const QString& mask, qsizetype i) {
    return (mask[i] == u'E' || mask[i] == u'e') && i + 1 < mask.size() &&
           (mask[i + 1] == u'+' || mask[i + 1] == u'-');
}

// The placeholder counts of one mask section, split at its first '.'.
struct TMaskInfo {
    int IntPlaceholders = 0;
    int ForcedInt = 0; // integer digits from the first '0' on
    int FracPlaceholders = 0;
    int ForcedFrac = 0; // fraction digits up to the last '0'
    bool Thousands = false;
    bool Scientific = false;
    int ExpDigits = 0;
};

// A ',' anywhere outside quotes turns grouping on. Example "#,##0.0#": it has four integer
// placeholders, with the first '0' the fourth of them, so ForcedInt is 1. It has two fraction
// placeholders, with the last '0' the first of them, so ForcedFrac is 1, and Thousands is set.
TMaskInfo ScanMask(const QString& mask) {
    TMaskInfo info;
    int firstZero = -1;
    bool point = false;
    QChar quote;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (point) {
                ++info.FracPlaceholders;
                if (c == u'0')
                    info.ForcedFrac = info.FracPlaceholders;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = info.IntPlaceholders;
                ++info.IntPlaceholders;
            }
        } else if (c == u'.') {
            point = true;
        } else if (c == u',') {
            info.Thousands = true;
        } else if (!info.Scientific && IsExponentAt(mask, i)) {
            info.Scientific = true;
            for (i += 2; i < mask.size() && mask[i] == u'0'; ++i)
                ++info.ExpDigits;
            // Scanning stops after the exponent's zeros, so placeholders after them are not
            // counted.
            break;
        }
    }
    info.ForcedInt = firstZero < 0 ? 0 : info.IntPlaceholders - firstZero;
    return info;
}

// Writes one section of a mask for a non-negative rounded value.
class TMaskWriter {
public:
    // Holds references to the mask, its scan and the settings, all owned by FormatMaskDigits for
    // the duration of one Write.
    TMaskWriter(const QString& mask, const TMaskInfo& info, const TFormatSettings& s)
        : M(mask), I(info), S(s) {}

    // Integer placeholders are matched to digits from the right: placeholder n of P takes digit
    // size - (P - n), and digits left over go in front of the first placeholder. Mask "#0" with
    // "1234" writes "12", then "3" and "4". With "5", the '#' finds index -1 and writes nothing.
    QString Write(const QString& intDigits, const QString& fracDigits, int exponent) {
        QString out;
        int intIndex = 0, fracIndex = 0;
        bool point = false, digitsDone = false;
        QChar quote;
        const auto flushInt = [&] {
            // digits with no placeholder of their own go before the first one
            if (!digitsDone)
                for (qsizetype k = 0; k < intDigits.size() - I.IntPlaceholders; ++k)
                    PutIntDigit(out, intDigits, k);
            digitsDone = true;
        };
        for (qsizetype i = 0; i < M.size(); ++i) {
            const QChar c = M[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if ((c == u'0' || c == u'#') && !point) {
                flushInt();
                PutIntDigit(out, intDigits, intDigits.size() - (I.IntPlaceholders - intIndex++));
            } else if (c == u'0' || c == u'#') {
                // Fraction placeholders past the trimmed digits write nothing, so each '#', and
                // each '0' beyond ForcedFrac, drops out once the digits run short.
                if (fracIndex < fracDigits.size())
                    out += fracDigits[fracIndex];
                ++fracIndex;
            } else if (c == u'.') {
                if (!point) {
                    flushInt();
                    point = true;
                    // The separator appears only when fraction digits remain after trimming.
                    if (!fracDigits.isEmpty())
                        out += S.DecimalSeparator;
                }
            } else if (c == u',') {
                // grouping only; the mark itself is not written
            } else if (I.Scientific && IsExponentAt(M, i)) {
                flushInt();
                out += c;
                // The E keeps its case from the mask, a '+' after it forces the exponent's sign,
                // and the zeros that follow set the exponent's minimum width.
                out += ExponentText(exponent, M[i + 1] == u'+', I.ExpDigits);
                for (i += 2; i < M.size() && M[i] == u'0'; ++i) {
                }
                // Steps back one because the loop's increment would otherwise skip the character
                // after the exponent's zeros.
                --i;
            } else {
                out += c;
            }
        }
        // A mask with no placeholder, point or exponent still shows the number, after its text:
        // "x" with 5 gives "x5".
        if (!digitsDone && I.IntPlaceholders == 0 && !point)
            out += intDigits;
        return out;
    }

private:
    // Grouping follows the digit string, not the mask's commas: a separator follows each digit
    // that has a positive multiple of three digits after it.
    void PutIntDigit(QString& out, const QString& digits, qsizetype k) const {
        if (k < 0)
            return;
        out += digits[k];
        const qsizetype remaining = digits.size() - 1 - k;
        if (I.Thousands && remaining > 0 && remaining % 3 == 0)
            out += S.ThousandSeparator;
    }

    const QString& M;
    const TMaskInfo& I;
    const TFormatSettings& S;
};

// Trailing zeros are dropped but the first `forced` digits stay: "500" becomes "5" with forced 1
// and "50" with forced 2.
QString TrimFraction(QString frac, int forced) {
    while (frac.size() > forced && frac.endsWith(u'0'))
        frac.chop(1);
    return frac;
}

QString FormatMaskDigits(const QString& format, const TDecimalDigits& value, int precision,
                         const TFormatSettings& s) {
    // The fallback for an empty section or an oversized fixed value is the general form at the
    // caller's precision.
    const auto general = [&] { return DigitsToText(value, ffGeneral, precision, 0, precision, s); };
    const QStringList sections = SplitSections(format);
    int index = 0;
    // The section is chosen before rounding: the second for nonzero negatives and the third for
    // zero, each only when present and non-empty; otherwise the first.
    if (value.Negative && !value.IsZero() && sections.size() > 1 && !sections[1].isEmpty())
        index = 1;
    else if (value.IsZero() && sections.size() > 2 && !sections[2].isEmpty())
        index = 2;
    const QString& mask = sections[index];
    if (mask.isEmpty())
        return general();

    const TMaskInfo info = ScanMask(mask);
    TDecimalDigits d = value;
    // Precision caps the significant digits first; the mask may then round further.
    d.RoundToSignificant(precision);
    QString intDigits, fracDigits;
    int exponent = 0;
    if (info.Scientific) {
        // In the scientific form the digits fill every placeholder. For example, "0.00E+00" with
        // 1234.5 rounds to digits 123 with Exponent 4, which gives exponent 3 and "1.23E+03".
        d.RoundToSignificant(std::min(precision, std::max(1, info.IntPlaceholders + info.FracPlaceholders)));
        exponent = d.IsZero() ? 0 : d.Exponent - info.IntPlaceholders;
        intDigits = d.IsZero() ? QString() : DigitRun(d, 0, info.IntPlaceholders);
        fracDigits = DigitRun(d, info.IntPlaceholders, info.IntPlaceholders + info.FracPlaceholders);
    } else {
        d.RoundToDecimals(info.FracPlaceholders);
        // A value with more than 18 integer digits gives up the mask and uses the general form.
        if (d.Exponent > MaxFixedExponent)
            return general();
        intDigits = d.Exponent > 0 ? DigitRun(d, 0, d.Exponent) : QString();
        fracDigits = DigitRun(d, d.Exponent, d.Exponent + info.FracPlaceholders);
    }
    // leading zeros of the digits only show through '0' placeholders
    while (intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    // Leading zeros are removed and then restored up to ForcedInt: 0.25 with "#.##" gives ".25",
    // and with "0.##" gives "0.25".
    intDigits = intDigits.rightJustified(info.ForcedInt, u'0');
    fracDigits = TrimFraction(fracDigits, info.ForcedFrac);

    // Only the first section gets a minus sign; the second section spells its own.
    const QString sign = index == 0 ? SignText(d) : QString();
    return sign + TMaskWriter(mask, info, s).Write(intDigits, fracDigits, exponent);
}

QString FormatMask(const QString& format, long double value, int precision, const TFormatSettings& s) {
    if (!std::isfinite(value))
        return SpecialText(value);
    const double rounded = static_cast<double>(value);
    // Picks digits as FloatToText does: exact outside the double range, rounded as an Extended
    // when no double equals the value, otherwise a double's shortest digits.
    const TDecimalDigits digits = !InDoubleRange(value) ? TDecimalDigits::ExactFromLongDouble(value)
                                  : static_cast<long double>(rounded) != value
                                      ? ExtendedFixedDigits(value)
                                      : TDecimalDigits::FromDouble(rounded);
    return FormatMaskDigits(format, digits, precision, s);
}

// ---- reading ----

bool ParseFloat(const QString& text, QChar decimal, double& value) {
    // Only blanks are trimmed, at both ends; a tab makes the text invalid.
    qsizetype i = 0, end = text.size();
    while (i < end && text[i] == u' ')
        ++i;
    while (end > i && text[end - 1] == u' ')
        --end;
    // The digits are copied into an ASCII string with '.' as the point, so std::from_chars reads
    // them in a fixed form whatever the separator: with ',', "  -1,5e3 " becomes "-1.5e3", which
    // is -1500.
    std::string ascii;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        ascii += char(text[i++].unicode());
    int mantissaDigits = 0;
    for (; i < end && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i, ++mantissaDigits)
        ascii += char(text[i].unicode());
    if (i < end && text[i] == decimal) {
        ascii += '.';
        for (++i; i < end && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i, ++mantissaDigits)
            ascii += char(text[i].unicode());
    }
    // At least one mantissa digit is needed, on either side of the separator: with ',', "1," and
    // ",5" pass while "," alone fails.
    if (mantissaDigits == 0)
        return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ascii += char(text[i++].unicode());
        int expDigits = 0;
        for (; i < end && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i, ++expDigits)
            ascii += char(text[i].unicode());
        // An exponent mark needs digits after it, so "1e" and "1e+" fail.
        if (expDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    // std::from_chars does not accept a leading '+', so it is skipped.
    const char* first = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(first, ascii.data() + ascii.size(), value);
    // Overflow makes from_chars report an error, and an infinite result is refused too.
    return res.ec == std::errc() && res.ptr == ascii.data() + ascii.size() && std::isfinite(value);
}

// Decimal with a sign, or hex after "$", "x" or "0x"; a hex text may spell the two's complement of a
// negative value of the given width, as the original accepts ("$FFFFFFFF" is -1 for 32 bits).
bool ParseInteger(const QString& text, int bits, qint64& value) {
    qsizetype i = 0;
    // Only leading blanks are skipped; a trailing blank reaches the digit loop and fails.
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int base = 10;
    // Hex follows "$", "x", "X", "0x" or "0X", placed after any sign.
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    // For 32 bits the limits are 2147483647 for decimal, 2147483648 for decimal with a minus, and
    // 4294967295 for hex.
    const quint64 maxSigned = (quint64(1) << (bits - 1)) - 1;
    const quint64 limit = base == 16 ? maxSigned * 2 + 1 : negative ? maxSigned + 1 : maxSigned;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int v = 99;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        // The check runs before multiplying, so magnitude never passes limit or wraps. A non-digit
        // gets 99 and fails in any base.
        if (v >= base || magnitude > (limit - quint64(v)) / quint64(base))
            return false;
        magnitude = magnitude * quint64(base) + quint64(v);
    }
    // For 32 bits, "$FFFFFFFF" is 4294967295, above maxSigned, and subtracting 2^32 leaves the
    // pattern of -1; for 64 bits the cast alone makes it negative.
    if (base == 16 && magnitude > maxSigned)
        magnitude -= bits == 64 ? 0 : quint64(1) << bits; // wraps to the negative value of that width
    // "-2147483648" gives magnitude 2^31, and the unsigned negation followed by the cast turns it
    // into the lowest 32-bit value.
    value = qint64(negative ? 0 - magnitude : magnitude);
    return true;
}

} // namespace

QString FormatFloat(const QString& format, long double value, const TFormatSettings& settings) {
    // Masks of long doubles use 15 significant digits.
    return FormatMask(format, value, FloatPrecision, settings);
}

QString FormatFloat(const QString& format, const TBcd& value, const TFormatSettings& settings) {
    // BCD digits are exact already, and the precision is the BCD's own limit, so no double path is
    // involved.
    return FormatMaskDigits(format, value.Digits(), TBcd::MaxPrecision, settings);
}

QString FloatToStrF(const TBcd& value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings) {
    return DigitsToText(value.Digits(), format, precision, digits, TBcd::MaxPrecision, settings);
}

QString FloatToStr(long double value, const TFormatSettings& settings) {
    return FloatToText(value, ffGeneral, FloatPrecision, 0, settings);
}

QString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings) {
    return FloatToText(value, format, precision, digits, settings);
}

QString CurrencyToStrF(qint64 scaled, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings) {
    // The scaled value becomes a BCD with four decimals, so its digits reach DigitsToText exactly,
    // with the precision held to 1..CurrencyDigits.
    return FloatToStrF(TBcd::FromScaled(scaled, 4), format, std::clamp(precision, 1, CurrencyDigits), digits,
                       settings);
}

QString FormatCurrency(const QString& format, qint64 scaled, const TFormatSettings& settings) {
    return FormatFloat(format, TBcd::FromScaled(scaled, 4), settings);
}

QString FormatCurr(const QString& format, double value, const TFormatSettings& settings) {
    // The double is first rounded to ten-thousandths, then shown with up to 19 significant digits.
    return FormatMask(format, CurrencyValue(value), CurrencyPrecision, settings);
}

QString CurrToStr(double value, const TFormatSettings& settings) {
    return FloatToText(CurrencyValue(value), ffGeneral, CurrencyPrecision, 0, settings);
}

QString CurrToStrF(double value, TFloatFormat format, int digits, const TFormatSettings& settings) {
    return FloatToText(CurrencyValue(value), format, CurrencyPrecision, digits, settings);
}

QString IntToStr(qint64 value) {
    return QString::number(value);
}

// rightJustified only pads and never cuts the result to `digits`. This overload writes a negative
// value's 64-bit pattern, so -1 gives sixteen Fs, while the int overload below gives eight.
QString IntToHex(qint64 value, int digits) {
    return QString::number(quint64(value), 16).toUpper().rightJustified(digits, u'0');
}

QString IntToHex(int value, int digits) {
    return QString::number(quint32(value), 16).toUpper().rightJustified(digits, u'0');
}

bool TryStrToInt64(const QString& text, qint64& value) {
    return ParseInteger(text, 64, value);
}

bool TryStrToInt(const QString& text, int& value) {
    qint64 v = 0;
    if (!ParseInteger(text, 32, v))
        return false;
    // The 32-bit parse keeps v within int range, so this narrowing is exact; "$FFFFFFFF" yields
    // -1.
    value = int(v);
    return true;
}

int StrToInt(const QString& text) {
    int value = 0;
    // Throws with the text quoted; the Def variants below return their default instead.
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

qint64 StrToInt64(const QString& text) {
    qint64 value = 0;
    if (!TryStrToInt64(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int StrToIntDef(const QString& text, int defaultValue) {
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue) {
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings) {
    double v = 0;
    // value is written only on success; on failure the caller's variable keeps its old content.
    if (!ParseFloat(text, settings.DecimalSeparator, v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& settings) {
    double value = 0;
    if (!TryStrToFloat(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& settings) {
    double value = 0;
    return TryStrToFloat(text, value, settings) ? value : defaultValue;
}
