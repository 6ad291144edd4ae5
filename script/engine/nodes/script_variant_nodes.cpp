/*
 * Builds the expression nodes for binary operators, negation and Not on variant values. A binary
 * node evaluates left then right and hands both to ScriptConv::VariantBinary. Negation is done as
 * 0 minus the operand, and Not works on Booleans and integers directly. When the result and every
 * operand are typed Currency and the destination is a Value register, EmitInto emits dedicated
 * instructions instead: AddC, SubC, MulC or NegC. In every other case it returns false without
 * emitting anything. The Detail factories create the nodes with Make and move the operand
 * expressions into them.
 */
#include "script/engine/nodes/script_node_support.h"

// Operators on variants (and on Currency, held exactly as a scaled integer), by the variant rules.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct VariantBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        // Left is evaluated before right, so the operands' side effects happen in source order.
        const TScriptValue a = L->Eval(c);
        const TScriptValue b = R->Eval(c);
        // The operator enum is passed to the generic variant routine as its int value.
        return ScriptConv::VariantBinary(static_cast<int>(O), a, b);
    }
    // Currency sums, differences and products, by instructions of their own.
    bool EmitInto(TCodeGen& g, TReg dst) override {
        // Only Add, Sub and Mul have currency instructions, and all three types must be Currency.
        // Any other case returns false with nothing emitted.
        if ((O != Op::Add && O != Op::Sub && O != Op::Mul) || dst.Cat != TCat::Value || !IsCurrency(Type) ||
            !IsCurrency(L->Type) || !IsCurrency(R->Type))
            return false;
        const size_t mark = g.Mark();
        const TReg a = g.Held(*L, R.get());
        const TReg b = g.Value(*R);
        // Releasing the mark returns the operand scratch registers for reuse. Their offsets are
        // already captured in a and b for the instruction below.
        g.Release(mark);
        // The operator picks the instruction: Add gives AddC, Sub gives SubC, and anything else
        // that reached here gives MulC.
        const TOp op = O == Op::Add ? TOp::AddC : O == Op::Sub ? TOp::SubC : TOp::MulC;
        TIns& i = g.Emit(op, dst.Off, a.Off);
        i.C = b.Off;
        // X carries the cell that CurrencyCell gives for the destination register.
        i.X = CurrencyCell(g, dst);
        return true;
    }
};

struct VariantUnaryNode final : TScriptExpr {
    TScriptExprPtr E;
    bool IsNot = false;
    TScriptValue Eval(TScriptContext& c) override {
        // Negation reuses variant subtraction as 0 - v, so it follows the same conversion rules as
        // a binary minus.
        if (!IsNot)
            return ScriptConv::VariantBinary(static_cast<int>(Op::Sub), TScriptValue::Int(0), E->Eval(c));
        // The value is dereferenced before its kind is tested, so a Boolean behind a reference is
        // still treated as a Boolean.
        const TScriptValue v = E->Eval(c).Deref();
        // For a Boolean, Not flips it: stored 0 gives True, and anything else gives False.
        if (v.Kind == VK::Bool)
            return TScriptValue::Bool(v.I == 0);
        // For any other kind, Not is the bitwise complement of the integer value, for example Not
        // 5 gives -6.
        return TScriptValue::Int(~v.ToInt());
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        // Only negation has a currency instruction. Not, non-Value destinations and non-Currency
        // types return false.
        if (IsNot || dst.Cat != TCat::Value || !IsCurrency(Type) || !IsCurrency(E->Type))
            return false;
        const size_t mark = g.Mark();
        const TReg v = g.Value(*E);
        g.Release(mark);
        g.Emit(TOp::NegC, dst.Off, v.Off).X = CurrencyCell(g, dst);
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr VariantBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = Make<VariantBinNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    n->O = op;
    return n;
}

TScriptExprPtr VariantNeg(TScriptExprPtr e) {
    // A negation node takes the operand's static type as its own.
    auto n = Make<VariantUnaryNode>(e->Type);
    n->E = std::move(e);
    return n;
}

TScriptExprPtr VariantNot(TScriptExprPtr e) {
    auto n = Make<VariantUnaryNode>(e->Type);
    n->E = std::move(e);
    // Not shares the unary node with negation and differs only by this flag.
    n->IsNot = true;
    return n;
}

} // namespace Detail

} // namespace ScriptNodes
