/*
 * Builds the nodes for string concatenation and for the length of a string or an array. Each node
 * can evaluate directly, or emit one VM instruction into a register of the matching category.
 * EmitInto returns false when the destination category or the operand's kind is not one it
 * handles.
 */
#include "script/engine/nodes/script_node_support.h"

// Strings joined, and the length of a string or an array.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct ConcatNode final : TScriptExpr {
    TScriptExprPtr L, R;
    QString EvalStr(TScriptContext& c) override {
        // a is not const so b can be appended to it in place; CheckLength sees both sizes before
        // the join.
        QString a = L->EvalStr(c);
        const QString b = R->EvalStr(c);
        ScriptOps::CheckLength(a.size(), b.size());
        a += b;
        return a;
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Str(EvalStr(c)); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (dst.Cat != TCat::Str)
            return false;
        const size_t mark = g.Mark();
        // L goes into a register before R, keeping left-to-right order.
        const TReg a = g.Held(*L, R.get());
        const TReg b = g.Value(*R);
        g.Release(mark);
        g.Emit(TOp::Concat, dst.Off, a.Off).C = b.Off;
        return true;
    }
};

struct LengthNode final : TScriptExpr {
    TScriptExprPtr E;
    bool High = false;
    int64_t EvalInt(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptValue& v = E->Peek(c, temp);
        // A string's length is its QString size, counted in UTF-16 code units, and High does not
        // change it.
        if (v.Kind == VK::Str)
            return v.S.size();
        const TScriptArrayData* a = v.ArrayData();
        // A value that is neither a string nor an array counts as empty. With High the count drops
        // by one; for example three elements give 2, and an empty array gives -1.
        return static_cast<int64_t>(a ? a->Count() : 0) - (High ? 1 : 0);
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    bool Pure() const override { return E->Pure(); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        // An operand with no type is treated as Variant, which is never emitted.
        const K kind = E->Type ? E->Type->Kind : K::Variant;
        if (dst.Cat != TCat::Int ||
            (kind != K::String && kind != K::DynArray && kind != K::OpenArray && kind != K::StaticArray))
            return false;
        const size_t mark = g.Mark();
        // an array a var parameter or an enclosing routine holds: through its cell's address
        TReg v = kind == K::String || E->Home(g).Valid() ? TReg{} : E->ArrayCellAddr(g);
        const bool row = v.Valid();
        if (!row)
            v = g.Value(*E);
        g.Release(mark);
        if (kind == K::String)
            g.Emit(TOp::LenS, dst.Off, v.Off);
        else
            g.Emit(TOp::LenA, dst.Off, v.Off).X =
                static_cast<uint16_t>((High ? 1 : 0) | (row ? ScriptVm::kRowFlag : 0));
        return true;
    }
};

} // namespace

namespace Detail {

TScriptExprPtr Concat(TScriptExprPtr l, TScriptExprPtr r, TScriptType* type) {
    auto n = Make<ConcatNode>(type);
    n->L = std::move(l);
    n->R = std::move(r);
    return n;
}

} // namespace Detail

TScriptExprPtr LengthOf(TScriptExprPtr e, bool high, TScriptType* intType) {
    auto n = Make<LengthNode>(intType);
    n->E = std::move(e);
    n->High = high;
    return n;
}

} // namespace ScriptNodes
