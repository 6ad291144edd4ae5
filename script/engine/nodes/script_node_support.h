#pragma once

#include "script/engine/script_expr_nodes.h"
#include "script/engine/script_ops.h"
#include "script/engine/vm/script_codegen.h"

// What the node units share: typed reads of values, node construction, constant folding.
namespace ScriptNodes::Detail {

using K = TScriptTypeKind;
using VK = TScriptValueKind;
using ScriptOps::RangeError;
using ScriptVm::TCat;
using ScriptVm::TCodeGen;
using ScriptVm::TIns;
using ScriptVm::TLabel;
using ScriptVm::TOp;
using ScriptVm::TReg;

// Typed reads of a value that should already be of the wanted kind.
inline int64_t IntOf(const TScriptValue& v) {
    return v.Kind == VK::Int ? v.I : v.ToInt();
}
inline long double FloatOf(const TScriptValue& v) {
    return v.Kind == VK::Float ? v.Flt() : v.ToFloat();
}
inline bool BoolOf(const TScriptValue& v) {
    return v.Kind == VK::Bool ? v.I != 0 : v.ToBool();
}
inline QString StrOf(const TScriptValue& v) {
    return v.Kind == VK::Str ? v.S : v.ToStr();
}

template <typename N> std::unique_ptr<N> Make(TScriptType* type) {
    auto n = std::make_unique<N>();
    n->Type = type;
    return n;
}

inline TCat CatOf(const TScriptType* t) {
    return TCodeGen::CatOf(t);
}
inline bool IsCurrency(const TScriptType* t) {
    return t && t->Kind == K::Currency;
}
// X of a Currency instruction writing dst.
inline uint16_t CurrencyCell(const TCodeGen& g, TReg dst) {
    return g.HoldsCurrency(dst) ? ScriptVm::kCurrencyCell : 0;
}

// A node built only from constants replaced by its value (allConst), else n as it is.
TScriptExprPtr Fold(TScriptExprPtr n, bool allConst);

// The operator nodes of each family, as Binary, Neg and Not pick them.
TScriptExprPtr IntBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, K kind);
TScriptExprPtr IntNeg(TScriptExprPtr e);
TScriptExprPtr IntNot(TScriptExprPtr e);
TScriptExprPtr FloatBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr FloatNeg(TScriptExprPtr e);
// A comparison of operands of the category: Int (ordinals), Bool, Float, Str, or Value (variants,
// references).
TScriptExprPtr Comparison(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* boolType, TCat cat);
TScriptExprPtr BoolBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr BoolNot(TScriptExprPtr e);
TScriptExprPtr Concat(TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr SetBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr SetIn(TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr VariantBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type);
TScriptExprPtr VariantNeg(TScriptExprPtr e);
TScriptExprPtr VariantNot(TScriptExprPtr e);

// The integer value of a constant node.
inline int64_t ConstInt(TScriptExpr& e) {
    TScriptContext c;
    return e.EvalInt(c);
}

// A constant that an instruction can carry in its 32 bits (a divisor, a bound).
inline bool SmallConst(TScriptExpr& e, int64_t& v) {
    if (!e.IsConst())
        return false;
    v = ConstInt(e);
    return v >= INT32_MIN && v <= INT32_MAX;
}

} // namespace ScriptNodes::Detail
