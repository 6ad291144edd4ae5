#pragma once

#include <QString>
#include <functional>
#include <optional>

// Text helpers of the record templates.

// The platform's word wrap: lines longer than MaxCol are broken after the last break character that
// fits (BreakStr put in), existing BreakStr line breaks are kept, text inside single or double quotes is
// never broken, and break characters and line breaks at the start of a new line are dropped.
QString WrapText(const QString& Line, const QString& BreakStr, const QString& BreakChars, int MaxCol);

// One placeholder of a template: "[name]" or "[#format;name]".
struct TTemplatePlaceholder {
    QString Name;
    QString Format; // empty without "#"
};

// Fills the placeholders of a template, scanning from its end to its start; Value gives a placeholder's
// text, or nothing to leave the placeholder as it stands. A "]" without a "[" before it stays.
QString FillTextTemplate(const QString& Text,
                         const std::function<std::optional<QString>(const TTemplatePlaceholder&)>& Value);
