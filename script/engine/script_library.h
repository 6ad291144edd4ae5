#pragma once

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
} // namespace ScriptLibrary
