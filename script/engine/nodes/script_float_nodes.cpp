#include "script/engine/nodes/script_node_support.h"

#include <algorithm>
#include <bit>

// Float operators, computed in extended precision (the result rounded where a Double or Single
// stores it), or as native code does it in double precision when they work on Doubles.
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
            return ScriptConv::FloatResult(a + b, a, b);
        case Op::Sub:
            return ScriptConv::FloatResult(a - b, a, b);
        case Op::Mul:
            return ScriptConv::FloatResult(a * b, a, b);
        default:
            return ScriptOps::FloatDivide(a, b);
        }
    }
    TScriptValue Eval(TScriptContext& c) override {
        return TScriptValue::Float(EvalFloat(c), Type->Kind == K::DateTime ? TScriptFloatKind::Date
                                                                           : TScriptFloatKind::Plain);
    }
    QString EvalStr(TScriptContext& c) override { return ScriptConv::FloatToText(EvalFloat(c)); }
    // any of them may overflow
    bool Pure() const override { return false; }
    bool Repeatable() const override { return L->Repeatable() && R->Repeatable(); }
    // A Double with a Double, an Integer or a constant a double holds.
    // The instruction of the operator among the four of a family listed from its addition in the
    // order + - * /.
    TOp OfFamily(TOp add) const {
        static_assert(static_cast<int>(TOp::DivD) == static_cast<int>(TOp::AddD) + 3 &&
                      static_cast<int>(TOp::DivDK) == static_cast<int>(TOp::AddDK) + 3 &&
                      static_cast<int>(TOp::DivDF) == static_cast<int>(TOp::AddDF) + 3);
        const int at = O == Op::Add ? 0 : O == Op::Sub ? 1 : O == Op::Mul ? 2 : 3;
        return static_cast<TOp>(static_cast<int>(add) + at);
    }
    // The register of e when it is a Double variable of the frame: a float register holding a double.
    static TReg DoubleVar(const TCodeGen& g, const TScriptExpr& e) {
        const TReg h = e.Home(g);
        return h.Valid() && h.Cat == TCat::Float && e.DoubleRank() == 2 ? h : TReg{};
    }
    int DoubleRank() const override {
        if (Type->Kind != K::Extended)
            return 0;
        const int l = L->DoubleRank(), r = R->DoubleRank();
        return std::min(l, r) >= 1 && std::max(l, r) == 2 ? 2 : 0;
    }
    bool EmitDouble(TCodeGen& g, TReg dst) override {
        if (DoubleRank() != 2)
            return false;
        const size_t mark = g.Mark();
        // a constant, or a Double variable of the frame (read by the instruction itself), goes on
        // the right where the operator allows it, and the variable only when the other side
        // changes nothing
        const bool commutes = O == Op::Add || O == Op::Mul;
        const bool swap =
            commutes && !R->IsConst() &&
            (L->IsConst() || (DoubleVar(g, *L).Valid() && !DoubleVar(g, *R).Valid() && R->Repeatable()));
        TScriptExpr& left = swap ? *R : *L;
        TScriptExpr& right = swap ? *L : *R;
        const TReg a = g.DoubleValue(left);
        if (const TReg v = DoubleVar(g, right); v.Valid()) {
            g.Release(mark);
            g.Emit(OfFamily(TOp::AddDF), dst.Off, a.Off).C = v.Off;
            return true;
        }
        long double k = 0;
        if (right.IsConst() && right.FloatConstant(k)) {
            g.Release(mark);
            g.Emit(OfFamily(TOp::AddDK), dst.Off, a.Off).K = std::bit_cast<int64_t>(static_cast<double>(k));
            return true;
        }
        const TReg b = g.DoubleValue(right);
        g.Release(mark);
        g.Emit(OfFamily(TOp::AddD), dst.Off, a.Off).C = b.Off;
        return true;
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Float)
            return false;
        if (DoubleRank() == 2) { // a double widened
            const size_t mark = g.Mark();
            const TReg d = g.DoubleValue(*this);
            g.Release(mark);
            g.Emit(TOp::D2F, dst.Off, d.Off);
            return true;
        }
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
