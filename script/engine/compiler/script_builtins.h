#pragma once

#include "script/engine/compiler/script_compiler_context.h"

#include <functional>
#include <span>

namespace ScriptCompile {

// One call of a built-in being compiled: its arguments, already parsed, and the checks and node
// builders the built-ins share.
struct TBuiltinCall {
    TCompilerContext& C;
    std::vector<TScriptExprPtr>& Args;
    const TScriptPos& Where;

    TScriptType* ArgType(size_t i) const { return Args[i]->Type; }
    // Argument i has a type the built-in does not take; wanted names the kind it takes.
    [[noreturn]] void Mismatch(const char* wanted, size_t i = 0) const;
    // Argument i is the variable the built-in changes.
    void RequireVariable(size_t i) const;
    // Converts argument i in place; the call keeps owning it.
    TScriptExpr* CoerceArg(size_t i, TScriptType* to);
    // A node that runs fn and owns every argument fn refers to.
    TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type);
};

using TBuiltinCompile = TScriptExprPtr (*)(TBuiltinCall& call);

// A routine the compiler types and expands itself, as a table entry: its name, the number of
// arguments it takes and the function that compiles a call of it.
struct TBuiltin {
    const char* Name;
    size_t MinArgs = 0;
    size_t MaxArgs = 0;
    TBuiltinCompile Compile = nullptr;
    // Exit, Break and Continue are statements: the statement compiler handles them.
    TScriptFlow Flow = TScriptFlow::None;
};

std::span<const TBuiltin> Builtins();

// A call of built-in b, named as the script spells it, with its arguments.
TScriptExprPtr CompileBuiltin(TCompilerContext& c, const TBuiltin& b, const QString& name,
                              std::vector<TScriptExprPtr>& args, const TScriptPos& where);

} // namespace ScriptCompile
