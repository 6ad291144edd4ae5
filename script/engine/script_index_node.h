#pragma once

#include "script/engine/script_expr_nodes.h"

// The node of an element of a typed array, shared by the expression nodes and the nodes that
// update elements in place (script_update_nodes.cpp).
namespace ScriptNodes::Detail {

using VK = TScriptValueKind;

[[noreturn]] inline void RangeError() {
    throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
}

// Typed reads of a value that should already be of the wanted kind.
inline int64_t IntOf(const TScriptValue& v) {
    return v.Kind == VK::Int ? v.I : v.ToInt();
}
inline long double FloatOf(const TScriptValue& v) {
    return v.Kind == VK::Float ? v.Flt() : v.ToFloat();
}
inline bool BoolOf(const TScriptValue& v) {
    return v.Kind == VK::Bool ? v.I != 0 : v.ToBool();
}
inline QString StrOf(const TScriptValue& v) {
    return v.Kind == VK::Str ? v.S : v.ToStr();
}

// An element of a typed array: the lowest index comes from the array's type (0 for dynamic and
// open arrays), so an open array fed from a static one counts from 0 as it must. Elements of simple
// types are stored unboxed.
struct IndexNode final : TScriptExpr, TOrdinalTarget {
    TCellOperand Array;
    TIntOperand Idx;
    int64_t Low = 0;
    TScriptStore Store = TScriptStore::Value;
    bool IsStatic = false;
    bool InPlace = false; // written through its variable's cell, not through a value of it
    TScriptValue Hold;    // keeps a dynamic array that no variable holds alive while it is written
    // a[i][k]: the row a[i] when it is an element of an array of arrays in a plain variable, read
    // here in place rather than through its node (which Array owns)
    IndexNode* Rows = nullptr;

    [[gnu::always_inline]] static TScriptArrayData* DataOf(const TScriptValue& a) {
        TScriptArrayData* d = a.ArrayData();
        if (!d) [[unlikely]]
            RangeError();
        return d;
    }
    [[gnu::always_inline]] void* Element(TScriptArrayData* d, int64_t i) const {
        const int64_t k = i - Low;
        if (k < 0 || static_cast<uint64_t>(k) >= d->Count()) [[unlikely]]
            RangeError();
        return d->At(static_cast<size_t>(k));
    }
    void* Read(TScriptContext& c, TScriptValue& temp) {
        if (Direct())
            return ReadDirect(c);
        const int64_t i = Idx.Get(c);
        return Element(DataOf(Array.Peek(c, temp)), i);
    }
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) override {
        void* p = Read(c, temp);
        if (Store == TScriptStore::Value)
            return *static_cast<TScriptValue*>(p);
        TScriptValue v = ScriptStore::Load(p, Store, Type);
        temp = std::move(v);
        return temp;
    }
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue& temp) override {
        return {Read(c, temp), Store, false, Type};
    }
    // The element where the array is a plain variable's or a row read in place (Direct), with no
    // temporary to hold the array.
    bool Direct() const { return Rows || Array.Slot >= 0; }
    [[gnu::always_inline]] void* ReadDirect(TScriptContext& c) {
        const int64_t i = Idx.Get(c);
        if (Rows) {
            const int64_t r = Rows->Idx.Get(c);
            const TScriptValue& a = (Rows->Array.Global ? c.Globals : c.Frame)[Rows->Array.Slot];
            return Element(DataOf(*static_cast<const TScriptValue*>(Rows->Element(DataOf(a), r))), i);
        }
        return Element(DataOf((Array.Global ? c.Globals : c.Frame)[Array.Slot]), i);
    }
    // An element of an array of simple type read as an integer, the commonest stores inline.
    [[gnu::always_inline]] int64_t LoadOrdinal(const void* p) const {
        switch (Store) {
        case TScriptStore::Bool:
        case TScriptStore::U8:
            return ScriptStore::ReadAs<uint8_t>(p);
        case TScriptStore::I32:
            return ScriptStore::ReadAs<int32_t>(p);
        case TScriptStore::Char:
        case TScriptStore::U16:
            return ScriptStore::ReadAs<uint16_t>(p);
        case TScriptStore::I64:
            return ScriptStore::ReadAs<int64_t>(p);
        default:
            return ScriptStore::LoadInt(p, Store);
        }
    }
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue temp;
        return ScriptStore::Load(Read(c, temp), Store, Type);
    }
    int64_t EvalInt(TScriptContext& c) override {
        if (Direct())
            return LoadOrdinal(ReadDirect(c));
        TScriptValue temp;
        return ScriptStore::LoadInt(Read(c, temp), Store);
    }
    // Read inline when the store is F64 and Direct holds.
    [[gnu::always_inline]] double ReadF64(TScriptContext& c) {
        return ScriptStore::ReadAs<double>(ReadDirect(c));
    }
    long double EvalFloat(TScriptContext& c) override {
        if (Store == TScriptStore::F64 && Direct())
            return ReadF64(c);
        TScriptValue temp;
        const void* p = Read(c, temp);
        if (Store == TScriptStore::F64) // the commonest, read inline
            return ScriptStore::ReadAs<double>(p);
        return ScriptStore::LoadFloat(p, Store);
    }
    bool EvalBool(TScriptContext& c) override {
        if (Store == TScriptStore::Bool && Direct())
            return ScriptStore::ReadAs<uint8_t>(ReadDirect(c)) != 0;
        TScriptValue temp;
        void* p = Read(c, temp);
        return Store == TScriptStore::Value ? BoolOf(*static_cast<TScriptValue*>(p))
                                            : ScriptStore::LoadInt(p, Store) != 0;
    }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue temp;
        void* p = Read(c, temp);
        return Store == TScriptStore::Value ? StrOf(*static_cast<TScriptValue*>(p))
                                            : ScriptStore::Load(p, Store).ToStr();
    }
    // The array written into: a static one is a value in its variable's cell; a dynamic one is
    // shared, so any expression that yields it will do.
    [[gnu::always_inline]] TScriptArrayData* Target(TScriptContext& c) {
        if (Array.Slot >= 0 && !IsStatic) { // a dynamic array in a plain variable
            const TScriptValue& a = (Array.Global ? c.Globals : c.Frame)[Array.Slot];
            if (TScriptArrayData* d = a.ArrayData()) [[likely]]
                return d;
        }
        return TargetOther(c);
    }
    [[gnu::noinline]] TScriptArrayData* TargetOther(TScriptContext& c) {
        if (InPlace) {
            TScriptValue* a = Array.Cell(c);
            if (!a)
                RangeError();
            if (IsStatic)
                ScriptConv::Unshare(*a);
            return DataOf(*a);
        }
        Hold = Array.E->Eval(c);
        return DataOf(Hold);
    }
    TScriptLoc Loc(TScriptContext& c) override {
        const int64_t i = Idx.Get(c);
        return {Element(Target(c), i), Store, false, Type};
    }
    void PutOrdinal(TScriptContext& c, int64_t v) override {
        const int64_t i = Idx.Get(c);
        ScriptStore::PutInt(Element(Target(c), i), Store, v);
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        const int64_t i = Idx.Get(c);
        TScriptRef<TScriptHeap> outer;
        TScriptValue temp;
        TScriptValue* a = IsStatic || Array.E->Assignable() ? Array.E->LocKeep(c, outer).Cell()
                                                            : &(temp = Array.E->Eval(c));
        if (!a)
            RangeError();
        if (IsStatic)
            ScriptConv::Unshare(*a);
        TScriptArrayData* d = DataOf(*a);
        keep = TScriptRef<TScriptHeap>(d);
        return {Element(d, i), Store, IsStatic, Type};
    }
    bool Assignable() const override { return Array.E->Assignable() || !IsStatic; }
};

} // namespace ScriptNodes::Detail
