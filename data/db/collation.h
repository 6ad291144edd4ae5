#pragma once

#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <string>
#include <string_view>

// How the dataset layer orders and matches texts: by the rules of a language (ICU through QCollator),
// Turkish by default, so that "ı" sorts before "i", "ş" after "s", and "istanbul" matches "İstanbul" when
// case is ignored (but not "ISTANBUL", whose small form is "ıstanbul"). The language is one setting for the
// process; every thread keeps its own collators and picks up a change on its next comparison.
namespace Collation {

QLocale Locale();
void SetLocale(const QLocale& locale);

// -1, 0 or 1 by the language's order (0 for texts the language holds equal: sorts keep their order).
int Compare(const QString& a, const QString& b, bool caseInsensitive);
// Whether the texts are the same: code unit for code unit, or by the language when case is ignored.
bool Equal(const QString& a, const QString& b, bool caseInsensitive);
// Whether the text begins with the prefix, under the same rules as Equal.
bool StartsWith(const QString& text, const QString& prefix, bool caseInsensitive);
// The text in small (capital) letters by the language's rules; Fold also serves to match patterns
// without regard to case.
QString Fold(const QString& text);
QString Upper(const QString& text);
// A key whose plain comparison gives the language's order (for sorting many rows).
QCollatorSortKey SortKey(const QString& text, bool caseInsensitive);
// Appends the same key as bytes (they compare as memcmp does, end in one zero byte and hold no other) for
// a text kept as UTF-8: many rows share one buffer. False where the language orders by code units (C)
// or the text is not clean UTF-8; then SortKey serves.
bool AppendSortKey(std::string_view utf8, bool caseInsensitive, std::string& out);

// Orders two values as CompareVariants does (Null first, numbers and dates by value), texts by the
// language.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive);

} // namespace Collation
