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

// The slot of a global or local variable node that holds its value itself (not a reference), and
// of a by-reference variable (a var parameter) read through its cell.
bool PlainVariable(const TScriptExpr& e, int& slot, bool& global);
bool RefVariable(const TScriptExpr& e, int& slot, bool& global);
// Whether e is an array variable of an enclosing routine (or a var parameter of one).
bool IsOuterArray(const TScriptExpr& e);
// target := value where both are records of one type of simple fields, elements of arrays or one of
// them reached through a var parameter, named by expressions that change nothing: the bytes copied,
// without a record between (false: no code emitted).
bool CopyRecordElement(ScriptVm::TCodeGen& g, TScriptExpr& target, TScriptExpr& value);

TScriptExprPtr Const(TScriptValue v, TScriptType* type);
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef = false);
TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef);
// A variable of an enclosing routine, seen from a nested one.
TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef);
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
// Inc and Dec: target := target + sign * by, wrapped to the target's type.
TScriptExprPtr IncBy(TScriptExprPtr target, TScriptExprPtr by, int sign);
// Abs (or Sqr) of an integer of the type given (Integer or Int64).
TScriptExprPtr IntAbsSqr(TScriptExprPtr e, bool abs, TScriptType* type);
// Length of a string, an array or a variant (high: the highest index instead).
TScriptExprPtr LengthOf(TScriptExprPtr e, bool high, TScriptType* intType);
TScriptExprPtr IsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* boolType);
TScriptExprPtr AsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* type);

} // namespace ScriptNodes
