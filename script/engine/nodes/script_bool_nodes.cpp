#include "script/engine/nodes/script_node_support.h"

#include <algorithm>

// Boolean operators. and and or evaluate every operand, left to right (the scripts were written
// for that): a chain of them stops early only where its terms change nothing and raise nothing.
namespace ScriptNodes {

namespace Detail {
bool VarConstCompare(const TScriptExpr& e, const TCodeGen& g, TReg& var, Op& op, int64_t& k);
}

namespace {

using namespace Detail;

// a and b and c (or a or b or c) as one node.
struct BoolChainNode final : TScriptExpr {
    std::vector<TScriptExprPtr> Terms;
    bool IsOr = false;
    bool EvalBool(TScriptContext& c) override {
        bool r = !IsOr;
        for (const TScriptExprPtr& t : Terms) {
            const bool b = t->EvalBool(c);
            r = IsOr ? (r || b) : (r && b);
        }
        return r;
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
    bool AllPure() const {
        return std::all_of(Terms.begin(), Terms.end(), [](const TScriptExprPtr& t) { return t->Pure(); });
    }
    bool Pure() const override { return AllPure(); }

    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Bool && dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        const TReg r = g.Temp(TCat::Bool);
        g.Into(*Terms.front(), r);
        for (size_t i = 1; i < Terms.size(); ++i) {
            const size_t inner = g.Mark();
            const TReg t = g.Value(*Terms[i]);
            g.Emit(IsOr ? TOp::OrB : TOp::AndB, r.Off, r.Off).C = t.Off;
            g.Release(inner);
        }
        g.Release(mark);
        g.Move(dst, r);
        return true;
    }
    // Terms that compare one variable with constants within 64 of each other, tested as one set
    // of bits: "v = a or v = b ..." holds when v is among them, "v <> a and v <> b ..." when not.
    bool EmitMask(TCodeGen& g, bool when, TLabel target, bool step) {
        TReg var;
        TMaskInfoBuilder m;
        for (const TScriptExprPtr& t : Terms) {
            TReg v;
            Op op{};
            int64_t k = 0;
            if (!VarConstCompare(*t, g, v, op, k) || op != (IsOr ? Op::Eq : Op::Ne) ||
                (var.Valid() && v.Off != var.Off))
                return false;
            var = v;
            if (!m.Add(k))
                return false;
        }
        // or of equalities holds when among; and of differences holds when not among
        const bool among = IsOr ? when : !when;
        auto& i = g.EmitJump(TOp::JMask, target, var.Off);
        i.P = const_cast<ScriptVm::TMaskInfo*>(g.Mask({m.Base, m.Mask}));
        i.X = static_cast<uint16_t>((among ? 1 : 0) | (step ? 2 : 0));
        return true;
    }
    struct TMaskInfoBuilder {
        std::vector<int64_t> Values;
        int64_t Base = 0;
        uint64_t Mask = 0;
        bool Add(int64_t k) {
            Values.push_back(k);
            const auto [lo, hi] = std::minmax_element(Values.begin(), Values.end());
            if (*lo < INT64_MIN / 2 || *hi > INT64_MAX / 2 || *hi - *lo >= 64)
                return false;
            Base = *lo;
            Mask = 0;
            for (const int64_t v : Values)
                Mask |= uint64_t(1) << (v - Base);
            return true;
        }
    };
    bool EmitBranch(TCodeGen& g, bool when, TLabel target, bool step) override {
        if (!AllPure())
            return false; // every term runs: the value is computed, then tested
        if (EmitMask(g, when, target, step))
            return true;
        // stopping at the first term that decides: for or, the first true one; for and, the first
        // false one
        const bool decides = IsOr;
        if (when == decides) {
            for (const TScriptExprPtr& t : Terms)
                g.Branch(*t, decides, target, step);
            return true;
        }
        const TLabel skip = g.NewLabel();
        for (size_t i = 0; i + 1 < Terms.size(); ++i)
            g.Branch(*Terms[i], decides, skip);
        g.Branch(*Terms.back(), when, target, step);
        g.Bind(skip);
        return true;
    }
};

struct BoolXorNode final : TScriptExpr {
    TScriptExprPtr L, R;
    bool EvalBool(TScriptContext& c) override {
        const bool a = L->EvalBool(c);
        return a != R->EvalBool(c);
    }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
    bool Pure() const override { return L->Pure() && R->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Bool && dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        const TReg a = g.Held(*L, R.get());
        const TReg b = g.Value(*R);
        g.Release(mark);
        g.Emit(TOp::XorB, dst.Off, a.Off).C = b.Off;
        return true;
    }
};

struct BoolNotNode final : TScriptExpr {
    TScriptExprPtr E;
    bool EvalBool(TScriptContext& c) override { return !E->EvalBool(c); }
    int64_t EvalInt(TScriptContext& c) override { return EvalBool(c); }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
    bool Pure() const override { return E->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Bool && dst.Cat != TCat::Int)
            return false;
        const size_t mark = g.Mark();
        const TReg v = g.Value(*E);
        g.Release(mark);
        g.Emit(TOp::NotB, dst.Off, v.Off);
        return true;
    }
    bool EmitBranch(TCodeGen& g, bool when, TLabel target, bool step) override {
        g.Branch(*E, !when, target, step);
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr BoolBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    if (op == Op::Xor) {
        auto n = Make<BoolXorNode>(type);
        n->L = std::move(l);
        n->R = std::move(r);
        return n;
    }
    auto n = Make<BoolChainNode>(type);
    n->IsOr = op == Op::Or;
    for (TScriptExprPtr* e : {&l, &r}) {
        auto* chain = dynamic_cast<BoolChainNode*>(e->get());
        if (chain && chain->IsOr == n->IsOr)
            std::move(chain->Terms.begin(), chain->Terms.end(), std::back_inserter(n->Terms));
        else
            n->Terms.push_back(std::move(*e));
    }
    return n;
}

TScriptExprPtr BoolNot(TScriptExprPtr e) {
    auto n = Make<BoolNotNode>(e->Type);
    n->E = std::move(e);
    return n;
}

} // namespace Detail

} // namespace ScriptNodes
