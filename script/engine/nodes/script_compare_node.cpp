#include "script/engine/nodes/script_node_support.h"

// Comparisons: of ordinals (characters and enumerations by their codes), Booleans, floats and
// strings (by UTF-16 code units), and of anything else by the variant rules (references by
// identity).
namespace ScriptNodes {

namespace {

using namespace Detail;

// The comparison that holds when op does not, for values that are always ordered.
Op Negated(Op op) {
    switch (op) {
    case Op::Eq:
        return Op::Ne;
    case Op::Ne:
        return Op::Eq;
    case Op::Lt:
        return Op::Ge;
    case Op::Le:
        return Op::Gt;
    case Op::Gt:
        return Op::Le;
    default:
        return Op::Lt;
    }
}

TOp IntJump(Op op, bool withConst) {
    static constexpr TOp kRegs[] = {TOp::JEqI, TOp::JNeI, TOp::JLtI, TOp::JLeI, TOp::JGtI, TOp::JGeI};
    static constexpr TOp kConsts[] = {TOp::JEqIK, TOp::JNeIK, TOp::JLtIK, TOp::JLeIK, TOp::JGtIK, TOp::JGeIK};
    const auto k = static_cast<size_t>(op) - static_cast<size_t>(Op::Eq);
    return withConst ? kConsts[k] : kRegs[k];
}

struct CmpNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TCat C = TCat::Int;
    bool Scaled = false; // Currencies: compared as their scaled integers
    bool EvalBool(TScriptContext& c) override {
        switch (C) {
        case TCat::Int: {
            const int64_t a = L->EvalInt(c);
            return ScriptOps::Compare(O, a, R->EvalInt(c));
        }
        case TCat::Float: {
            const long double a = L->EvalFloat(c);
            return ScriptOps::Compare(O, a, R->EvalFloat(c));
        }
        case TCat::Bool: {
            const int a = L->EvalBool(c);
            return ScriptOps::Compare(O, a, static_cast<int>(R->EvalBool(c)));
        }
        case TCat::Str: {
            // the left text is held, not peeked: evaluating the right one may change where it lives
            const QString a = L->EvalStr(c);
            TScriptValue tb;
            const TScriptValue& b = R->Peek(c, tb);
            if (b.Kind == VK::Str)
                return ScriptOps::CmpResult(O, QString::compare(a, b.S, Qt::CaseSensitive));
            return ScriptOps::CmpResult(O, QString::compare(a, b.ToStr(), Qt::CaseSensitive));
        }
        default: {
            const TScriptValue a = L->Eval(c), b = R->Eval(c);
            bool unordered = false;
            const int cmp = ScriptConv::VariantCompare(a, b, unordered);
            if (unordered)
                return O == Op::Ne;
            return ScriptOps::CmpResult(O, cmp);
        }
        }
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
    bool Pure() const override { return C != TCat::Value && L->Pure() && R->Pure(); }

    // An ordinal compared with a constant: the constant in the instruction.
    bool IntConst(int64_t& k) const {
        return (C == TCat::Int || C == TCat::Bool) && R->IsConst() && SmallConst(*R, k);
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if ((C == TCat::Value && !Scaled) || (dst.Cat != TCat::Bool && dst.Cat != TCat::Int))
            return false;
        const size_t mark = g.Mark();
        const TReg a = g.Held(*L, R.get());
        int64_t k = 0;
        if (IntConst(k)) {
            g.Release(mark);
            auto& i = g.Emit(TOp::CmpIK, dst.Off, a.Off);
            i.K = k;
            i.X = static_cast<uint16_t>(O);
            return true;
        }
        const TReg b = g.Value(*R);
        g.Release(mark);
        const TOp op = C == TCat::Float ? TOp::CmpF : C == TCat::Str ? TOp::CmpS : TOp::CmpI;
        auto& i = g.Emit(op, dst.Off, a.Off);
        i.C = b.Off;
        i.X = static_cast<uint16_t>(O);
        return true;
    }
    bool EmitBranch(TCodeGen& g, bool when, TLabel target, bool step) override {
        // a float comparison that must not hold (NaN holds none) tests a value
        if ((C == TCat::Value && !Scaled) || (C == TCat::Float && !when))
            return false;
        const Op op = when ? O : Negated(O);
        const size_t mark = g.Mark();
        const TReg a = g.Held(*L, R.get());
        int64_t k = 0;
        if (IntConst(k)) {
            g.Release(mark);
            auto& i = g.EmitJump(IntJump(op, true), target, a.Off);
            i.K = k;
            i.X = step ? 1 : 0;
            return true;
        }
        const TReg b = g.Value(*R);
        g.Release(mark);
        if (C == TCat::Int || C == TCat::Bool || Scaled) {
            g.EmitJump(IntJump(op, false), target, a.Off, b.Off).X = step ? 1 : 0;
            return true;
        }
        auto& i = g.EmitJump(C == TCat::Float ? TOp::JCmpF : TOp::JCmpS, target, a.Off, b.Off);
        i.D = static_cast<int32_t>(op);
        i.X = step ? 1 : 0;
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr Comparison(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* boolType, TCat cat) {
    auto n = Make<CmpNode>(boolType);
    n->L = std::move(l);
    n->R = std::move(r);
    n->O = op;
    n->C = cat;
    n->Scaled = cat == TCat::Value && IsCurrency(n->L->Type) && IsCurrency(n->R->Type);
    return n;
}

// The variable and constant of a comparison of one with the other, for chains of them (see the
// Boolean operators).
bool VarConstCompare(const TScriptExpr& e, const TCodeGen& g, TReg& var, Op& op, int64_t& k) {
    const auto* n = dynamic_cast<const CmpNode*>(&e);
    if (!n || n->C != TCat::Int || !n->R->IsConst())
        return false;
    var = n->L->Home(g);
    op = n->O;
    k = ConstInt(*n->R);
    return var.Valid();
}

} // namespace Detail

} // namespace ScriptNodes
