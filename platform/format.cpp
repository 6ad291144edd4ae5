/*
 * Implements Format by walking the format text once. Literal runs are copied and "%%" gives one
 * percent sign. Every other "%" hands off to Spec, which reads an optional argument index, a
 * left-justify flag, a width and a precision, then takes an argument and converts it by its type
 * letter. TFormatter keeps one cursor, Next, into the argument array: an index spec sets it, and
 * each "*" and each conversion advance it. Float and Currency conversions go to FloatToStrF and
 * CurrencyToStrF, with default precisions chosen per letter.
 */
#include "platform/format.h"

#include "platform/exception.h"
#include "platform/format_float.h"

#include <limits>

namespace {

constexpr int kFixedDigits = 18; // the significant digits of a float's fixed texts at most

// The message quotes the whole format text rather than the offending spec, both for malformed
// specs and for arguments of the wrong kind.
[[noreturn]] void InvalidFormat(const QString& format) {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Holds references to the format, the arguments and the settings, so it must not outlive the
// Format call that builds it.
class TFormatter {
public:
    TFormatter(const QString& format, const TVarRec* args, size_t count, const TFormatSettings& s)
        : F(format), Args(args), Count(count), S(s) {}

    QString Run() {
        QString out;
        // i marks the start of text not yet copied; each pass copies up to the next '%' or to the
        // end.
        for (qsizetype i = 0; i < F.size();) {
            const qsizetype next = F.indexOf(u'%', i);
            out += QStringView(F).mid(i, (next < 0 ? F.size() : next) - i);
            if (next < 0)
                break;
            i = next + 1;
            // A '%' that ends the text falls through to Spec, which raises InvalidFormat because
            // no type letter follows it.
            if (i < F.size() && F[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            out += Spec(i);
        }
        return out;
    }

private:
    // One "%[index:][-][width][.prec]type" after its "%"; i ends after the type letter.
    QString Spec(qsizetype& i) {
        qint64 number = -1;
        // A number is an index only when a ':' follows it; otherwise it is the width. The index
        // must name an existing argument, and it sets Next, so later plain specs continue after
        // it: "%1:s %s" with ("a", "b", "c") gives "b c".
        if (ReadNumber(i, number) && i < F.size() && F[i] == u':') {
            if (number < 0 || size_t(number) >= Count)
                Missing();
            Next = size_t(number);
            ++i;
            number = -1;
            ReadNumber(i, number);
        }
        bool left = false;
        // A '-' is accepted only before a width. In "%5-d" the '-' is read as the type letter, and
        // that raises InvalidFormat.
        if (number < 0 && i < F.size() && F[i] == u'-') {
            left = true;
            ++i;
            ReadNumber(i, number);
        }
        const qint64 width = number;
        qint64 prec = -1;
        // A '.' must be followed by digits or '*', so "%.d" raises.
        if (i < F.size() && F[i] == u'.') {
            ++i;
            if (!ReadNumber(i, prec))
                InvalidFormat(F);
        }
        if (i >= F.size())
            InvalidFormat(F);
        // Letters are lowered, so 'X' and 'x' both take the x path, which always writes upper-case
        // hex digits.
        const QChar type = F[i++].toLower();
        // a string's precision only shortens it
        if (width > MaxFormatLength || (prec > MaxFormatLength && type != u's'))
            throw EOutOfMemory(
                QStringLiteral("String too long: more than %1 characters").arg(MaxFormatLength));
        // Take runs after any '*' arguments have been read, so the value comes after them: "%*d"
        // with (5, 42) gives "   42".
        QString text = Convert(type, int(prec), Take());
        // A width taken from '*' may be negative, and then it pads nothing. Padding never
        // shortens: a text longer than the width is kept whole.
        if (width > text.size())
            text = left ? text.leftJustified(qsizetype(width), u' ')
                        : text.rightJustified(qsizetype(width), u' ');
        return text;
    }

    // Digits or "*" (taken from the arguments); false when neither stands at i.
    bool ReadNumber(qsizetype& i, qint64& value) {
        // A '*' must take an Integer argument. Its value is used as given, negatives included, and
        // Spec then treats a negative as no width or no precision.
        if (i < F.size() && F[i] == u'*') {
            ++i;
            const TVarRec& arg = Take();
            if (arg.Kind() != TVarRec::TKind::Integer)
                InvalidFormat(F);
            value = arg.AsInteger();
            return true;
        }
        const qsizetype start = i;
        qint64 v = 0;
        // Digits stop being read once the value reaches 100000000. A ten-digit width therefore
        // leaves its last digit to be read as the type letter, and that raises InvalidFormat.
        while (i < F.size() && F[i].unicode() >= '0' && F[i].unicode() <= '9' && v < 100000000)
            v = v * 10 + (F[i++].unicode() - '0');
        if (i == start)
            return false;
        value = v;
        return true;
    }

    // Arguments are taken strictly in order from Next; running past the end raises EConvertError.
    const TVarRec& Take() {
        if (Next >= Count)
            Missing();
        return Args[Next++];
    }

    [[noreturn]] void Missing() const {
        throw EConvertError(QStringLiteral("No argument for format '%1'").arg(F));
    }

    QString Convert(QChar type, int prec, const TVarRec& arg) const {
        using K = TVarRec::TKind;
        // Currency counts only as a float kind, so d, u and x reject it. A Boolean argument
        // matches no letter and always raises.
        const bool isInt = arg.Kind() == K::Integer;
        const bool isFloat = arg.Kind() == K::Float || arg.Kind() == K::Currency;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            if (!isInt)
                InvalidFormat(F);
            return IntegerText(type, prec, arg.AsInteger());
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm':
            if (!isFloat)
                InvalidFormat(F);
            // A Currency is passed as its scaled integer, not its long double copy, so its four
            // decimals do not pass through binary rounding.
            if (arg.Kind() == K::Currency)
                return CurrencyText(type, prec, arg.AsInteger());
            return FloatText(type, prec, arg.AsFloat());
        case 's':
            if (arg.Kind() != K::String && arg.Kind() != K::Char)
                InvalidFormat(F);
            // For s, the precision cuts the text to that many characters; a Char argument is a
            // one-character string.
            return prec >= 0 ? arg.AsString().left(prec) : arg.AsString();
        default:
            InvalidFormat(F);
        }
    }

    // For d, the magnitude is written first and '-' is added after zero padding, so "%.4d" of -5
    // gives "-0005". Taking the magnitude as 0 - quint64(value) keeps even the lowest qint64
    // representable. For u and x, -1 gives 4294967295 and FFFFFFFF, while a value below the 32-bit
    // range uses its full 64-bit pattern.
    static QString IntegerText(QChar type, int prec, qint64 value) {
        // negative values of the 32-bit range read as their 32-bit pattern for u and x, as the original
        const bool wide = value < std::numeric_limits<qint32>::min();
        const quint64 pattern = value < 0 && !wide ? quint64(quint32(qint32(value))) : quint64(value);
        QString digits;
        if (type == u'x')
            digits = QString::number(pattern, 16).toUpper();
        else if (type == u'u')
            digits = QString::number(pattern);
        else
            digits = QString::number(value < 0 ? 0 - quint64(value) : quint64(value));
        if (prec > digits.size())
            digits = digits.rightJustified(prec, u'0');
        return type == u'd' && value < 0 ? u'-' + digits : digits;
    }

    // Defaults when no precision is given: 15 significant digits for e and g (e with three
    // exponent digits), 2 decimals for f and n, and the settings' CurrencyDecimals for m, the only
    // letter that reaches the default branch.
    QString FloatText(QChar type, int prec, long double value) const {
        switch (type.unicode()) {
        case 'e':
            return FloatToStrF(value, ffExponent, prec < 0 ? 15 : prec, 3, S);
        case 'g':
            return FloatToStrF(value, ffGeneral, prec < 0 ? 15 : prec, 0, S);
        // every digit a float shows (18), the decimals asked
        case 'f':
            return FloatToStrF(value, ffFixed, kFixedDigits, prec < 0 ? 2 : prec, S);
        case 'n':
            return FloatToStrF(value, ffNumber, kFixedDigits, prec < 0 ? 2 : prec, S);
        default:
            return FloatToStrF(value, ffCurrency, kFixedDigits, prec < 0 ? S.CurrencyDecimals : prec, S);
        }
    }

    // A Currency from its exact digits, where a float would lose some.
    QString CurrencyText(QChar type, int prec, qint64 scaled) const {
        // Uses the same defaults as FloatText, except that g and the fixed forms use
        // CurrencyDigits as their limit on significant digits.
        switch (type.unicode()) {
        case 'e':
            return CurrencyToStrF(scaled, ffExponent, prec < 0 ? 15 : prec, 3, S);
        case 'g':
            return CurrencyToStrF(scaled, ffGeneral, prec < 0 ? CurrencyDigits : prec, 0, S);
        case 'f':
            return CurrencyToStrF(scaled, ffFixed, CurrencyDigits, prec < 0 ? 2 : prec, S);
        case 'n':
            return CurrencyToStrF(scaled, ffNumber, CurrencyDigits, prec < 0 ? 2 : prec, S);
        default:
            return CurrencyToStrF(scaled, ffCurrency, CurrencyDigits, prec < 0 ? S.CurrencyDecimals : prec,
                                  S);
        }
    }

    const QString& F;
    const TVarRec* Args;
    size_t Count;
    const TFormatSettings& S;
    // Index of the next argument; Take advances it and an index spec sets it.
    size_t Next = 0;
};

} // namespace

// The initializer_list's array lives until the end of the full call expression, so the pointer
// handed to the formatter stays valid through Run.
QString Format(const QString& format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
    return TFormatter(format, args.begin(), args.size(), settings).Run();
}

QString Format(const QString& format, const std::vector<TVarRec>& args, const TFormatSettings& settings) {
    return TFormatter(format, args.data(), args.size(), settings).Run();
}
