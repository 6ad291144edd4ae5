#include "script/engine/script_expr_nodes.h"
#include "script/engine/script_index_node.h"
#include "script/engine/script_stmt_nodes.h"

// Nodes that update a variable or an element in place: Inc and Dec, and stores of ordinals into
// typed arrays.
namespace ScriptNodes {

namespace {

using K = TScriptTypeKind;
using namespace Detail;

struct IncNode final : TScriptExpr {
    TScriptExprPtr Target;
    TIntOperand By;
    int Sign = 1;
    K Kind{};
    // by: the amount already evaluated
    void Add(TScriptContext& c, int64_t d) {
        const TScriptLoc t = Target->Loc(c);
        if (Kind == K::Variant) {
            *t.Cell() = ScriptConv::VariantBinary(static_cast<int>(Op::Add), *t.Cell(), TScriptValue::Int(d));
            return;
        }
        const uint64_t r = static_cast<uint64_t>(t.LoadInt()) + static_cast<uint64_t>(d);
        t.PutInt(ScriptConv::WrapToType(static_cast<int64_t>(r), Kind));
    }
    TScriptValue Eval(TScriptContext& c) override {
        Add(c, Sign * By.Get(c));
        return {};
    }
};

// Inc and Dec as a statement; Slot >= 0: the target is a var parameter of an integer type, whose
// cell refers to an integer cell most of the time, updated here in place.
template <bool Global> struct IncStmt final : TScriptStmt {
    std::unique_ptr<IncNode> N;
    int Slot = -1;
    void Exec(TScriptContext& c) override {
        const int64_t d = N->Sign * N->By.Get(c);
        if (Slot >= 0) {
            const TScriptValue& r = (Global ? c.Globals : c.Frame)[Slot];
            if (r.Kind == VK::Ref && static_cast<TScriptStore>(r.Sub) == TScriptStore::Value) [[likely]] {
                auto* cell = static_cast<TScriptValue*>(r.To.Addr);
                if (cell->Kind == VK::Int) [[likely]] {
                    const uint64_t v = static_cast<uint64_t>(cell->I) + static_cast<uint64_t>(d);
                    if (N->Kind == K::Integer)
                        cell->I = static_cast<int32_t>(static_cast<uint32_t>(v));
                    else if (N->Kind == K::Int64)
                        cell->I = static_cast<int64_t>(v);
                    else
                        cell->I = ScriptConv::WrapToType(static_cast<int64_t>(v), N->Kind);
                    return;
                }
            }
        }
        N->Add(c, d);
    }
};

// Inc and Dec of a plain Integer variable.
template <bool Global> struct IncSlotNode final : TScriptExpr {
    int Slot = 0;
    TIntOperand By;
    int Sign = 1;
    TScriptValue Eval(TScriptContext& c) override {
        const int64_t d = Sign * By.Get(c);
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        t.I = static_cast<int32_t>(static_cast<uint32_t>(t.I) + static_cast<uint32_t>(d));
        return {};
    }
};

// a[i] := v for an array of an ordinal type in a plain variable, T the element's storage; a static
// array (a value, indexed from Low) is made its variable's own first.
// FI, FV: the forms of the index and of the value.
template <typename T, bool Static, TIntForm FI, TIntForm FV> struct StoreElementNode final : TScriptStmt {
    static constexpr size_t kSize = sizeof(T);
    int Slot = 0;
    bool Global = false;
    int64_t Low = 0;
    TIntOperand Idx, Value;
    TScriptExprPtr Target; // the element, for the cases this node leaves to it
    void Exec(TScriptContext& c) override {
        const int64_t v = GetAs<FV>(Value, c);
        const int64_t i = GetAs<FI>(Idx, c) - (Static ? Low : 0);
        TScriptValue& a = (Global ? c.Globals : c.Frame)[Slot];
        // an array of the variable's own (a static one shared with a copy is made so first)
        if (a.Kind != VK::Array || !a.H || (Static && a.Sub != 0 && a.H->Refs > 1)) [[unlikely]]
            return Unshared(a, v, i);
        Write(static_cast<TScriptArrayData*>(a.H), v, i);
    }
    [[gnu::always_inline]] static void Write(TScriptArrayData* d, int64_t v, int64_t i) {
        if (i < 0 || static_cast<uint64_t>(i) >= d->Count()) [[unlikely]]
            RangeError();
        // the element's size is T's (see StoreElementOf)
        ScriptStore::WriteAs<T>(d->Data() + static_cast<size_t>(i) * sizeof(T), static_cast<T>(v));
    }
    [[gnu::noinline]] static void Unshared(TScriptValue& a, int64_t v, int64_t i) {
        if constexpr (Static)
            ScriptConv::Unshare(a);
        TScriptArrayData* d = a.ArrayData();
        if (!d)
            RangeError();
        Write(d, v, i);
    }
};

} // namespace

TScriptExprPtr IncBy(TScriptExprPtr target, TScriptExprPtr by, int sign) {
    int slot = 0;
    bool global = false;
    if (target->Type->Kind == K::Integer && PlainVariable(*target, slot, global)) {
        auto make = [&](auto n) -> TScriptExprPtr {
            n->Slot = slot;
            n->By = TIntOperand::Of(std::move(by));
            n->Sign = sign;
            return n;
        };
        return global ? make(std::make_unique<IncSlotNode<true>>())
                      : make(std::make_unique<IncSlotNode<false>>());
    }
    auto n = std::make_unique<IncNode>();
    n->Kind = target->Type->Kind;
    n->Target = std::move(target);
    n->By = TIntOperand::Of(std::move(by));
    n->Sign = sign;
    return n;
}

// Inc and Dec of a plain Integer variable as a statement, the amount of the form F.
template <bool Global, TIntForm F> struct IncSlotStmt final : TScriptStmt {
    int Slot = 0;
    TIntOperand By;
    int Sign = 1;
    void Exec(TScriptContext& c) override {
        const int64_t d = Sign * GetAs<F>(By, c);
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        t.I = static_cast<int32_t>(static_cast<uint32_t>(t.I) + static_cast<uint32_t>(d));
    }
};

template <bool Global> TScriptStmtPtr IncStatementOf(IncSlotNode<Global>& n) {
    return WithForm(FormOf(n.By), [&]<TIntForm F>() -> TScriptStmtPtr {
        auto s = std::make_unique<IncSlotStmt<Global, F>>();
        s->Slot = n.Slot;
        s->By = std::move(n.By);
        s->Sign = n.Sign;
        return s;
    });
}

// The node for elements of type T, with the index and value of their forms (the index a local
// variable or any, the value a constant or any).
template <typename T, bool Static>
TScriptStmtPtr StoreElementFor(IndexNode* x, TScriptExprPtr& target, TScriptExprPtr& value) {
    if (ScriptStore::Size(x->Store) != sizeof(T))
        return nullptr;
    TIntOperand v = TIntOperand::Of(std::move(value));
    const TIntForm fi = FormOf(x->Idx) == TIntForm::Local ? TIntForm::Local : TIntForm::Any;
    const TIntForm fv = FormOf(v) == TIntForm::Const ? TIntForm::Const : TIntForm::Any;
    auto make = [&](auto n) -> TScriptStmtPtr {
        n->Slot = x->Array.Slot;
        n->Global = x->Array.Global;
        n->Low = x->Low;
        n->Idx = std::move(x->Idx);
        n->Value = std::move(v);
        n->Target = std::move(target);
        return n;
    };
    using F = TIntForm;
    if (fi == F::Local)
        return fv == F::Const ? make(std::make_unique<StoreElementNode<T, Static, F::Local, F::Const>>())
                              : make(std::make_unique<StoreElementNode<T, Static, F::Local, F::Any>>());
    return fv == F::Const ? make(std::make_unique<StoreElementNode<T, Static, F::Any, F::Const>>())
                          : make(std::make_unique<StoreElementNode<T, Static, F::Any, F::Any>>());
}

template <bool Static>
TScriptStmtPtr StoreElementOf(IndexNode* x, TScriptExprPtr& target, TScriptExprPtr& value) {
    switch (x->Store) {
    case TScriptStore::Bool:
        // a Boolean element holds 0 or 1 whatever the value's form
        if (value->Type->Kind != K::Boolean)
            return nullptr;
        return StoreElementFor<uint8_t, Static>(x, target, value);
    case TScriptStore::I8:
    case TScriptStore::U8:
        return StoreElementFor<uint8_t, Static>(x, target, value);
    case TScriptStore::I16:
    case TScriptStore::U16:
    case TScriptStore::Char:
        return StoreElementFor<uint16_t, Static>(x, target, value);
    case TScriptStore::I32:
    case TScriptStore::U32:
        return StoreElementFor<uint32_t, Static>(x, target, value);
    case TScriptStore::I64:
        return StoreElementFor<int64_t, Static>(x, target, value);
    default:
        return nullptr;
    }
}

TScriptStmtPtr StoreElement(TScriptExprPtr& target, TScriptExprPtr& value) {
    auto* x = dynamic_cast<IndexNode*>(target.get());
    if (!x || x->Array.Slot < 0 || !value->Type || !value->Type->IsOrdinal())
        return nullptr;
    return x->IsStatic ? StoreElementOf<true>(x, target, value) : StoreElementOf<false>(x, target, value);
}

TScriptStmtPtr IncStatement(TScriptExprPtr& e) {
    TScriptStmtPtr s;
    if (auto* g = dynamic_cast<IncSlotNode<true>*>(e.get())) {
        s = IncStatementOf(*g);
    } else if (auto* l = dynamic_cast<IncSlotNode<false>*>(e.get())) {
        s = IncStatementOf(*l);
    } else if (auto* n = dynamic_cast<IncNode*>(e.get())) {
        int slot = -1;
        bool global = false;
        if (!n->Target->Type->IsInteger() || !RefVariable(*n->Target, slot, global))
            slot = -1;
        auto make = [&](auto stmt) -> TScriptStmtPtr {
            stmt->Slot = slot;
            stmt->Where = e->Where;
            stmt->N.reset(static_cast<IncNode*>(e.release()));
            return stmt;
        };
        return global ? make(std::make_unique<IncStmt<true>>()) : make(std::make_unique<IncStmt<false>>());
    }
    if (s)
        e.reset();
    return s;
}

} // namespace ScriptNodes
