#pragma once

#include "script/engine/compiler/script_compiler_context.h"

namespace ScriptCompile {

// Which values fit which types, and the conversions that make them fit.
class TTypeRules {
public:
    explicit TTypeRules(TCompilerContext& c) : C(c) {}

    // How well an expression fits a type: -1 incompatible, 0 exact, larger is a looser match.
    int Compat(const TScriptExpr* e, const TScriptType* to);
    // The expression converted to the type it is assigned or passed to; a mismatch is an error.
    TScriptExprPtr Coerce(TScriptExprPtr e, TScriptType* to, const TScriptPos& where);
    // An explicit type cast, Type(e).
    TScriptExprPtr Cast(TScriptExprPtr e, TScriptType* to, const TScriptPos& where);
    // The type of integer arithmetic on two integer operands.
    TScriptType* IntResult(const TScriptType* a, const TScriptType* b) const;

    static bool SameType(const TScriptType* a, const TScriptType* b);
    // Procedure values fit a procedural type with the same parameters and result.
    static bool SameSignature(const TScriptRoutine* a, const TScriptRoutine* b);
    static int EnumIndex(const TScriptType* t, const QString& name);

private:
    TScriptExprPtr CoerceBracket(BracketExpr& b, TScriptType* to, const TScriptPos& where);
    TScriptExprPtr CastToOrdinal(TScriptExprPtr e, TScriptType* to, const TScriptPos& where);
    static bool NeedsWrap(const TScriptType* from, const TScriptType* to);
    void CheckSetElement(TScriptExpr& e, const TScriptPos& where, bool coerced);

    TCompilerContext& C;
};

} // namespace ScriptCompile
