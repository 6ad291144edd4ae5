#include "script/engine/nodes/script_node_support.h"

// Elements of arrays: of a typed array (its elements of simple types unboxed, records inline), and
// of a variant (a character of a string or an element of a variant array).
namespace ScriptNodes {

namespace {

using namespace Detail;

// An element of a typed array: the lowest index comes from the array's type (0 for dynamic and
// open arrays), so an open array fed from a static one counts from 0 as it must.
struct IndexNode final : TScriptExpr {
    TScriptExprPtr Array, Idx;
    int64_t Low = 0;
    TScriptStore Store = TScriptStore::Value;
    bool IsStatic = false;
    bool IsOpen = false;  // an open array parameter: it may hold a value (a static array, a copy)
    bool InPlace = false; // written through its variable's cell, not through a value of it
    TScriptValue Hold;    // keeps a dynamic array that no variable holds alive while it is written
    bool StoresDouble() const override { return Store == TScriptStore::F64; }

    static TScriptArrayData* DataOf(const TScriptValue& a) {
        TScriptArrayData* d = a.ArrayData();
        if (!d) [[unlikely]]
            RangeError();
        return d;
    }
    void* Element(TScriptArrayData* d, int64_t i) const {
        const auto k = static_cast<uint64_t>(i - Low);
        if (k >= d->Count()) [[unlikely]]
            RangeError();
        return d->At(static_cast<size_t>(k));
    }
    void* Read(TScriptContext& c, TScriptValue& temp) {
        const int64_t i = Idx->EvalInt(c);
        return Element(DataOf(Array->Peek(c, temp)), i);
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
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue temp;
        return ScriptStore::Load(Read(c, temp), Store, Type);
    }
    int64_t EvalInt(TScriptContext& c) override {
        TScriptValue temp;
        return ScriptStore::LoadInt(Read(c, temp), Store);
    }
    long double EvalFloat(TScriptContext& c) override {
        TScriptValue temp;
        return ScriptStore::LoadFloat(Read(c, temp), Store);
    }
    bool EvalBool(TScriptContext& c) override {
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
    // A static array is a value, and so may be what an open array parameter holds: made its
    // variable's own before it is written.
    bool Value() const { return IsStatic || IsOpen; }
    // The array written into: a value in its variable's cell; a dynamic one is shared, so any
    // expression that yields it will do.
    TScriptArrayData* Target(TScriptContext& c) {
        if (InPlace) {
            TScriptValue* a = Array->Cell(c);
            if (!a)
                RangeError();
            if (Value())
                ScriptConv::Unshare(*a);
            return DataOf(*a);
        }
        Hold = Array->Eval(c);
        return DataOf(Hold);
    }
    TScriptLoc Loc(TScriptContext& c) override {
        const int64_t i = Idx->EvalInt(c);
        return {Element(Target(c), i), Store, false, Type};
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        const int64_t i = Idx->EvalInt(c);
        TScriptRef<TScriptHeap> outer;
        TScriptValue temp;
        TScriptValue* a =
            IsStatic || Array->Assignable() ? Array->LocKeep(c, outer).Cell() : &(temp = Array->Eval(c));
        if (!a)
            RangeError();
        if (Value())
            ScriptConv::Unshare(*a);
        TScriptArrayData* d = DataOf(*a);
        keep = TScriptRef<TScriptHeap>(d);
        return {Element(d, i), Store, IsStatic || (IsOpen && ScriptConv::IsValueAggregate(*a)), Type};
    }
    bool Assignable() const override { return Array->Assignable() || !IsStatic; }
    TScriptLock Locked() const override { return IsStatic ? Array->Locked() : TScriptLock::None; }
    bool Repeatable() const override { return Array->Repeatable() && Idx->Pure(); }

    // ---- code: the array and the index in registers, the element read or written in place ----
    bool LowFits() const { return Low >= INT32_MIN && Low <= INT32_MAX; }
    // The array an instruction reads or writes, once the index is in a register: a register that
    // holds it, or (row) one that holds its cell's address (a row of an array of arrays, the array
    // a var parameter refers to, one of an enclosing routine). A value array to write is reached
    // where it lives, so that its variable makes it its own (kStaticFlag); false where it cannot be.
    bool ArrayOperand(TCodeGen& g, bool write, TReg& a, bool& row) {
        row = RowAddr(g, a);
        if (row)
            return true;
        if (const TReg home = Array->Home(g); home.Valid()) {
            a = home;
            return true;
        }
        a = Array->ArrayCellAddr(g);
        row = a.Valid();
        if (row || (write && Value()))
            return row;
        a = g.Value(*Array);
        return true;
    }
    uint16_t Flags(bool write, bool row) const {
        return static_cast<uint16_t>((write && Value() ? ScriptVm::kStaticFlag : 0) |
                                     (row ? ScriptVm::kRowFlag : 0));
    }
    TOp LoadOp(TCat cat) const {
        switch (cat) {
        case TCat::Int:
        case TCat::Bool:
            return Store == TScriptStore::I32                                  ? TOp::LdElemI32
                   : Store == TScriptStore::U8 || Store == TScriptStore::Bool  ? TOp::LdElemU8
                   : Store == TScriptStore::U16 || Store == TScriptStore::Char ? TOp::LdElemU16
                                                                               : TOp::LdElemI;
        case TCat::Float:
            return Store == TScriptStore::F64 ? TOp::LdElemF64 : TOp::LdElemF;
        case TCat::Dbl:
            return TOp::LdElemD;
        case TCat::Str:
            return TOp::LdElemS;
        default:
            return TOp::LdElemV;
        }
    }
    TOp StoreOp(TCat cat) const {
        switch (cat) {
        case TCat::Int:
        case TCat::Bool:
            return Store == TScriptStore::I32                                 ? TOp::StElemI32
                   : Store == TScriptStore::U8 || Store == TScriptStore::Bool ? TOp::StElemU8
                                                                              : TOp::StElemI;
        case TCat::Float:
            return Store == TScriptStore::F64 ? TOp::StElemF64 : TOp::StElemF;
        case TCat::Dbl:
            return TOp::StElemD;
        case TCat::Str:
            return TOp::StElemS;
        default:
            return TOp::StElemV;
        }
    }
    // A row of an array of dynamic arrays is reached through the address of its cell, which
    // counts nothing; nothing is evaluated between finding the row and using it.
    bool RowAddr(TCodeGen& g, TReg& a) {
        auto* outer = dynamic_cast<IndexNode*>(Array.get());
        if (IsStatic || !outer || outer->Store != TScriptStore::Value || !outer->LowFits())
            return false;
        a = g.Temp(TCat::Int);
        outer->EmitElemAddr(g, a, false);
        return true;
    }
    bool EmitDouble(TCodeGen& g, TReg dst) override { return EmitInto(g, dst); }
    bool EmitStoreDouble(TCodeGen& g, TReg src) override { return EmitStore(g, src, false); }
    // A Currency element, stored as its scaled integer.
    bool IsCurrencyElement(TReg r) const {
        return r.Cat == TCat::Value && Store == TScriptStore::Cur && IsCurrency(Type) && LowFits();
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (IsRecord(dst))
            return EmitRecord(g, TOp::LdElemR, dst);
        if (IsCurrencyElement(dst)) {
            EmitElem(g, TOp::LdElemC, dst, false).E = CurrencyCell(g, dst);
            return true;
        }
        if (!ScriptVm::Fits(dst.Cat, Store) || !TCodeGen::Holds(dst.Cat, Type) || !LowFits())
            return false;
        const size_t mark = g.Mark();
        const TReg i = g.Held(*Idx, Array.get());
        TReg a;
        bool row = false;
        ArrayOperand(g, false, a, row);
        g.Release(mark);
        // a Double of an array of dynamic arrays from 0: the row and the element in one
        if (TIns* addr = row && dst.Cat == TCat::Dbl ? g.Fusable(TOp::ElemAddr, a.Off) : nullptr;
            addr && addr->D == 0 && addr->X == 0) {
            addr->Op = TOp::LdElem2D;
            addr->A = dst.Off;
            addr->E = addr->C;
            addr->C = i.Off;
            addr->D = static_cast<int32_t>(Low);
            return true;
        }
        auto& ins = g.Emit(LoadOp(dst.Cat), dst.Off, a.Off);
        ins.C = i.Off;
        ins.D = static_cast<int32_t>(Low);
        ins.X = static_cast<uint16_t>(static_cast<uint16_t>(Store) | Flags(false, row));
        return true;
    }
    bool EmitStore(TCodeGen& g, TReg src, bool copy) override {
        if (IsRecord(src)) // always a copy: the element holds the record's bytes
            return EmitRecord(g, TOp::StElemR, src);
        if (IsCurrencyElement(src)) {
            if (!Writable(g))
                return false;
            EmitElem(g, TOp::StElemC, src, true);
            return true;
        }
        if (!ScriptVm::Fits(src.Cat, Store) || !TCodeGen::Holds(src.Cat, Type) || !LowFits())
            return false;
        if (!Writable(g))
            return false;
        const size_t mark = g.Mark();
        TReg a;
        // an Integer or a Boolean constant is held by the store itself
        TOp op = StoreOp(src.Cat);
        int64_t k = 0;
        const bool constant = (op == TOp::StElemU8 || op == TOp::StElemI32) && g.TakeIntConstant(src, k);
        if (constant)
            op = op == TOp::StElemU8 ? TOp::StElemU8K : TOp::StElemI32K;
        const TReg i = g.Held(*Idx, Array.get());
        bool row = false;
        ArrayOperand(g, true, a, row);
        g.Release(mark);
        auto& ins = g.Emit(op, src.Off, a.Off);
        ins.E = static_cast<int32_t>(k);
        ins.C = i.Off;
        ins.D = static_cast<int32_t>(Low);
        ins.X = static_cast<uint16_t>(static_cast<uint16_t>(Store) | Flags(true, row) |
                                      (copy ? ScriptVm::kCopyFlag : 0));
        return true;
    }
    // A value array is written where it lives: in a register of the frame, or through its cell's
    // address (found by code of no effect: whether it can be is known before any is emitted).
    bool Writable(const TCodeGen& g) const {
        return !Value() || Array->Home(g).Valid() || Array->RefHome(g).Valid() || Outer();
    }
    bool Outer() const { return IsOuterArray(*Array); }
    // A record element: its address in the array.
    bool EmitAddr(TCodeGen& g, TReg ptr, bool write) override {
        if (Store != TScriptStore::Rec || !LowFits())
            return false;
        if (write && !Writable(g))
            return false;
        EmitElemAddr(g, ptr, write);
        return true;
    }
    // An element of a dynamic array: the reference keeps the array, as LocKeep does.
    bool HasRef() const override { return !Value() && LowFits(); }
    bool EmitRef(TCodeGen& g, TReg dst) override {
        if (!HasRef())
            return false;
        const size_t mark = g.Mark();
        const TReg i = g.Held(*Idx, Array.get());
        TReg a;
        bool row = false;
        ArrayOperand(g, false, a, row);
        g.Release(mark);
        auto& ins = g.Emit(TOp::ElemRef, dst.Off, a.Off);
        ins.C = i.Off;
        ins.D = static_cast<int32_t>(Low);
        ins.X = static_cast<uint16_t>(static_cast<uint16_t>(Store) | Flags(false, row));
        return true;
    }
    bool HasBareRef(const TCodeGen& g) const override { return LowFits() && Writable(g); }
    bool EmitBareRef(TCodeGen& g, TReg dst) override {
        if (!HasBareRef(g))
            return false;
        TIns& ins = EmitElem(g, TOp::ElemRef, dst, true);
        ins.X |= static_cast<uint16_t>(static_cast<uint16_t>(Store) | ScriptVm::kBareFlag);
        return true;
    }
    void EmitElemAddr(TCodeGen& g, TReg ptr, bool write) { EmitElem(g, TOp::ElemAddr, ptr, write); }
    // The instruction op on the element (A: r; B: its array, to write when write; C: the index).
    TIns& EmitElem(TCodeGen& g, TOp op, TReg r, bool write) {
        const size_t mark = g.Mark();
        const TReg i = g.Held(*Idx, Array.get());
        TReg a;
        bool row = false;
        ArrayOperand(g, write, a, row);
        g.Release(mark);
        auto& ins = g.Emit(op, r.Off, a.Off);
        ins.C = i.Off;
        ins.D = static_cast<int32_t>(Low);
        ins.X = Flags(write, row);
        return ins;
    }
    // A whole record element read into or written from the register r, as a copy.
    bool IsRecord(TReg r) const {
        return r.Cat == TCat::Value && Store == TScriptStore::Rec && Type && Type->Kind == K::Record &&
               LowFits();
    }
    bool EmitRecord(TCodeGen& g, TOp op, TReg r) {
        const bool write = op == TOp::StElemR;
        if (write && !Writable(g))
            return false;
        TIns& ins = EmitElem(g, op, r, write);
        ins.E = static_cast<int32_t>(Type->Size);
        ins.X |= Type->Plain ? ScriptVm::kPlainFlag : 0;
        return true;
    }
};

// v[i] of a variant: a character of a string, or an element of a variant array.
struct VariantIndexNode final : TScriptExpr {
    TScriptExprPtr Var, Idx;
    static TScriptValue& ElementOf(const TScriptValue& v, int64_t i) {
        const TScriptArrayData* a = v.ArrayData();
        if (!a || a->Store() != TScriptStore::Value)
            ScriptConv::InvalidCast();
        const int64_t k = i - a->Low;
        if (k < 0 || k >= static_cast<int64_t>(a->Count()))
            RangeError();
        return a->Cells()[k];
    }
    TScriptValue Eval(TScriptContext& c) override {
        const int64_t i = Idx->EvalInt(c);
        TScriptValue temp;
        const TScriptValue& v = Var->Peek(c, temp);
        if (v.Kind == VK::Str) {
            if (i < 1 || i > v.S.size())
                ScriptOps::StringRangeError();
            return TScriptValue::Str(QString(v.S[static_cast<qsizetype>(i - 1)]));
        }
        return ElementOf(v, i);
    }
    // An element written in place: its array made the variable's own first (a variant array is a
    // value); a lasting reference to it pins the array.
    TScriptLoc Loc(TScriptContext& c) override {
        TScriptValue* v = Var->Assignable() ? Var->Cell(c) : nullptr;
        if (!v)
            return {};
        const int64_t i = Idx->EvalInt(c);
        ScriptConv::Unshare(*v);
        return {&ElementOf(*v, i), TScriptStore::Value};
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptRef<TScriptHeap> outer;
        TScriptValue* v = Var->LocKeep(c, outer).Cell();
        if (!v)
            return {};
        const int64_t i = Idx->EvalInt(c);
        ScriptConv::Unshare(*v);
        TScriptValue& e = ElementOf(*v, i);
        keep = TScriptRef<TScriptHeap>(v->H);
        return {&e, TScriptStore::Value, true};
    }
    bool Assignable() const override { return Var->Assignable(); }
};

// An array built from its elements (an open array argument written as [a, b, c]).
struct ArrayBuildNode final : TScriptExpr {
    std::vector<TScriptExprPtr> Items;
    TScriptValue Eval(TScriptContext& c) override {
        auto* d = new TScriptArrayData(Type->Elem, Items.size());
        TScriptValue v = TScriptValue::Array(d);
        for (size_t i = 0; i < Items.size(); ++i)
            d->Loc(i).Put(Items[i]->Eval(c));
        return v;
    }
    bool IsTemporary() const override { return true; }
};

} // namespace

namespace {

// Whether the address of the record e names is found by EmitAddr without changing anything: an
// element (to write, of an array written where it lives), or a variable or var parameter of the frame.
bool RecordPlace(const TCodeGen& g, TScriptExpr& e, bool write) {
    if (auto* x = dynamic_cast<IndexNode*>(&e))
        return x->Store == TScriptStore::Rec && x->LowFits() && x->Repeatable() && (!write || x->Writable(g));
    return e.Home(g).Valid() || e.RefHome(g).Valid();
}

} // namespace

bool CopyRecordElement(TCodeGen& g, TScriptExpr& target, TScriptExpr& value) {
    const TScriptType* t = target.Type;
    if (!t || t != value.Type || t->Kind != K::Record || !t->Plain)
        return false;
    // between elements, or through a var parameter: the others have instructions of their own
    const bool elements = dynamic_cast<IndexNode*>(&target) && dynamic_cast<IndexNode*>(&value);
    if (!elements && !target.RefHome(g).Valid() && !value.RefHome(g).Valid())
        return false;
    if (!RecordPlace(g, target, true) || !RecordPlace(g, value, false))
        return false;
    const size_t mark = g.Mark();
    const TReg dst = g.Temp(TCat::Int), src = g.Temp(TCat::Int);
    // the destination first: made its variable's own, a value may move
    target.EmitAddr(g, dst, true);
    value.EmitAddr(g, src, false);
    g.Emit(TOp::CopyR, dst.Off, src.Off).E = static_cast<int32_t>(t->Size);
    g.Release(mark);
    return true;
}

TScriptExprPtr ArrayBuild(std::vector<TScriptExprPtr> items, TScriptType* type) {
    auto n = Make<ArrayBuildNode>(type);
    n->Items = std::move(items);
    return n;
}

TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type) {
    auto n = Make<IndexNode>(type);
    n->IsStatic = array->Type && array->Type->Kind == K::StaticArray;
    n->IsOpen = array->Type && array->Type->Kind == K::OpenArray;
    n->Low = n->IsStatic ? array->Type->Low : 0;
    n->Store = array->Type && array->Type->Kind != K::Variant ? ScriptStore::Of(array->Type->Elem)
                                                              : TScriptStore::Value;
    n->InPlace = n->IsStatic || array->Assignable();
    n->Array = std::move(array);
    n->Idx = std::move(index);
    return n;
}

TScriptExprPtr VariantIndex(TScriptExprPtr var, TScriptExprPtr index, TScriptType* variantType) {
    auto n = Make<VariantIndexNode>(variantType);
    n->Var = std::move(var);
    n->Idx = std::move(index);
    return n;
}

} // namespace ScriptNodes
