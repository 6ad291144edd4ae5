#pragma once

#include <QString>
#include <cstdint>

// Which language's rules the Ansi* routines follow for letter case. The system's format settings
// are Turkish, where "i" and "ı" are two letters whose capitals are "İ" and "I".
enum class TScriptCaseRules : uint8_t { Turkish, Invariant };

// Letter case as the Ansi* routines see it: one character maps to one character, so no mapping
// changes a text's length; comparisons follow the language's alphabet.
namespace ScriptCase {

QString Upper(const QString& s, TScriptCaseRules rules);
QString Lower(const QString& s, TScriptCaseRules rules);
// -1, 0 or 1 in the language's alphabetical order; ignoreCase as the language pairs its letters.
int Compare(const QString& a, const QString& b, bool ignoreCase, TScriptCaseRules rules);
// Only "a".."z" and "A".."Z" change: UpperCase, LowerCase, CompareText and UpCase.
QString AsciiUpper(QString s);
QString AsciiLower(QString s);

} // namespace ScriptCase
