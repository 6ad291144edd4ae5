#include "script/engine/nodes/script_node_support.h"

// Float operators, computed in extended precision (the result rounded where a Double or Single
// stores it).
namespace ScriptNodes {

namespace {

using namespace Detail;

struct FloatBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    long double EvalFloat(TScriptContext& c) override {
        const long double a = L->EvalFloat(c);
        const long double b = R->EvalFloat(c);
        switch (O) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
        default:
            return ScriptOps::FloatDivide(a, b);
        }
    }
    TScriptValue Eval(TScriptContext& c) override {
        return TScriptValue::Float(EvalFloat(c), Type->Kind == K::DateTime ? TScriptFloatKind::Date
                                                                           : TScriptFloatKind::Plain);
    }
    QString EvalStr(TScriptContext& c) override { return ScriptConv::FloatToText(EvalFloat(c)); }
    bool Pure() const override { return O != Op::Div && L->Pure() && R->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Float)
            return false;
        const size_t mark = g.Mark();
        // a constant operand is held by the instruction: on the right, or on the left of + and *
        const bool swap = L->IsConst() && !R->IsConst() && (O == Op::Add || O == Op::Mul);
        TScriptExpr& left = swap ? *R : *L;
        TScriptExpr& right = swap ? *L : *R;
        const TReg a = g.Held(left, &right);
        const TReg b = g.Value(right);
        const TScriptValue* k = g.TakeFloatConstant(right, b);
        g.Release(mark);
        if (k) {
            g.EmitNode(KOp(), dst.Off, const_cast<TScriptValue*>(k)).B = a.Off;
            return true;
        }
        const TOp op = O == Op::Add   ? TOp::AddF
                       : O == Op::Sub ? TOp::SubF
                       : O == Op::Mul ? TOp::MulF
                                      : TOp::DivF;
        g.Emit(op, dst.Off, a.Off).C = b.Off;
        return true;
    }
    TOp KOp() const {
        return O == Op::Add ? TOp::AddFK : O == Op::Sub ? TOp::SubFK : O == Op::Mul ? TOp::MulFK : TOp::DivFK;
    }
};

struct FloatNegNode final : TScriptExpr {
    TScriptExprPtr E;
    long double EvalFloat(TScriptContext& c) override { return -E->EvalFloat(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Float(EvalFloat(c)); }
    bool Pure() const override { return E->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Float)
            return false;
        const size_t mark = g.Mark();
        const TReg v = g.Value(*E);
        g.Release(mark);
        g.Emit(TOp::NegF, dst.Off, v.Off);
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr FloatBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = Make<FloatBinNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    n->O = op;
    return n;
}

TScriptExprPtr FloatNeg(TScriptExprPtr e) {
    auto n = Make<FloatNegNode>(e->Type);
    n->E = std::move(e);
    return n;
}

} // namespace Detail

} // namespace ScriptNodes
