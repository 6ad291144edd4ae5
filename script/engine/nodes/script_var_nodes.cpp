/*
 * Builds the nodes for constants and variables. ConstNode holds its value. CellNode and RefNode
 * are templates over the derived struct: each struct supplies Storage, the cell used when
 * evaluating, and FrameSlot plus OutsideFrame or OuterRef, which tell the code generator where the
 * variable lives. Global, local and outer variables differ only in whether their slot is in
 * c.Globals, c.Frame or c.Display[Level]. A variable is emitted through a register home in the
 * running frame, a global slot, or a cell of an enclosing level below kMaxLevels; otherwise
 * EmitInto and EmitStore return false. The factories pick the by-reference form from byRef, and
 * the tests at the end tell the node kinds apart by dynamic_cast.
 */
#include "script/engine/nodes/script_node_support.h"

// Constants and variables: of the running routine, global, of an enclosing routine, and reached
// through a reference (var parameters, the record of a with).
namespace ScriptNodes {

namespace {

using namespace Detail;

struct ConstNode final : TScriptExpr {
    TScriptValue V;
    TScriptValue Eval(TScriptContext&) override { return V; }
    // The typed reads convert V only when its kind differs from the one asked for.
    int64_t EvalInt(TScriptContext&) override { return IntOf(V); }
    long double EvalFloat(TScriptContext&) override { return FloatOf(V); }
    bool EvalBool(TScriptContext&) override { return BoolOf(V); }
    QString EvalStr(TScriptContext&) override { return StrOf(V); }
    // Peek returns the constant itself and leaves the temporary unused.
    const TScriptValue& Peek(TScriptContext&, TScriptValue&) override { return V; }
    bool IsConst() const override { return true; }
    bool Pure() const override { return true; }
    bool FloatConstant(long double& v) const override {
        // Untyped, non-numeric and Currency constants give no float constant.
        if (!Type || !Type->IsNumeric() || Type->Kind == K::Currency)
            return false;
        v = FloatOf(V);
        return true;
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        switch (dst.Cat) {
        case TCat::Int:
        case TCat::Bool:
            // Int and Bool constants ride directly in K.
            g.Emit(TOp::SetI, dst.Off).K = IntOf(V);
            return true;
        case TCat::Float:
            // Floats and strings are loaded from a constant the code generator keeps, through the
            // pointer P; const_cast is needed only because P is not a pointer to const.
            g.Emit(TOp::LdF, dst.Off).P =
                const_cast<TScriptValue*>(g.Constant(TScriptValue::Float(FloatOf(V))));
            return true;
        case TCat::Str:
            g.Emit(TOp::LdS, dst.Off).P = const_cast<TScriptValue*>(g.Constant(TScriptValue::Str(StrOf(V))));
            return true;
        default:
            if (V.Kind == VK::Currency && g.HoldsCurrency(dst)) { // the kind is there already
                g.Emit(TOp::SetI, dst.Off).K = V.I;
                return true;
            }
            // Every other value, including a Currency going into a register that does not hold
            // currency, is loaded whole from a kept constant.
            g.Emit(TOp::LdV, dst.Off).P = const_cast<TScriptValue*>(g.Constant(V));
            return true;
        }
    }
};

// GetUI, SetUI or UpAddr on the cell slot of the frame of the display's level.
void OuterCell(TCodeGen& g, TOp op, TReg r, int level, int slot) {
    ScriptVm::TIns& i = g.Emit(op, r.Off);
    i.X = static_cast<uint16_t>(level);
    // C is a byte offset into the frame; for example slot 3 gives 3 * sizeof(TScriptValue).
    i.C = slot * static_cast<int32_t>(sizeof(TScriptValue));
}

// Reads and writes of a value cell that holds the value itself; D gives the cell. A variable of the
// running frame is a register of the code; a global seen from a routine is read and written by
// its slot.
template <typename D> struct CellNode : TScriptExpr {
    // Each derived struct supplies Storage, the cell that every read and write goes through.
    TScriptValue& At(TScriptContext& c) { return static_cast<D*>(this)->Storage(c); }
    TScriptValue Eval(TScriptContext& c) override { return At(c); }
    int64_t EvalInt(TScriptContext& c) override { return IntOf(At(c)); }
    long double EvalFloat(TScriptContext& c) override { return FloatOf(At(c)); }
    bool EvalBool(TScriptContext& c) override { return BoolOf(At(c)); }
    QString EvalStr(TScriptContext& c) override { return StrOf(At(c)); }
    // Peek returns the cell itself, so nothing is copied and the temporary stays unused.
    const TScriptValue& Peek(TScriptContext& c, TScriptValue&) override { return At(c); }
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue&) override { return {&At(c), TScriptStore::Value}; }
    TScriptLoc Loc(TScriptContext& c) override { return {&At(c), TScriptStore::Value}; }
    bool Assignable() const override { return true; }
    bool Pure() const override { return true; }

    // the global slot of a global read from a routine, or -1
    int GlobalSlot(const TCodeGen& g) const { return static_cast<const D*>(this)->OutsideFrame(g); }
    TReg Home(const TCodeGen& g) const override {
        const int slot = static_cast<const D*>(this)->FrameSlot(g);
        // A frame slot becomes a register of the variable's own category; -1 gives an invalid
        // register.
        return slot >= 0 ? TCodeGen::Slot(slot, CatOf(Type)) : TReg{};
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        // A register home takes precedence; the global-slot instruction is used only when there is
        // none.
        if (const TReg home = Home(g); home.Valid()) {
            g.Move(dst, home);
            return true;
        }
        const int slot = GlobalSlot(g);
        // A global slot is read only into a register of the variable's own category.
        if (slot < 0 || dst.Cat != CatOf(Type))
            return false;
        // The table is indexed by dst.Cat, so its entries follow the order of TCat's values; the
        // first two both read an integer.
        static constexpr TOp kGet[] = {TOp::GetGI, TOp::GetGI, TOp::GetGF, TOp::GetGS, TOp::GetGV};
        g.Emit(kGet[static_cast<size_t>(dst.Cat)], dst.Off).K = slot;
        return true;
    }
    bool EmitStore(TCodeGen& g, TReg src, bool copy) override {
        if (src.Cat != CatOf(Type))
            return false;
        if (const TReg home = Home(g); home.Valid()) {
            // A Value register is stored with MovV, whose X carries the copy flag. When both
            // registers hold currency, a plain Move is used instead.
            if (src.Cat == TCat::Value && !(g.HoldsCurrency(home) && g.HoldsCurrency(src)))
                g.Emit(TOp::MovV, home.Off, src.Off).X = copy ? 1 : 0;
            else
                g.Move(home, src);
            return true;
        }
        const int slot = GlobalSlot(g);
        if (slot < 0)
            return false;
        static constexpr TOp kSet[] = {TOp::SetGI, TOp::SetGI, TOp::SetGF, TOp::SetGS, TOp::SetGV};
        TIns& i = g.Emit(kSet[static_cast<size_t>(src.Cat)], src.Off);
        i.K = slot;
        // X carries the copy flag here as well.
        i.X = copy ? 1 : 0;
        return true;
    }
    // A record variable: its bytes, made its own to be written.
    bool EmitAddr(TCodeGen& g, TReg ptr, bool write) override {
        // Only a record that has a register home in the frame has its bytes addressed here.
        if (Type->Kind != K::Record)
            return false;
        const TReg home = Home(g);
        if (!home.Valid())
            return false;
        g.Emit(TOp::RecAddr, ptr.Off, home.Off).X = write ? 1 : 0;
        return true;
    }
};

struct GlobalNode final : CellNode<GlobalNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Globals[Slot]; }
    // the main block runs in the globals
    int FrameSlot(const TCodeGen& g) const { return g.IsMain() ? Slot : -1; }
    // This is the complement of FrameSlot: in the main block a global is a register, and inside a
    // routine it is reached by its slot.
    int OutsideFrame(const TCodeGen& g) const { return g.IsMain() ? -1 : Slot; }
};

struct LocalNode final : CellNode<LocalNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Frame[Slot]; }
    int FrameSlot(const TCodeGen&) const { return Slot; }
    // A local always lives in the running frame, so it never needs a global slot.
    int OutsideFrame(const TCodeGen&) const { return -1; }
};

// A cell of an enclosing routine's frame (at its level in the display): an Integer or a Boolean read
// and written there, an array reached through the cell's address.
struct OuterNode final : CellNode<OuterNode> {
    int Level = 0;
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Display[Level][Slot]; }
    // Neither a frame register nor a global slot applies, so OuterNode replaces the emission
    // methods of CellNode.
    int FrameSlot(const TCodeGen&) const { return -1; }
    int OutsideFrame(const TCodeGen&) const { return -1; }
    // Only Int and Bool cells whose category matches the variable, at a level below kMaxLevels,
    // are read and written directly.
    bool IntCell(TCat cat) const {
        return (cat == TCat::Int || cat == TCat::Bool) && CatOf(Type) == cat &&
               Level < TScriptContext::kMaxLevels;
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        if (!IntCell(dst.Cat))
            return false;
        OuterCell(g, TOp::GetUI, dst, Level, Slot);
        return true;
    }
    bool EmitStore(TCodeGen& g, TReg src, bool) override {
        if (!IntCell(src.Cat))
            return false;
        OuterCell(g, TOp::SetUI, src, Level, Slot);
        return true;
    }
    // An array of an enclosing routine is reached through its cell's address, which UpAddr loads
    // into the register OuterCellRegister gives. Beyond kMaxLevels there is no address and the
    // register is invalid.
    TReg ArrayCellAddr(TCodeGen& g) override {
        if (!Type->IsArray() || Level >= TScriptContext::kMaxLevels)
            return {};
        const TReg r = g.OuterCellRegister(Level, Slot);
        OuterCell(g, TOp::UpAddr, r, Level, Slot);
        return r;
    }
};

// Reads and writes through a by-reference cell (a var parameter, the record of a with): the
// storage it refers to may be a cell, a value stored unboxed or an inline record.
template <typename D> struct RefNode : TScriptExpr {
    TScriptValue& RefCell(TScriptContext& c) { return static_cast<D*>(this)->Storage(c); }
    TScriptLoc Target(TScriptContext& c) {
        TScriptValue& r = RefCell(c);
        if (r.Kind != VK::Ref) // a global with-slot before its statement ran, or a plain value
            return {&r, TScriptStore::Value};
        // A reference supplies its address, its store kind from Sub, and the type it points to.
        return {r.To.Addr, static_cast<TScriptStore>(r.Sub), false, r.To.Type};
    }
    TScriptLoc ReadLoc(TScriptContext& c, TScriptValue&) override { return Target(c); }
    TScriptValue Eval(TScriptContext& c) override { return Target(c).Load(); }
    int64_t EvalInt(TScriptContext& c) override { return Target(c).LoadInt(); }
    long double EvalFloat(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        // A boxed cell is read as a value; any other store kind is decoded straight from the
        // address.
        return t.Store == TScriptStore::Value ? FloatOf(*t.Cell()) : ScriptStore::LoadFloat(t.Addr, t.Store);
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        return t.Store == TScriptStore::Value ? BoolOf(*t.Cell())
                                              : ScriptStore::LoadInt(t.Addr, t.Store) != 0;
    }
    QString EvalStr(TScriptContext& c) override {
        const TScriptLoc t = Target(c);
        // Storage that is not a cell is loaded whole and then converted to a string.
        return t.Store == TScriptStore::Value ? StrOf(*t.Cell()) : t.Load().ToStr();
    }
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) override {
        const TScriptLoc t = Target(c);
        if (t.Store == TScriptStore::Value)
            return *t.Cell();
        // Storage that is not a cell is loaded into the caller's temp, so the returned reference
        // lasts only as long as that temp.
        temp = t.Load();
        return temp;
    }
    TScriptLoc Loc(TScriptContext& c) override { return Target(c); }
    TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) override {
        TScriptValue& r = RefCell(c);
        // keep receives the reference's keep handle when the cell holds a reference, and null
        // otherwise.
        keep = TScriptRef<TScriptHeap>(r.Kind == VK::Ref ? r.To.Keep : nullptr);
        TScriptLoc t = Target(c);
        t.Pin = r.Kind == VK::Ref && r.Aux != 0; // passed on, it still pins
        return t;
    }
    bool Assignable() const override { return true; }
    bool Pure() const override { return true; }

    // the register holding the reference
    TReg RefReg(const TCodeGen& g) const {
        const int slot = static_cast<const D*>(this)->FrameSlot(g);
        // The register that holds the reference is always of the Value category, whatever the
        // variable's type.
        return slot >= 0 ? TCodeGen::Slot(slot, TCat::Value) : TReg{};
    }
    TReg RefHome(const TCodeGen& g) const override { return RefReg(g); }
    // an array parameter's reference names the array's cell: its 64 bits are the cell's address
    TReg ArrayCellAddr(TCodeGen& g) override {
        if (!Type || !Type->IsArray())
            return {};
        // A reference in the frame already holds the address; otherwise OuterRef tries the
        // enclosing routine, and only OuterRefNode supplies one.
        if (const TReg ref = RefReg(g); ref.Valid())
            return ref;
        return static_cast<D*>(this)->OuterRef(g);
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        const TReg ref = RefReg(g);
        if (!ref.Valid())
            return false;
        static constexpr TOp kLoad[] = {TOp::LdRefI, TOp::LdRefI, TOp::LdRefF, TOp::LdRefS, TOp::LdRefV};
        // A Currency target read into a Value register goes through LdRefC, with X from
        // CurrencyCell.
        const bool currency = dst.Cat == TCat::Value && IsCurrency(Type);
        g.Emit(currency ? TOp::LdRefC : kLoad[static_cast<size_t>(dst.Cat)], dst.Off, ref.Off).X =
            currency ? CurrencyCell(g, dst) : 0;
        return true;
    }
    bool EmitStore(TCodeGen& g, TReg src, bool copy) override {
        const TReg ref = RefReg(g);
        if (!ref.Valid() || src.Cat != CatOf(Type))
            return false;
        static constexpr TOp kStore[] = {TOp::StRefI, TOp::StRefB, TOp::StRefF, TOp::StRefS, TOp::StRefV};
        if (src.Cat == TCat::Value && IsCurrency(Type)) {
            g.Emit(TOp::StRefC, src.Off, ref.Off).X = CurrencyCell(g, src);
            return true;
        }
        ScriptVm::TIns& i = g.Emit(kStore[static_cast<size_t>(src.Cat)], src.Off, ref.Off);
        // For a Float, X tells whether the target is a DateTime; for every other category it is
        // the copy flag.
        i.X = src.Cat == TCat::Float ? (Type->Kind == K::DateTime ? 1 : 0) : (copy ? 1 : 0);
        return true;
    }
    bool EmitAddr(TCodeGen& g, TReg ptr, bool write) override {
        const TReg ref = RefReg(g);
        // Only a record reference held in a frame register has its bytes addressed here.
        if (!ref.Valid() || Type->Kind != K::Record)
            return false;
        g.Emit(TOp::RecAddr, ptr.Off, ref.Off).X = write ? 1 : 0;
        return true;
    }
};

struct GlobalRefNode final : RefNode<GlobalRefNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Globals[Slot]; }
    // The main-block rule matches GlobalNode. There is no slot path for references, so inside a
    // routine a global reference is not emitted.
    int FrameSlot(const TCodeGen& g) const { return g.IsMain() ? Slot : -1; }
    TReg OuterRef(TCodeGen&) const { return {}; }
};

struct LocalRefNode final : RefNode<LocalRefNode> {
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Frame[Slot]; }
    int FrameSlot(const TCodeGen&) const { return Slot; }
    TReg OuterRef(TCodeGen&) const { return {}; }
};

// A var parameter of an enclosing routine: its reference read from that routine's frame.
struct OuterRefNode final : RefNode<OuterRefNode> {
    int Level = 0;
    int Slot = 0;
    TScriptValue& Storage(TScriptContext& c) { return c.Display[Level][Slot]; }
    int FrameSlot(const TCodeGen&) const { return -1; }
    // The reference is read from the enclosing frame with GetUI into the register
    // OuterCellRegister gives; beyond kMaxLevels there is none.
    TReg OuterRef(TCodeGen& g) const {
        if (Level >= TScriptContext::kMaxLevels)
            return {};
        const TReg r = g.OuterCellRegister(Level, Slot);
        OuterCell(g, TOp::GetUI, r, Level, Slot);
        return r;
    }
};

} // namespace

TScriptExprPtr Const(TScriptValue v, TScriptType* type) {
    auto n = Make<ConstNode>(type);
    n->V = std::move(v);
    return n;
}

// byRef chooses the node that reads through a reference held in the slot instead of the node for
// the slot itself.
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<GlobalRefNode>(type);
        n->Slot = slot;
        return n;
    }
    auto n = Make<GlobalNode>(type);
    n->Slot = slot;
    return n;
}

TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<LocalRefNode>(type);
        n->Slot = slot;
        return n;
    }
    auto n = Make<LocalNode>(type);
    n->Slot = slot;
    return n;
}

TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef) {
    if (byRef) {
        auto n = Make<OuterRefNode>(type);
        n->Level = level;
        n->Slot = slot;
        return n;
    }
    auto n = Make<OuterNode>(type);
    n->Level = level;
    n->Slot = slot;
    return n;
}

// Only direct global and local cells count; by-reference and outer variables give false, and slot
// and global are written only when the result is true.
bool PlainVariable(const TScriptExpr& e, int& slot, bool& global) {
    if (const auto* g = dynamic_cast<const GlobalNode*>(&e)) {
        slot = g->Slot;
        global = true;
        return true;
    }
    if (const auto* l = dynamic_cast<const LocalNode*>(&e)) {
        slot = l->Slot;
        global = false;
        return true;
    }
    return false;
}

bool IsOuterArray(const TScriptExpr& e) {
    const auto* o = dynamic_cast<const OuterNode*>(&e);
    const auto* r = dynamic_cast<const OuterRefNode*>(&e);
    // A node that is neither outer kind gets kMaxLevels, so it never passes the test below.
    const int level = o ? o->Level : r ? r->Level : TScriptContext::kMaxLevels;
    return e.Type && e.Type->IsArray() && level < TScriptContext::kMaxLevels;
}

// Only global and local references count; an outer reference gives false.
bool RefVariable(const TScriptExpr& e, int& slot, bool& global) {
    if (const auto* g = dynamic_cast<const GlobalRefNode*>(&e)) {
        slot = g->Slot;
        global = true;
        return true;
    }
    if (const auto* l = dynamic_cast<const LocalRefNode*>(&e)) {
        slot = l->Slot;
        global = false;
        return true;
    }
    return false;
}

} // namespace ScriptNodes
