#pragma once

// The calculator behind ExecuteMathScript and the grid's numeric cells: one arithmetic expression and
// nothing else. A text is never run as a program.

#include "platform/format_settings.h"

#include <QString>

enum class TMathError {
    meNone,
    meSyntax, // not one expression of the grammar: the user gets "Hatalı işlem girişi."
    meRun     // a valid expression that cannot be computed (division by zero, Sqrt(-1), overflow)
};

class TMathExpression {
public:
    // Numbers ("12", "3.5", "1.5e3"), the operators + - * / with unary signs, parentheses, and the
    // functions Ceil, Floor, Frac, Exp, Int, Power(Base, Exponent) and Sqrt, named in any case.
    static TMathError Evaluate(const QString& AText, double& AValue);
};

// The user's text made ready for the calculator: spaces removed, "," made the locale's thousand
// separator (in a locale with "." the decimal comma becomes a point) and ".0" after every whole number.
QString PrepareMathScript(const QString& AScript, const TFormatSettings& Settings = FormatSettings());

// A plain number in the locale's notation is taken at once; anything else is prepared and calculated.
// AValue is the result, or ADefault when the text fails.
TMathError ExecuteMathScript(const QString& AScript, double ADefault, double& AValue,
                             const TFormatSettings& Settings = FormatSettings());
