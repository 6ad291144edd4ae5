#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_record.h"

#include <optional>

// A field of a record, where the record's type puts it: a value of a simple type stored unboxed, a
// record inline, or a value cell.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct FieldNode final : TScriptExpr {
    TScriptExprPtr Record;
    uint32_t Offset = 0;
    TScriptStore Store = TScriptStore::Value;

    TScriptLoc At(char* bytes) const { return {bytes + Offset, Store, false, Type}; }
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue& temp) override {
        return At(ScriptRecord::BytesAt(Record->ReadLoc(c, temp)));
    }
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) override {
        const TScriptLoc f = ReadLoc(c, temp);
        if (Store == TScriptStore::Value)
            return *f.Cell();
        TScriptValue v = f.Load(); // temp may hold the record the field is in
        temp = std::move(v);
        return temp;
    }
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue temp;
        return ReadLoc(c, temp).Load();
    }
    int64_t EvalInt(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? IntOf(*f.Cell()) : ScriptStore::LoadInt(f.Addr, Store);
    }
    long double EvalFloat(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? FloatOf(*f.Cell()) : ScriptStore::LoadFloat(f.Addr, Store);
    }
    bool EvalBool(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? BoolOf(*f.Cell()) : ScriptStore::LoadInt(f.Addr, Store) != 0;
    }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue temp;
        const TScriptLoc f = ReadLoc(c, temp);
        return Store == TScriptStore::Value ? StrOf(*f.Cell()) : f.Load().ToStr();
    }
    // A field is written in a record of its own: a shared one is copied first.
    TScriptLoc Loc(TScriptContext& c) override {
        const TScriptLoc r = Record->Loc(c);
        if (TScriptValue* cell = r.Cell())
            ScriptConv::Unshare(*cell);
        return At(ScriptRecord::BytesAt(r));
    }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptRef<TScriptHeap> outer;
        const TScriptLoc r = Record->LocKeep(c, outer);
        TScriptLoc f;
        if (TScriptValue* cell = r.Cell()) {
            // a record value: its fields pin it
            ScriptConv::Unshare(*cell);
            f = At(ScriptRecord::BytesAt(r));
            keep = TScriptRef<TScriptHeap>(cell->H);
            f.Pin = true;
        } else {
            // inline in an array or a record: kept and pinned as what holds it
            f = At(ScriptRecord::BytesAt(r));
            keep = outer;
            f.Pin = r.Pin;
        }
        return f;
    }
    bool Assignable() const override { return Record->Assignable(); }
    TScriptLock Locked() const override { return Record->Locked(); }
    bool StoresDouble() const override { return Store == TScriptStore::F64; }
    bool Pure() const override { return Record->Pure(); }
    bool Repeatable() const override { return Record->Repeatable(); }

    // ---- code: the record's address into a register, then the field at its offset ----
    // The record's address for reading: where it lives, or a register holding its value.
    bool RecordAddr(TCodeGen& g, TReg ptr) {
        if (Record->EmitAddr(g, ptr, false))
            return true;
        const TReg v = g.Value(*Record);
        g.Emit(TOp::RecAddr, ptr.Off, v.Off);
        return true;
    }
    // The record's address for writing, in a temporary register the next instruction takes; none where
    // the record has no address to write through.
    std::optional<TReg> WriteAddr(TCodeGen& g) {
        const size_t mark = g.Mark();
        const TReg ptr = g.Temp(TCat::Int);
        const bool ok = Record->EmitAddr(g, ptr, true);
        g.Release(mark);
        return ok ? std::optional<TReg>(ptr) : std::nullopt;
    }
    bool EmitDouble(TCodeGen& g, TReg dst) override { return EmitInto(g, dst); }
    bool EmitStoreDouble(TCodeGen& g, TReg src) override { return EmitStore(g, src, false); }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (!ScriptVm::Fits(dst.Cat, Store) || !TCodeGen::Holds(dst.Cat, Type))
            return false;
        const size_t mark = g.Mark();
        const TReg ptr = g.Temp(TCat::Int);
        RecordAddr(g, ptr);
        g.Release(mark);
        if (Fuse(g, ptr, dst, true))
            return true;
        auto& i = g.Emit(LoadOp(dst.Cat), dst.Off, ptr.Off);
        i.C = static_cast<int32_t>(Offset);
        i.X = static_cast<uint16_t>(Store);
        return true;
    }
    // A field of an Integer or a Double of a record element or of a record in a register: the
    // record's address and the field's load or store become one instruction, value the register it
    // reads or writes.
    bool Fuse(TCodeGen& g, TReg ptr, TReg value, bool load) const {
        const bool isInt = (value.Cat == TCat::Int || value.Cat == TCat::Bool) && Store == TScriptStore::I32;
        const bool isFloat =
            (value.Cat == TCat::Float || value.Cat == TCat::Dbl) && Store == TScriptStore::F64;
        if (!isInt && !isFloat)
            return false;
        // [load][of a record in a register][Integer, Double in a float register, in a double one]
        static constexpr TOp kOps[2][2][3] = {{{TOp::StElemFldI32, TOp::StElemFldF64, TOp::StElemFldD},
                                               {TOp::StRecFldI32, TOp::StRecFldF64, TOp::StRecFldD}},
                                              {{TOp::LdElemFldI32, TOp::LdElemFldF64, TOp::LdElemFldD},
                                               {TOp::LdRecFldI32, TOp::LdRecFldF64, TOp::LdRecFldD}}};
        TIns* addr = g.Fusable(TOp::ElemAddr, ptr.Off);
        const bool rec = !addr;
        if (rec)
            addr = g.Fusable(TOp::RecAddr, ptr.Off);
        if (!addr)
            return false;
        addr->Op = kOps[load][rec][isInt ? 0 : value.Cat == TCat::Float ? 1 : 2];
        addr->A = value.Off;
        (rec ? addr->C : addr->E) = static_cast<int32_t>(Offset);
        return true;
    }
    TOp LoadOp(TCat cat) const {
        switch (cat) {
        case TCat::Int:
        case TCat::Bool:
            return Store == TScriptStore::I32 ? TOp::LdFldI32 : TOp::LdFldI;
        case TCat::Float:
            return Store == TScriptStore::F64 ? TOp::LdFldF64 : TOp::LdFldF;
        case TCat::Dbl:
            return TOp::LdFldD;
        case TCat::Str:
            return TOp::LdFldS;
        default:
            return TOp::LdFldV;
        }
    }
    bool EmitStore(TCodeGen& g, TReg src, bool copy) override {
        if (!ScriptVm::Fits(src.Cat, Store) || !TCodeGen::Holds(src.Cat, Type))
            return false;
        const std::optional<TReg> addr = WriteAddr(g);
        if (!addr)
            return false;
        const TReg ptr = *addr;
        if (Fuse(g, ptr, src, false))
            return true;
        TOp op;
        switch (src.Cat) {
        case TCat::Int:
        case TCat::Bool:
            op = Store == TScriptStore::I32 ? TOp::StFldI32 : TOp::StFldI;
            break;
        case TCat::Float:
            op = Store == TScriptStore::F64 ? TOp::StFldF64 : TOp::StFldF;
            break;
        case TCat::Dbl:
            op = TOp::StFldD;
            break;
        case TCat::Str:
            op = TOp::StFldS;
            break;
        default:
            op = TOp::StFldV;
            break;
        }
        auto& i = g.Emit(op, src.Off, ptr.Off);
        i.C = static_cast<int32_t>(Offset);
        i.X = static_cast<uint16_t>(static_cast<uint16_t>(Store) | (copy ? ScriptVm::kCopyFlag : 0));
        return true;
    }
    // The field's address in its record made its own: a variable's, a var parameter's, an element's
    // or an inline field's of such a record.
    bool HasBareRef(const TCodeGen& g) const override {
        const TScriptExpr& r = *Record;
        if (const auto* f = dynamic_cast<const FieldNode*>(&r))
            return f->Store == TScriptStore::Rec && f->HasBareRef(g);
        return r.Home(g).Valid() || r.RefHome(g).Valid() || r.HasBareRef(g);
    }
    bool EmitBareRef(TCodeGen& g, TReg dst) override {
        if (!HasBareRef(g))
            return false;
        const std::optional<TReg> addr = WriteAddr(g);
        if (!addr)
            return false;
        const TReg ptr = *addr;
        auto& i = g.Emit(TOp::RefAt, dst.Off, ptr.Off);
        i.E = static_cast<int32_t>(Offset);
        i.X = static_cast<uint16_t>(Store);
        i.P = Store == TScriptStore::Rec ? Type : nullptr;
        return true;
    }
    // A record field inline: its address is the outer record's plus its offset.
    bool EmitAddr(TCodeGen& g, TReg ptr, bool write) override {
        if (Store != TScriptStore::Rec || !(write ? Record->EmitAddr(g, ptr, true) : RecordAddr(g, ptr)))
            return false;
        g.Emit(TOp::AddI64K, ptr.Off, ptr.Off).K = Offset;
        return true;
    }
};

} // namespace

TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type) {
    const TScriptRecordField& f = record->Type->Fields[static_cast<size_t>(index)];
    auto n = Make<FieldNode>(type);
    n->Offset = f.Offset;
    n->Store = f.Store;
    // a field of a record field: one step from the outer record
    if (auto* inner = dynamic_cast<FieldNode*>(record.get()); inner && inner->Store == TScriptStore::Rec) {
        n->Offset += inner->Offset;
        record = std::move(inner->Record);
    }
    n->Record = std::move(record);
    return n;
}

} // namespace ScriptNodes
