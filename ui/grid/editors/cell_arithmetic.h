#pragma once

#include <QString>
#include <optional>

// What a float cell makes of its text: a plain number in the user's notation, else one arithmetic
// expression (numbers, + - * /, signs and parentheses; "," is the decimal comma); empty when the text
// is neither. A text is never run as a program.
//
// Interim: the foundation's ExecuteMathScript takes this place once it is on main; until then this
// small evaluator stands in with the same rules for the four operations.
std::optional<double> EvaluateArithmetic(const QString& Text);
