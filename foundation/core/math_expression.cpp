/*
 * Evaluates one arithmetic expression with a recursive-descent TParser that computes while it
 * reads. Evaluate makes a fresh parser for each text. ExecuteMathScript first tries the text as a
 * plain number in the locale and otherwise runs PrepareMathScript and then Evaluate. The parser
 * keeps syntax failures and computation failures in separate flags, and Run reports a syntax
 * failure ahead of a computation failure. Nesting depth is capped by MaxDepth.
 */
#include "foundation/core/math_expression.h"

#include "platform/format_float.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Expression and Factor each count one level, so deep parentheses or long chains of unary signs
// end as a syntax error instead of deep recursion.
constexpr int MaxDepth = 200;

// Arguments is 1 or 2, matching the two-slot args array in Call.
struct TFunction {
    const char* Name;
    int Arguments;
    double (*Compute)(const double* Args);
};

// The NaN is flagged by Checked, so Ceil(3e9) gives meRun.
double WholeNumber(double Value) {
    // Ceil and Floor give a 32-bit integer; outside it the computation fails.
    return Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max()
               ? std::numeric_limits<double>::quiet_NaN()
               : Value;
}

const TFunction Functions[] = {
    {"Ceil", 1, [](const double* a) { return WholeNumber(std::ceil(a[0])); }},
    {"Floor", 1, [](const double* a) { return WholeNumber(std::floor(a[0])); }},
    {"Frac", 1, [](const double* a) { return a[0] - std::trunc(a[0]); }},
    {"Exp", 1, [](const double* a) { return std::exp(a[0]); }},
    {"Int", 1, [](const double* a) { return std::trunc(a[0]); }},
    {"Power", 2, [](const double* a) { return std::pow(a[0], a[1]); }},
    {"Sqrt", 1, [](const double* a) { return std::sqrt(a[0]); }},
};

// Recursive descent that computes as it reads. A computation that fails is remembered and the reading
// goes on, so that a syntax error anywhere still wins, as a compiler would report it before running.
class TParser {
public:
    // FText is a reference, so the text must outlive the parser; Evaluate keeps both inside one
    // expression.
    explicit TParser(const QString& AText) : FText(AText) {}

    // Text left after one expression is a syntax error: "1 2" reads 1 and stops at "2". AValue is
    // written only on success, so the caller's value survives a failure.
    TMathError Run(double& AValue) {
        const double value = Expression();
        SkipBlanks();
        if (!FSyntaxError && FPos != FText.size())
            FSyntaxError = true;
        if (FSyntaxError)
            return TMathError::meSyntax;
        if (FRunError || !std::isfinite(value))
            return TMathError::meRun;
        AValue = value;
        return TMathError::meNone;
    }

private:
    // At the end of the text this returns a null QChar, which matches no operator, so every loop
    // stops.
    QChar Peek() {
        SkipBlanks();
        return FPos < FText.size() ? FText[FPos] : QChar();
    }

    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }

    bool Take(QChar C) {
        if (Peek() != C)
            return false;
        ++FPos;
        return true;
    }

    // Moving to the end of the text ends every loop and call. The 0 only stands in while the
    // callers unwind.
    double Fail() {
        FSyntaxError = true;
        FPos = FText.size();
        return 0;
    }

    double Checked(double Value) {
        if (!std::isfinite(Value))
            FRunError = true;
        return Value;
    }

    double Expression() {
        if (++FDepth > MaxDepth)
            return Fail();
        double value = Term();
        // The operators are taken left to right, so "8-3-2" gives 3.
        for (QChar c = Peek(); !FSyntaxError && (c == u'+' || c == u'-'); c = Peek()) {
            ++FPos;
            const double right = Term();
            value = Checked(c == u'+' ? value + right : value - right);
        }
        --FDepth;
        return value;
    }

    double Term() {
        double value = Factor();
        for (QChar c = Peek(); !FSyntaxError && (c == u'*' || c == u'/'); c = Peek()) {
            ++FPos;
            const double right = Factor();
            // Division by zero is flagged and yields 0 so reading can go on; "1/0+(" still reports
            // meSyntax.
            if (c == u'/' && right == 0)
                FRunError = true;
            value = Checked(c == u'*' ? value * right : right == 0 ? 0 : value / right);
        }
        return value;
    }

    double Factor() {
        if (++FDepth > MaxDepth)
            return Fail();
        double value = 0;
        const QChar c = Peek();
        // Signs recurse, so "--3" gives 3. Only ASCII digits and letters start a number or a call,
        // and anything else, including an empty text, is a syntax error.
        if (c == u'+' || c == u'-') {
            ++FPos;
            value = c == u'-' ? -Factor() : Factor();
        } else if (c == u'(') {
            ++FPos;
            value = Expression();
            if (!Take(u')'))
                value = Fail();
        } else if (c.isDigit() && c.unicode() < 128) {
            value = Number();
        } else if (c.isLetter() && c.unicode() < 128) {
            value = Call();
        } else {
            value = Fail();
        }
        --FDepth;
        return value;
    }

    qsizetype Digits() {
        const qsizetype start = FPos;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9')
            ++FPos;
        return FPos - start;
    }

    // A number is digits, then optionally "." with at least one digit, then optionally e or E with
    // a sign and at least one digit; "1." and "1e" fail.
    double Number() {
        const qsizetype start = FPos;
        Digits();
        if (FPos < FText.size() && FText[FPos] == u'.') {
            ++FPos;
            if (Digits() == 0)
                return Fail();
        }
        if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == u'+' || FText[FPos] == u'-'))
                ++FPos;
            if (Digits() == 0)
                return Fail();
        }
        // The text read is plain ASCII with a "." point, which is the form from_chars reads.
        const std::string text = FText.mid(start, FPos - start).toStdString();
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return Checked(value);
    }

    double Call() {
        const qsizetype start = FPos;
        // A name is ASCII letters, digits and "_", compared to the table with case ignored. An
        // unknown name or a missing "(" is a syntax error.
        while (FPos < FText.size() && FText[FPos].unicode() < 128 &&
               (FText[FPos].isLetterOrNumber() || FText[FPos] == u'_'))
            ++FPos;
        const QString name = FText.mid(start, FPos - start);
        const TFunction* function = nullptr;
        for (const TFunction& f : Functions)
            if (name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0)
                function = &f;
        if (!function || !Take(u'('))
            return Fail();
        double args[2] = {0, 0};
        for (int i = 0; i < function->Arguments; ++i) {
            if (i > 0 && !Take(u','))
                return Fail();
            // Each argument is a full expression: "power(2, 1+2)" gives 8.
            args[i] = Expression();
        }
        // A syntax failure inside an argument is passed on before ")" is checked.
        if (FSyntaxError || !Take(u')'))
            return Fail();
        // Sqrt(-1) gives NaN, and Checked turns it into meRun.
        return Checked(function->Compute(args));
    }

    const QString& FText;
    qsizetype FPos = 0;
    // The current nesting count checked against MaxDepth.
    int FDepth = 0;
    bool FSyntaxError = false;
    bool FRunError = false;
};

} // namespace

TMathError TMathExpression::Evaluate(const QString& AText, double& AValue) {
    return TParser(AText).Run(AValue);
}

QString PrepareMathScript(const QString& AScript, const TFormatSettings& Settings) {
    QString text = AScript;
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), Settings.ThousandSeparator);
    QString prepared;
    prepared.reserve(text.size() + 16);
    // Each run of digits and points without a "." gets ".0": "7/2" becomes "7.0/2.0". A run such
    // as "1.2.3" stays as it is and later fails as syntax.
    for (qsizetype i = 0; i < text.size();) {
        const auto inRun = [&text](qsizetype k) {
            return (text[k] >= u'0' && text[k] <= u'9') || text[k] == u'.';
        };
        if (!inRun(i)) {
            prepared += text[i++];
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && inRun(i))
            ++i;
        const QString run = text.mid(start, i - start);
        prepared += run;
        if (!run.contains(QLatin1Char('.')))
            prepared += QStringLiteral(".0");
    }
    return prepared;
}

TMathError ExecuteMathScript(const QString& AScript, double ADefault, double& AValue,
                             const TFormatSettings& Settings) {
    // The default is written first. Evaluate writes AValue only on success, so any failure leaves
    // ADefault.
    AValue = ADefault;
    double number = 0;
    if (TryStrToFloat(AScript, number, Settings)) {
        AValue = number;
        return TMathError::meNone;
    }
    return TMathExpression::Evaluate(PrepareMathScript(AScript, Settings), AValue);
}
