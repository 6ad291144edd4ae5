#pragma once

#include "script/engine/script_nodes.h"

// Expression nodes: constants, variables and selectors, conversions, operators. Each factory
// returns a node that owns its operands; operators on constants fold to a constant.
namespace ScriptNodes {

enum class Op : uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In
};

// The value category a node is evaluated in, so that hot paths avoid boxing.
enum class Cat : uint8_t { Int, Float, Bool, Str, Char, Other };
Cat CatOf(const TScriptType* t);

TScriptExprPtr Const(TScriptValue v, TScriptType* type);
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef = false);
TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef);
// A variable of an enclosing routine, seen from a nested one.
TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef);
// The slot of a global or local variable node that holds its value itself (not a reference).
bool PlainVariable(const TScriptExpr& e, int& slot, bool& global);
TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type);
TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type);
TScriptExprPtr VariantIndex(TScriptExprPtr var, TScriptExprPtr index, TScriptType* variantType);
TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to);
TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, TScriptType* operandType);
TScriptExprPtr Neg(TScriptExprPtr e);
TScriptExprPtr Not(TScriptExprPtr e);
TScriptExprPtr SetBuild(std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items, TScriptType* type);
TScriptExprPtr ArrayBuild(std::vector<TScriptExprPtr> items, TScriptType* type);
TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type,
                      std::vector<TScriptExprPtr> keep = {});
TScriptExprPtr IsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* boolType);
TScriptExprPtr AsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* type);

} // namespace ScriptNodes
