/*
 * Builds the nodes for integer operators: two-operand arithmetic and logic, negation and bitwise
 * not, and Abs or Sqr. Each node computes its value in EvalInt, and its other Eval forms convert
 * that result. EmitInto writes VM instructions into an Int register and returns false for any
 * other destination category. Operand registers are reserved after a Mark and given back with
 * Release just before the final instruction is emitted, so the result may land in a register an
 * operand used. The factories only attach operands and settings; folding of constants happens in
 * Binary, Neg and Not.
 */
#include "script/engine/nodes/script_node_support.h"

// Integer operators: the result wrapped to the type's size as the processor does (Integer to 32
// bits, Int64 to 64, the smaller types to theirs).
namespace ScriptNodes {

namespace {

using namespace Detail;

// True only for Integer and Int64, the two kinds ArithOp has dedicated 32- and 64-bit instructions
// for; every other kind goes through the general IntOp instruction.
bool IsWordSize(K kind) {
    return kind == K::Integer || kind == K::Int64;
}

struct IntBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    // The kind the result wraps to; EvalInt passes it to ScriptOps::IntOp and EmitInto stores it
    // in X of the general instruction.
    K Kind{};
    int64_t EvalInt(TScriptContext& c) override {
        // L is read into a local first so the left operand is always evaluated before the right;
        // within one call's arguments C++ leaves the order unspecified.
        const int64_t a = L->EvalInt(c);
        return ScriptOps::IntOp(O, a, R->EvalInt(c), Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString::number(EvalInt(c)); }
    // only div and mod can raise
    bool Pure() const override { return O != Op::IntDiv && O != Op::Mod && L->Pure() && R->Pure(); }
    // Unlike Pure, this does not exclude div and mod; it depends on the operands alone.
    bool Repeatable() const override { return L->Repeatable() && R->Repeatable(); }

    // The instruction of +, - or * on registers (or with a constant, K) for the word sizes.
    TOp ArithOp(bool withConst) const {
        // Only Integer picks the 32-bit forms, and Int64 picks the 64-bit ones.
        const bool w32 = Kind == K::Integer;
        switch (O) {
        case Op::Add:
            return withConst ? (w32 ? TOp::AddI32K : TOp::AddI64K) : (w32 ? TOp::AddI32 : TOp::AddI64);
        case Op::Sub:
            return withConst ? (w32 ? TOp::SubI32K : TOp::SubI64K) : (w32 ? TOp::SubI32 : TOp::SubI64);
        // Only Add, Sub and Mul reach ArithOp, so the default is Mul.
        default:
            return withConst ? (w32 ? TOp::MulI32K : TOp::MulI64K) : (w32 ? TOp::MulI32 : TOp::MulI64);
        }
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        // L goes into a register before R is looked at, which keeps the same left-to-right order
        // as EvalInt.
        const TReg a = g.Held(*L, R.get());
        int64_t k = 0;
        const bool arith = O == Op::Add || O == Op::Sub || O == Op::Mul;
        if (arith && IsWordSize(Kind)) {
            // A right operand that is a constant fitting 32 bits rides in the instruction's K, and
            // R never gets a register; for example x + 5 on an Integer becomes AddI32K with K = 5.
            if (SmallConst(*R, k)) {
                g.Release(mark);
                g.Emit(ArithOp(true), dst.Off, a.Off).K = k;
                return true;
            }
            const TReg b = g.Value(*R);
            g.Release(mark);
            g.Emit(ArithOp(false), dst.Off, a.Off).C = b.Off;
            return true;
        }
        // Constant divisors 0 and -1 are left to the general DivI or ModI path below: these are
        // the cases where division raises or can overflow (the minimum value divided by -1).
        if ((O == Op::IntDiv || O == Op::Mod) && SmallConst(*R, k) && k != 0 && k != -1) {
            g.Release(mark);
            g.Emit(O == Op::Mod ? TOp::ModIK : TOp::DivIK, dst.Off, a.Off).K = k;
            return true;
        }
        const TReg b = g.Value(*R);
        g.Release(mark);
        // The general path covers every remaining operator: C holds R's register, D the operator
        // code, and X the kind, the same pair EvalInt hands to ScriptOps::IntOp.
        auto& i = g.Emit(O == Op::IntDiv ? TOp::DivI : O == Op::Mod ? TOp::ModI : TOp::IntOp, dst.Off, a.Off);
        i.C = b.Off;
        i.D = static_cast<int32_t>(O);
        i.X = static_cast<uint16_t>(Kind);
        return true;
    }
};

// Negation and bitwise not of an integer.
struct IntUnaryNode final : TScriptExpr {
    TScriptExprPtr E;
    bool IsNot = false;
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t v = E->EvalInt(c);
        // Negation is done in uint64_t so the most negative value wraps instead of overflowing a
        // signed type; for an Integer, -(-2147483648) gives 2147483648, which wraps to 32 bits as
        // -2147483648.
        return ScriptConv::WrapToType(IsNot ? ~v : static_cast<int64_t>(0 - static_cast<uint64_t>(v)),
                                      Type->Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    long double EvalFloat(TScriptContext& c) override { return static_cast<long double>(EvalInt(c)); }
    bool Pure() const override { return E->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        const TReg v = g.Value(*E);
        g.Release(mark);
        // X carries Type->Kind, the same kind EvalInt wraps to.
        g.Emit(IsNot ? TOp::NotI : TOp::NegI, dst.Off, v.Off).X = static_cast<uint16_t>(Type->Kind);
        return true;
    }
};

// Abs and Sqr of an integer, wrapped to Integer or Int64 as the argument is.
struct IntAbsSqrNode final : TScriptExpr {
    TScriptExprPtr E;
    bool Abs = true;
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t x = E->EvalInt(c);
        // Both the negation and the square use the unsigned copy, so the most negative value and
        // large products wrap modulo 2^64 before WrapToType narrows them.
        const auto ux = static_cast<uint64_t>(x);
        return ScriptConv::WrapToType(
            Abs ? (x < 0 ? static_cast<int64_t>(0 - ux) : x) : static_cast<int64_t>(ux * ux), Type->Kind);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    bool Pure() const override { return E->Pure(); }
    // |x| as x when it is not negative, else its negation; x * x as a product
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        const TReg v = g.Value(*E);
        // Sqr is one multiply of the register by itself. It uses the 32-bit form for Integer and
        // the 64-bit form for every other kind.
        if (!Abs) {
            g.Release(mark);
            g.Emit(Type->Kind == K::Integer ? TOp::MulI32 : TOp::MulI64, dst.Off, v.Off).C = v.Off;
            return true;
        }
        // The test and the negation work on the copy t, so v is never written; the jump skips the
        // negation when t is at least 0.
        const TReg t = g.Temp(TCat::Int);
        g.Move(t, v);
        const TLabel done = g.NewLabel();
        g.EmitJump(TOp::JGeIK, done, t.Off).K = 0;
        g.Emit(TOp::NegI, t.Off, t.Off).X = static_cast<uint16_t>(Type->Kind);
        g.Bind(done);
        g.Release(mark);
        // This move reads t after the Release, like the other nodes that use an operand register
        // after giving it back.
        g.Move(dst, t);
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr IntBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, K kind) {
    auto n = Make<IntBinNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    n->O = op;
    n->Kind = kind;
    return n;
}

// The result takes the operand's type, so negation and not wrap to the operand's own kind.
TScriptExprPtr IntNeg(TScriptExprPtr e) {
    auto n = Make<IntUnaryNode>(e->Type);
    n->E = std::move(e);
    return n;
}

TScriptExprPtr IntNot(TScriptExprPtr e) {
    auto n = Make<IntUnaryNode>(e->Type);
    n->E = std::move(e);
    n->IsNot = true;
    return n;
}

} // namespace Detail

// The caller supplies the result type, and its Kind picks both the wrap and, for Sqr, the multiply
// width.
TScriptExprPtr IntAbsSqr(TScriptExprPtr e, bool abs, TScriptType* type) {
    auto n = Make<IntAbsSqrNode>(type);
    n->E = std::move(e);
    n->Abs = abs;
    return n;
}

} // namespace ScriptNodes
