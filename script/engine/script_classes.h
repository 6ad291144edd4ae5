#pragma once

class TScriptEngine;

// The stock classes scripts create themselves: TStrings/TStringList, TList and the streams.
namespace ScriptClasses {
void Register(TScriptEngine& engine);
} // namespace ScriptClasses
