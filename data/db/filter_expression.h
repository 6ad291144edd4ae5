#pragma once

#include <QFlags>
#include <QString>
#include <QVariant>
#include <memory>

class TDataSet;
struct TFilterNode;

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

// A dataset's filter text, read once and then asked about row after row. The grammar:
//   comparisons   AD = 'Ankara', TUTAR >= 100.5, TARIH < '01.02.2024', A <> B (also !=)
//   logic         AND, OR, NOT and parentheses; a comparison with Null is neither true nor false
//   patterns      AD LIKE 'İst%' (% any run of characters, _ one character), NOT LIKE
//   lists         KOD IN ('A', 'B'), NOT IN; as in SQL, a Null in the list makes a test that finds no
//                 match unknown: X NOT IN ('a', NULL) passes no row
//   Null          AD IS NULL, AD IS NOT NULL (AD = NULL and AD <> NULL mean the same)
//   values        'text' ('' inside), numbers with "." as the decimal point (exact decimals: a decimal
//                 column equals 12345678901234.5678 and not ...5677), TRUE, FALSE, NULL
//   arithmetic    + - * / on numbers (+ and - of decimals and whole numbers exact), + and || join texts;
//                 UPPER(x), LOWER(x), TRIM(x)
//   field names   plain (letters, digits, _ and $), or in [brackets] or "double quotes"
// A text compared with "=" or "<>" whose value ends in "*" matches every text that begins with the rest
// (unless foNoPartialCompare). With foCaseInsensitive texts are compared by the collation without regard
// to case. A text value compared with a field is read as a value of that field's type first (a date in
// the date format, or in ISO form).
class TFilterExpression {
public:
    TFilterExpression();
    // Raises EDatabaseError, naming the place, for a text that is not a filter.
    explicit TFilterExpression(const QString& text);
    ~TFilterExpression();
    TFilterExpression(TFilterExpression&&) noexcept;
    TFilterExpression& operator=(TFilterExpression&&) noexcept;

    bool IsEmpty() const { return !FRoot; }
    // Finds the fields it names in the dataset and reads its values as those fields' types; raises
    // EDatabaseError for an unknown field or a value the field cannot take. Bind again after the fields
    // changed.
    void Bind(const TDataSet& dataSet);
    // Whether the row the bound fields read now passes (true for an empty expression).
    bool Accepts(TFilterOptions options) const;

private:
    std::unique_ptr<TFilterNode> FRoot;
    QString FText;
};
