/*
 * Expands a format string over script values. Run copies the literal text, turns "%%" into "%",
 * and hands each spec to Spec. Spec reads an optional index, a left flag, a width and a precision,
 * takes an argument, converts it and pads it to the width. An index moves the shared cursor Next,
 * so later specs go on from there. Currency in %e %f %g %n %m is printed from its scaled integer
 * through a BCD value; every other conversion goes to the platform's Format.
 */
#include "script/engine/script_formatter.h"

#include "platform/bcd.h"
#include "platform/exception.h"
#include "platform/format.h"

#include <algorithm>

namespace {

// Int is widened to qint64 and Bool becomes a bool; kinds not listed go as their string text.
TVarRec FormatArg(const TScriptValue& v) {
    switch (v.Kind) {
    case TScriptValueKind::Int:
        return TVarRec(static_cast<qint64>(v.I));
    case TScriptValueKind::Float:
        return TVarRec(v.Flt());
    case TScriptValueKind::Currency: // %d and %s refuse it as they refuse a float
        return TVarRec(v.ToFloat());
    case TScriptValueKind::Bool:
        return TVarRec(v.I != 0);
    default:
        return TVarRec(v.ToStr());
    }
}

} // namespace

TScriptFormatter::TScriptFormatter(const QString& format, const std::vector<TScriptValue>& args) : F(format) {
    Args.reserve(args.size());
    // References are resolved here, so Take and Convert only ever see values.
    for (const TScriptValue& a : args)
        Args.push_back(a.Deref());
}

QString TScriptFormatter::Run() {
    QString out;
    for (qsizetype i = 0; i < F.size();) {
        const qsizetype next = F.indexOf(u'%', i);
        // Appends the literal run up to the next '%', or the rest when none is left. For "a%db"
        // from i=0, next is 1 and "a" is appended.
        out += QStringView(F).mid(i, (next < 0 ? F.size() : next) - i);
        if (next < 0)
            break;
        i = next + 1;
        if (i < F.size() && F[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        out += Spec(i);
    }
    return out;
}

// One "%[index:][-][width][.prec]type" after its "%"; i ends after the type letter.
QString TScriptFormatter::Spec(qsizetype& i) {
    int64_t number = -1;
    // A number counts as an index only when ':' follows it; otherwise it stays as the width.
    // "%1:5d" takes argument 1 with width 5.
    if (ReadNumber(i, number) && i < F.size() && F[i] == u':') {
        if (number < 0 || static_cast<uint64_t>(number) >= Args.size())
            Missing();
        Next = static_cast<size_t>(number);
        ++i;
        number = -1;
        ReadNumber(i, number);
    }
    bool left = false;
    // A '-' counts only before any width has been read, as in "%-8s" or "%0:-8s".
    if (number < 0 && i < F.size() && F[i] == u'-') {
        left = true;
        ++i;
        ReadNumber(i, number);
    }
    const int64_t width = number;
    int64_t prec = -1;
    if (i < F.size() && F[i] == u'.') {
        ++i;
        if (!ReadNumber(i, prec))
            Invalid();
    }
    if (i >= F.size())
        Invalid();
    const QChar type = F[i++].toLower();
    // Refuses an oversized width or precision before padding would build the string.
    ScriptConv::CheckStringLength(width);
    ScriptConv::CheckStringLength(prec);
    QString text = Convert(type, prec, Take());
    // A width shorter than the text never truncates it.
    if (width > text.size())
        text = left ? text.leftJustified(static_cast<qsizetype>(width), u' ')
                    : text.rightJustified(static_cast<qsizetype>(width), u' ');
    return text;
}

// Digits or "*" (taken from the arguments); false when neither stands at i.
bool TScriptFormatter::ReadNumber(qsizetype& i, int64_t& value) {
    // "*" consumes an argument, which must be an Int, and advances Next, so "%*d" takes the width
    // and then the value.
    if (i < F.size() && F[i] == u'*') {
        ++i;
        const TScriptValue& arg = Take();
        if (arg.Kind != TScriptValueKind::Int)
            Invalid();
        value = arg.I;
        return true;
    }
    const qsizetype start = i;
    int64_t v = 0;
    // Stops adding digits once v reaches 100000000, which keeps v far below the int64 range.
    while (i < F.size() && F[i].unicode() >= '0' && F[i].unicode() <= '9' && v < 100000000)
        v = v * 10 + (F[i++].unicode() - '0');
    if (i == start)
        return false;
    value = v;
    return true;
}

const TScriptValue& TScriptFormatter::Take() {
    if (Next >= Args.size())
        Missing();
    return Args[Next++];
}

QString TScriptFormatter::Convert(QChar type, int64_t prec, const TScriptValue& arg) const {
    const int p = static_cast<int>(prec);
    if (arg.Kind == TScriptValueKind::Currency)
        switch (type.unicode()) {
        case 'e':
            // %e defaults to 15 digits with a 3-digit exponent; %f and %n default to 2 decimals.
            return CurrencyText(arg.I, ffExponent, p < 0 ? 15 : p, 3);
        case 'f':
            return CurrencyText(arg.I, ffFixed, kCurrencyDigits, p < 0 ? 2 : p);
        case 'g':
            return CurrencyText(arg.I, ffGeneral, p < 0 ? kCurrencyDigits : p, 0);
        case 'n':
            return CurrencyText(arg.I, ffNumber, kCurrencyDigits, p < 0 ? 2 : p);
        case 'm':
            return CurrencyText(arg.I, ffCurrency, kCurrencyDigits,
                                p < 0 ? FormatSettings().CurrencyDecimals : p);
        default:
            break;
        }
    // any other conversion goes to the platform's Format, one conversion at a time (the width is ours)
    const QString one = u'%' + (prec >= 0 ? u'.' + QString::number(prec) : QString()) + type;
    try {
        return ::Format(one, {FormatArg(arg)});
    } catch (const EConvertError&) {
        Invalid();
    }
}

void TScriptFormatter::Invalid() const {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(F));
}

void TScriptFormatter::Missing() const {
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(F));
}

QString TScriptFormatter::CurrencyText(int64_t scaled, TFloatFormat format, int precision, int digits) {
    // The precision is clamped to 1..19. A scaled value of 12345 with 4 decimals is 1.2345.
    return ::FloatToStrF(TBcd::FromScaled(scaled, 4), format, std::clamp(precision, 1, kCurrencyDigits),
                         digits);
}

QString TScriptFormatter::CurrencyMask(const QString& mask, int64_t scaled) {
    return ::FormatFloat(mask, TBcd::FromScaled(scaled, 4));
}
