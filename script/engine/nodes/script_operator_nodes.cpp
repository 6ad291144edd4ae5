/*
 * Binary, Neg and Not choose a node family from the category of the operand type and fold the node
 * when every operand is a constant. Fold evaluates the node once in a new context and replaces it
 * with a Const node of the same type. If that evaluation throws, the unfolded node is kept, so the
 * error is raised only when the code runs.
 */
#include "script/engine/nodes/script_node_support.h"

// The node of each operator, by the category of its operands; an operator on constants is folded
// into a constant.
namespace ScriptNodes {

using namespace Detail;

namespace Detail {

TScriptExprPtr Fold(TScriptExprPtr n, bool allConst) {
    if (!allConst)
        return n;
    TScriptContext c;
    try {
        return Const(n->Eval(c), n->Type);
    } catch (const std::exception&) {
        return n; // the error shows when the code runs
    }
}

} // namespace Detail

TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type,
                      TScriptType* operandType) {
    // This is computed before the operands are moved into the new node, and Fold receives it
    // afterwards.
    const bool allConst = l->IsConst() && r->IsConst();
    const TCat cat = CatOf(operandType);
    // The range test depends on Eq through Ge being consecutive values of Op.
    const bool cmp = op >= Op::Eq && op <= Op::Ge;
    TScriptExprPtr n;
    // Order matters here. In comes first, and then any operator on sets, so set comparisons go to
    // SetBinary rather than Comparison. Strings use Concat only for +; any other string operator,
    // and every unmatched category, falls to VariantBinary. IntBinary receives the result type's
    // kind.
    if (op == Op::In)
        n = SetIn(std::move(l), std::move(r), type);
    else if (operandType->Kind == K::Set)
        n = SetBinary(op, std::move(l), std::move(r), type);
    else if (cmp)
        n = Comparison(op, std::move(l), std::move(r), type, cat);
    else if (cat == TCat::Int)
        n = IntBinary(op, std::move(l), std::move(r), type, type->Kind);
    else if (cat == TCat::Float)
        n = FloatBinary(op, std::move(l), std::move(r), type);
    else if (cat == TCat::Str && op == Op::Add)
        n = Concat(std::move(l), std::move(r), type);
    else if (cat == TCat::Bool)
        n = BoolBinary(op, std::move(l), std::move(r), type);
    else
        n = VariantBinary(op, std::move(l), std::move(r), type);
    return Fold(std::move(n), allConst);
}

TScriptExprPtr Neg(TScriptExprPtr e) {
    const bool c = e->IsConst();
    const TCat cat = CatOf(e->Type);
    TScriptExprPtr n = cat == TCat::Int     ? IntNeg(std::move(e))
                       : cat == TCat::Float ? FloatNeg(std::move(e))
                                            : VariantNeg(std::move(e));
    return Fold(std::move(n), c);
}

TScriptExprPtr Not(TScriptExprPtr e) {
    const bool c = e->IsConst();
    const TCat cat = CatOf(e->Type);
    // On an Int operand, not is the bitwise not; on a Bool it is the logical not.
    TScriptExprPtr n = cat == TCat::Int    ? IntNot(std::move(e))
                       : cat == TCat::Bool ? BoolNot(std::move(e))
                                           : VariantNot(std::move(e));
    return Fold(std::move(n), c);
}

} // namespace ScriptNodes
