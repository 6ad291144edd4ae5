/*
 * Turns a float cell's text into a number. A plain number in the user's notation is tried first;
 * otherwise the text is stripped of whitespace, its commas become decimal points, and a small
 * recursive-descent evaluator parses it. The evaluator keeps one cursor into the text and yields
 * an empty optional on a syntax error, division by zero, text left over or a non-finite result.
 */
#include "ui/grid/editors/cell_arithmetic.h"

#include "platform/format_float.h"

#include <cmath>

namespace {
// expression := term {("+" | "-") term}; term := factor {("*" | "/") factor};
// factor := ("+" | "-") factor | number | "(" expression ")"
class TArithmetic {
public:
    explicit TArithmetic(QString Text) : FText(std::move(Text)) {}

    std::optional<double> Run() {
        const std::optional<double> value = Expression();
        // The whole text must be consumed: "2+3)" parses 5, stops at ')', and so gives nothing.
        if (!value || FPos != FText.size() || !std::isfinite(*value))
            return std::nullopt;
        return value;
    }

private:
    bool Take(QChar c) {
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    std::optional<double> Expression() {
        std::optional<double> value = Term();
        while (value) {
            if (Take(QLatin1Char('+'))) {
                const auto right = Term();
                // Looping rather than recursing keeps the operators left-associative: 8-3-2 gives
                // (8-3)-2 = 3.
                value = right ? std::optional(*value + *right) : std::nullopt;
            } else if (Take(QLatin1Char('-'))) {
                const auto right = Term();
                value = right ? std::optional(*value - *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> Term() {
        std::optional<double> value = Factor();
        while (value) {
            if (Take(QLatin1Char('*'))) {
                const auto right = Factor();
                value = right ? std::optional(*value * *right) : std::nullopt;
            } else if (Take(QLatin1Char('/'))) {
                const auto right = Factor();
                // A zero divisor gives no value rather than an infinity.
                value = right && *right != 0 ? std::optional(*value / *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> Factor() {
        // FDepth counts nested Factor calls, so long runs of signs or parentheses fail instead of
        // exhausting the stack.
        if (++FDepth > 200)
            return std::nullopt; // nesting deeper than any typed sum
        std::optional<double> value;
        if (Take(QLatin1Char('+'))) {
            value = Factor();
        } else if (Take(QLatin1Char('-'))) {
            value = Factor();
            if (value)
                value = -*value;
        } else if (Take(QLatin1Char('('))) {
            value = Expression();
            if (!Take(QLatin1Char(')')))
                value = std::nullopt;
        } else {
            value = Number();
        }
        --FDepth;
        return value;
    }

    std::optional<double> Number() {
        const qsizetype start = FPos;
        while (FPos < FText.size() && (FText[FPos].isDigit() || FText[FPos] == QLatin1Char('.')))
            ++FPos;
        bool ok = false;
        const double value = FText.mid(start, FPos - start).toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }

    QString FText;
    qsizetype FPos = 0;
    int FDepth = 0;
};
} // namespace

// Example: "(1,5 + 2) * 2" is no plain number, becomes "(1.5+2)*2", and yields 7.
std::optional<double> EvaluateArithmetic(const QString& Text) {
    double plain = 0;
    if (TryStrToFloat(Text.trimmed(), plain))
        return plain;
    QString prepared;
    for (QChar c : Text)
        if (!c.isSpace())
            prepared += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    return TArithmetic(prepared).Run();
}
