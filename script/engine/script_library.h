#pragma once

#include <QString>
#include <cstdint>

class TScriptEngine;

// The stock library every engine starts with: TObject and the exception classes, string, math,
// conversion, date and time, Format and Variant routines; then the stock classes.
namespace ScriptLibrary {
void Register(TScriptEngine& engine);
void RegisterCore(TScriptEngine& engine);
void RegisterStrings(TScriptEngine& engine);
void RegisterFiles(TScriptEngine& engine);
void RegisterMath(TScriptEngine& engine);
void RegisterDates(TScriptEngine& engine);
void RegisterVariants(TScriptEngine& engine);
// Number routines of the Math and SysUtils units: FloatToStrF, Str, Sign, RoundTo, IsNan and their kin.
void RegisterNumbers(TScriptEngine& engine);
// Currency in FormatFloat, FormatCurr, FloatToStrF and CurrToStrF (after the numbers: TFloatFormat).
void RegisterCurrencyTexts(TScriptEngine& engine);
// Copy of a string: count characters from a 1-based index, both clamped to the text (MidStr alike).
QString CopyText(const QString& text, int64_t index, int64_t count);
} // namespace ScriptLibrary
