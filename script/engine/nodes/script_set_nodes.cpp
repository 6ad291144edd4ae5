/*
 * Builds the nodes for set literals, for +, - and * and the comparisons on two sets, and for in.
 * They work only through Eval and EvalBool; no instructions are emitted here. SetBinNode serves
 * both roles: operators below Op::Eq produce a new heap set, and the rest produce a Boolean
 * through EvalBool. SetBuild folds a literal when every element and range bound is constant.
 */
#include "script/engine/nodes/script_node_support.h"

// Sets: built from elements and ranges, combined (+, -, *), compared (=, <>, <=, >=), and tested
// for an element (in).
namespace ScriptNodes {

namespace {

using namespace Detail;

// The members of a set value; an unassigned one is empty.
const TScriptSetData& SetOf(const TScriptValue& v) {
    // A function-local static gives one empty set that outlives every call, so the returned
    // reference stays valid.
    static const TScriptSetData empty;
    const TScriptSetData* d = v.SetData();
    return d ? *d : empty;
}

struct SetBinNode final : TScriptExpr {
    TScriptExprPtr L, R;
    Op O{};
    TScriptValue Eval(TScriptContext& c) override {
        // Every comparison operator is at or after Eq, so Eval passes them to EvalBool and wraps
        // the answer.
        if (O >= Op::Eq)
            return TScriptValue::Bool(EvalBool(c));
        // the left set is held: evaluating the right one may replace where it lives
        const TScriptValue a0 = L->Eval(c);
        TScriptValue tb;
        const TScriptSetData& a = SetOf(a0);
        // Peek may return R's own storage or the temporary tb; both stay alive until this function
        // returns.
        const TScriptSetData& b = SetOf(R->Peek(c, tb));
        switch (O) {
        case Op::Add:
            return TScriptValue::Heap(VK::Set, a.Union(b));
        case Op::Sub:
            return TScriptValue::Heap(VK::Set, a.Minus(b));
        // Only Mul remains in the default case, which gives the intersection.
        default:
            return TScriptValue::Heap(VK::Set, a.Intersect(b));
        }
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptValue a0 = L->Eval(c);
        TScriptValue tb;
        const TScriptSetData& a = SetOf(a0);
        const TScriptSetData& b = SetOf(R->Peek(c, tb));
        switch (O) {
        case Op::Eq:
            return a.Equals(b);
        case Op::Ne:
            return !a.Equals(b);
        case Op::Le:
            return a.SubsetOf(b);
        // Ge is the only remaining case, and a >= b holds when b is a subset of a.
        default:
            return b.SubsetOf(a);
        }
    }
    // Only the set-producing operators are temporary; comparisons yield a Boolean.
    bool IsTemporary() const override { return O < Op::Eq; }
};

struct InNode final : TScriptExpr {
    TScriptExprPtr L, R;
    bool EvalBool(TScriptContext& c) override {
        // The element is evaluated before the set, in source order.
        const int64_t v = L->EvalInt(c);
        TScriptValue temp;
        return SetOf(R->Peek(c, temp)).Has(v);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Bool(EvalBool(c)); }
};

struct SetBuildNode final : TScriptExpr {
    std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> Items;
    TScriptValue Eval(TScriptContext& c) override {
        auto* d = new TScriptSetData;
        TScriptValue v = TScriptValue::Heap(VK::Set, d);
        for (auto& [lo, hi] : Items) {
            const int64_t a = lo->EvalInt(c);
            // A single element sets the range a..a; for example [1, 3..5] sets 1..1 and then 3..5.
            d->SetRange(a, hi ? hi->EvalInt(c) : a);
        }
        return v;
    }
    bool IsTemporary() const override { return true; }
};

} // namespace

namespace Detail {

TScriptExprPtr SetBinary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = Make<SetBinNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    n->O = op;
    return n;
}

TScriptExprPtr SetIn(TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = Make<InNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    return n;
}

} // namespace Detail

TScriptExprPtr SetBuild(std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items, TScriptType* type) {
    bool allConst = true;
    for (auto& [a, b] : items)
        allConst = allConst && a->IsConst() && (!b || b->IsConst());
    auto n = Make<SetBuildNode>(type);
    n->Items = std::move(items);
    return Fold(std::move(n), allConst);
}

} // namespace ScriptNodes
