/*
 * Compiles a routine's body, or the main program's when no routine is given, into a TCode list of
 * instructions. Statement and expression nodes emit themselves through the Emit*, Into, Store and
 * Branch helpers here; a node that does not falls back to an Exec or Eval instruction that runs
 * the node itself. Temporary registers are frame slots past the routine's frame, or past the
 * globals, taken from pools per category (Currency has its own pool) and freed in stack order by
 * Mark and Release. Jumps name labels whose offsets Generate patches in once all code is out.
 * Exits from try blocks are unwound by Leave, which defers the part after a finally to stubs that
 * EmitWaysOut places.
 */
#include "script/engine/vm/script_codegen.h"

#include "script/engine/compiler/script_compiler.h"

#include <algorithm>

namespace ScriptVm {

namespace {

using K = TScriptTypeKind;

// A type of the bare kind, every other field at its default.
TScriptType TypeOfKind(K kind) {
    TScriptType t;
    t.Kind = kind;
    return t;
}

// The type a temporary register of the category is initialised as (a double's bits are a plain
// payload, as an integer's).
TScriptType* TempType(TCat cat) {
    // Indexed by the category's number, in the order Int, Bool, Float, Str, Value, Dbl that kEval,
    // kMove and Store's switch also follow. Dbl's slot is typed Int64, so its bits are held as an
    // integer's. The array is static, so the pointers put into SlotTypes stay valid.
    static TScriptType types[] = {TypeOfKind(K::Int64),  TypeOfKind(K::Boolean), TypeOfKind(K::Extended),
                                  TypeOfKind(K::String), TypeOfKind(K::Variant), TypeOfKind(K::Int64)};
    return &types[static_cast<size_t>(cat)];
}

// Static, so slot types may keep pointing at it.
const TScriptType* CurrencyType() {
    static const TScriptType type = TypeOfKind(K::Currency);
    return &type;
}

} // namespace

TCodeGen::TCodeGen(TScriptProgram& program, TScriptRoutine* routine)
    : FProgram(program), FRoutine(routine), FCode(std::make_unique<TCode>()) {
    // Temps come after every declared slot. TempFrom is a byte offset: a frame of 4 slots gives 4
    // * 32 = 128.
    const size_t first = routine ? static_cast<size_t>(routine->FrameSize) : program.Globals.size();
    FCode->TempFrom = static_cast<int32_t>(first * sizeof(TScriptValue));
}

// Labels may be bound after the jumps to them, so targets are patched only once the body, the exit
// label and the final Ret are out. A patched target is relative to the jump: a label at 20 and a
// jump at 12 give 8.
std::unique_ptr<TCode> TCodeGen::Generate(TScriptStmt* body) {
    FExit = NewLabel();
    Stmt(body);
    Bind(FExit);
    Emit(TOp::Ret);
    for (const auto& [pc, label] : FFixups) {
        TIns& i = FCode->Ins[pc];
        (TargetInB(i.Op) ? i.B : i.C) = FLabelPc[static_cast<size_t>(label)] - static_cast<int32_t>(pc);
    }
    // Case tables hold label ids until here; each becomes an offset relative to the case
    // instruction's pc.
    for (const auto& [table, pc] : FCaseTables) {
        auto target = [&, at = static_cast<int32_t>(pc)](int32_t& t) {
            t = FLabelPc[static_cast<size_t>(t)] - at;
        };
        for (auto& r : table->Ranges)
            target(r.Target);
        for (auto& t : table->Texts)
            target(t.second);
        target(table->Else);
        // ranges that do not overlap are searched sorted; overlapping ones tried in their order
        std::vector<TCaseTable::Range> sorted = table->Ranges;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Low < b.Low; });
        // After sorting by Low, two ranges overlap when one starts at or below the previous one's
        // High: [1..5] and [3..8] do, since 3 <= 5. Once InOrder is set it stays set, and the
        // ranges keep their written order.
        for (size_t k = 1; k < sorted.size(); ++k)
            table->InOrder = table->InOrder || sorted[k].Low <= sorted[k - 1].High;
        if (!table->InOrder)
            table->Ranges = std::move(sorted);
        table->MakeDense();
    }
    FCode->Link();
    return std::move(FCode);
}

// Boolean is tested before IsOrdinal, which also covers it. Currency lies in the IsFloat range and
// is excluded, so it falls to Value. A null type is Value.
TCat TCodeGen::CatOf(const TScriptType* t) {
    if (!t)
        return TCat::Value;
    if (t->Kind == K::Boolean)
        return TCat::Bool;
    if (t->IsOrdinal())
        return TCat::Int;
    if (t->IsFloat() && t->Kind != K::Currency) // Currency is held exactly, as a scaled integer
        return TCat::Float;
    if (t->Kind == K::String)
        return TCat::Str;
    return TCat::Value;
}

int TCodeGen::NewSlot(const TScriptType* t) {
    if (FRoutine) {
        // SlotTypes is first padded to the frame size with nulls, so the new slot's type lands at
        // its own index.
        FRoutine->SlotTypes.resize(static_cast<size_t>(FRoutine->FrameSize), nullptr);
        FRoutine->SlotTypes.push_back(const_cast<TScriptType*>(t));
        return FRoutine->FrameSize++;
    }
    // A global slot starts with its type's default value; GlobalTypes is not extended here.
    FProgram.Globals.push_back(ScriptConv::DefaultValue(t));
    return static_cast<int>(FProgram.Globals.size()) - 1;
}

// Only Value registers at a whole cell's offset can hold a Currency. The answer comes from the
// currency pool, else from the slot's declared type. A var parameter (Refers) holds a reference
// cell, not the Currency itself.
bool TCodeGen::HoldsCurrency(TReg r) const {
    if (r.Cat != TCat::Value || r.Off < 0 || r.Off % static_cast<int32_t>(sizeof(TScriptValue)) != 0)
        return false;
    if (std::find(FCurrencyTemps.begin(), FCurrencyTemps.end(), r.Off) != FCurrencyTemps.end())
        return true;
    const auto slot = static_cast<size_t>(r.Off) / sizeof(TScriptValue);
    if (!FRoutine)
        return slot < FProgram.GlobalTypes.size() && FProgram.GlobalTypes[slot] &&
               FProgram.GlobalTypes[slot]->Kind == K::Currency;
    if (slot < FRoutine->Params.size() && FRoutine->Params[slot].Refers())
        return false;
    return slot < FRoutine->SlotTypes.size() && FRoutine->SlotTypes[slot] &&
           FRoutine->SlotTypes[slot]->Kind == K::Currency;
}

bool TCodeGen::IsTemp(TReg r) const {
    // Registers are compared by offset alone.
    return std::any_of(FTemps.begin(), FTemps.end(), [r](const TReg t) { return t.Off == r.Off; });
}

TReg TCodeGen::Temp(TCat cat) {
    return TakeTemp(cat, static_cast<size_t>(cat), TempType(cat));
}

TReg TCodeGen::CurrencyTemp() {
    return TakeTemp(TCat::Value, kCurrencyPool, CurrencyType());
}

// A freed offset of the pool is reused if there is one; otherwise a new slot is made and listed in
// FFresh, which is what Retire checks. Every taken temp is pushed onto FTemps, the stack Release
// unwinds.
TReg TCodeGen::TakeTemp(TCat cat, size_t pool, const TScriptType* t) {
    auto& free = FFree[pool];
    TReg r;
    r.Cat = cat;
    if (free.empty()) {
        r.Off = Slot(NewSlot(t), cat).Off;
        FFresh.push_back(r.Off);
        if (pool == kCurrencyPool)
            FCurrencyTemps.push_back(r.Off);
    } else {
        r.Off = free.back();
        free.pop_back();
    }
    FTemps.push_back(r);
    return r;
}

// One Int register per (level, slot) pair, made on first ask and returned again afterwards; it is
// never put on FTemps, so Release does not free it.
TReg TCodeGen::OuterCellRegister(int level, int slot) {
    auto [it, added] = FOuterCells.try_emplace({level, slot});
    if (added)
        it->second = Slot(NewSlot(TempType(TCat::Int)), TCat::Int);
    return it->second;
}

// Temps above mark go back to their pools in reverse order. Currency temps share the Value
// category, so membership in FCurrencyTemps picks their pool. Once released, a temp is no longer
// fresh and Retire leaves it alone.
void TCodeGen::Release(size_t mark) {
    while (FTemps.size() > mark) {
        const int32_t off = FTemps.back().Off;
        std::erase(FFresh, off);
        const bool currency =
            std::find(FCurrencyTemps.begin(), FCurrencyTemps.end(), off) != FCurrencyTemps.end();
        FFree[currency ? kCurrencyPool : static_cast<size_t>(FTemps.back().Cat)].push_back(off);
        FTemps.pop_back();
    }
}

// Acts only on the newest temp, and only while it is still fresh, i.e. newly made and not a reused
// one. Its slot is retyped as Int64 (a global gets an Int64 default value), it loses any Currency
// mark, and it joins the Int pool.
void TCodeGen::Retire(TReg r) {
    const auto fresh = std::find(FFresh.begin(), FFresh.end(), r.Off);
    if (FTemps.empty() || FTemps.back().Off != r.Off || fresh == FFresh.end())
        return;
    FFresh.erase(fresh);
    FTemps.pop_back();
    std::erase(FCurrencyTemps, r.Off);
    TScriptType* t = TempType(TCat::Int);
    const auto slot = static_cast<size_t>(r.Off) / sizeof(TScriptValue);
    if (FRoutine)
        FRoutine->SlotTypes[slot] = t;
    else
        FProgram.Globals[slot] = ScriptConv::DefaultValue(t);
    FFree[static_cast<size_t>(TCat::Int)].push_back(r.Off);
}

// Where and Part run parallel to Ins, one entry per instruction, so removing an instruction must
// pop all three.
TIns& TCodeGen::Emit(TOp op, int32_t a, int32_t b) {
    TIns& i = FCode->Ins.emplace_back();
    i.Op = op;
    i.A = a;
    i.B = b;
    FCode->Where.push_back(FWhere);
    FCode->Part.push_back(FPart);
    return i;
}

TIns& TCodeGen::EmitNode(TOp op, int32_t a, void* node) {
    TIns& i = Emit(op, a);
    i.P = node;
    return i;
}

// When the last instruction loaded a float constant into r, that load is removed and the constant
// returned, letting the caller fuse it into its own instruction. Only constant expressions without
// a home register qualify.
const TScriptValue* TCodeGen::TakeFloatConstant(TScriptExpr& e, TReg r) {
    if (!e.IsConst() || e.Home(*this).Valid())
        return nullptr;
    const TIns* load = Fusable(TOp::LdF, r.Off);
    if (!load)
        return nullptr;
    const auto* k = static_cast<const TScriptValue*>(load->P);
    FCode->Ins.pop_back();
    FCode->Where.pop_back();
    FCode->Part.pop_back();
    return k;
}

// As above for an integer set, but only when the constant fits 32 bits and r is a live temp.
bool TCodeGen::TakeIntConstant(TReg r, int64_t& k) {
    const TIns* set = Fusable(TOp::SetI, r.Off);
    if (!set || set->K < INT32_MIN || set->K > INT32_MAX ||
        std::none_of(FTemps.begin(), FTemps.end(), [&](const TReg& t) { return t.Off == r.Off; }))
        return false;
    k = set->K;
    FCode->Ins.pop_back();
    FCode->Where.pop_back();
    FCode->Part.pop_back();
    return true;
}

// Labels start unbound, at -1.
TLabel TCodeGen::NewLabel() {
    FLabelPc.push_back(-1);
    return {static_cast<int32_t>(FLabelPc.size()) - 1};
}

void TCodeGen::Bind(TLabel l) {
    // Remembered so Fusable never merges across a jump target: code jumping there does not run the
    // instruction before it.
    FLastBound = static_cast<int32_t>(Pc());
    FLabelPc[static_cast<size_t>(l.Id)] = FLastBound;
}

TIns* TCodeGen::Fusable(TOp op, int32_t a) {
    if (FCode->Ins.empty() || FLastBound == static_cast<int32_t>(Pc()))
        return nullptr;
    TIns& last = FCode->Ins.back();
    return last.Op == op && last.A == a ? &last : nullptr;
}

TIns& TCodeGen::EmitJump(TOp op, TLabel target, int32_t a, int32_t b) {
    // Recorded before Emit, so the fixup holds the jump's own index.
    FFixups.emplace_back(Pc(), target.Id);
    return Emit(op, a, b);
}

void TCodeGen::AddCaseTable(std::unique_ptr<TCaseTable> table, size_t casePc) {
    FCaseTables.emplace_back(table.get(), casePc);
    FCode->Tables.push_back(std::move(table));
}

// Deep nesting becomes a compile error instead of exhausting the native stack.
void TCodeGen::CheckNesting(const TScriptPos& where) {
    if (ScriptStack::Exhausted(ScriptStack::Limit()))
        throw TScriptCompileError{QStringLiteral("Program nested too deeply"), where};
}

void TCodeGen::List(const std::vector<TScriptStmtPtr>& list) {
    for (const TScriptStmtPtr& s : list) {
        SetWhere(s.get());
        Stmt(s.get());
    }
}

// Each statement gets a fresh part number for its instructions; the enclosing one is restored
// afterwards.
void TCodeGen::Stmt(TScriptStmt* s) {
    const uint32_t outer = FPart;
    FPart = ++FParts;
    if (s && !s->Emit(*this))
        EmitNode(TOp::Exec, 0, s);
    FPart = outer;
}

void TCodeGen::Fallback(TScriptExpr& e, TReg dst) {
    static constexpr TOp kEval[] = {TOp::EvalI, TOp::EvalB, TOp::EvalF, TOp::EvalS, TOp::EvalV};
    // Into handles Dbl before reaching here, so the five entries cover the categories that come
    // this way.
    EmitNode(kEval[static_cast<size_t>(dst.Cat)], dst.Off, &e);
}

void TCodeGen::Into(TScriptExpr& e, TReg dst) {
    if (dst.Cat == TCat::Dbl) {
        IntoDouble(e, dst);
        return;
    }
    if (!e.EmitInto(*this, dst))
        Fallback(e, dst);
}

// An expression with its own register, such as a variable, is used in place; anything else is
// computed into a new temp.
TReg TCodeGen::Value(TScriptExpr& e) {
    const TReg home = e.Home(*this);
    if (home.Valid())
        return home;
    const bool currency = e.Type && e.Type->Kind == K::Currency;
    const TReg t = currency ? CurrencyTemp() : Temp(CatOf(e.Type));
    Into(e, t);
    return t;
}

void TCodeGen::IntoDouble(TScriptExpr& e, TReg dst) {
    if (e.EmitDouble(*this, dst))
        return;
    const size_t mark = Mark();
    const TCat cat = CatOf(e.Type);
    TReg v;
    if (cat == TCat::Int || cat == TCat::Float) {
        v = Value(e);
    } else { // Currency: by its float value
        v = Temp(TCat::Float);
        Into(e, v);
    }
    // The temps are freed before the conversion is emitted; their value is still read by that next
    // instruction.
    Release(mark);
    Emit(v.Cat == TCat::Float ? TOp::F2D : TOp::I2D, dst.Off, v.Off);
}

TReg TCodeGen::DoubleValue(TScriptExpr& e) {
    const TReg t = Temp(TCat::Dbl);
    IntoDouble(e, t);
    return t;
}

void TCodeGen::StoreDouble(TScriptExpr& target, TReg src) {
    if (target.EmitStoreDouble(*this, src))
        return;
    const size_t mark = Mark();
    const TReg t = Temp(TCat::Float);
    Emit(TOp::D2F, t.Off, src.Off);
    Store(target, t, false);
    Release(mark);
}

// If a later expression is given, is not Repeatable, and e was read straight from its home
// register, the value is copied into a temp so evaluating later cannot alter what was read.
TReg TCodeGen::Held(TScriptExpr& e, const TScriptExpr* later) {
    const TReg r = Value(e);
    if (!later || later->Repeatable() || !e.Home(*this).Valid())
        return r;
    const TReg t = e.Type && e.Type->Kind == K::Currency ? CurrencyTemp() : Temp(r.Cat);
    Move(t, r);
    return t;
}

void TCodeGen::Move(TReg dst, TReg src) {
    if (dst.Off == src.Off)
        return;
    static constexpr TOp kMove[] = {TOp::MovI, TOp::MovI, TOp::MovF, TOp::MovS, TOp::MovV, TOp::MovI};
    // a Currency into a register that holds one already: its value alone
    const bool currency = HoldsCurrency(dst) && HoldsCurrency(src);
    Emit(currency ? TOp::MovI : kMove[static_cast<size_t>(src.Cat)], dst.Off, src.Off);
}

const TScriptValue* TCodeGen::Constant(TScriptValue v) {
    return &FCode->Constants.emplace_back(std::move(v));
}

const TMaskInfo* TCodeGen::Mask(TMaskInfo m) {
    return &FCode->Masks.emplace_back(m);
}

// Expressions that cannot branch directly are computed and tested with Jt or Jf.
void TCodeGen::Branch(TScriptExpr& e, bool when, TLabel target, bool step) {
    if (e.EmitBranch(*this, when, target, step))
        return;
    const size_t mark = Mark();
    const TReg r = Value(e);
    EmitJump(when ? TOp::Jt : TOp::Jf, target, r.Off).X = step ? 1 : 0;
    Release(mark);
}

void TCodeGen::Store(TScriptExpr& target, TReg src, bool copy) {
    if (target.EmitStore(*this, src, copy))
        return;
    switch (src.Cat) {
    case TCat::Int:
        EmitNode(TOp::StoreI, src.Off, &target);
        break;
    case TCat::Bool:
        EmitNode(TOp::StoreB, src.Off, &target);
        break;
    case TCat::Float:
        // X marks a DateTime target, so the stored float keeps its date kind.
        EmitNode(TOp::StoreF, src.Off, &target).X = target.Type && target.Type->Kind == K::DateTime ? 1 : 0;
        break;
    case TCat::Str:
        EmitNode(TOp::StoreS, src.Off, &target);
        break;
    case TCat::Value:
        EmitNode(TOp::StoreV, src.Off, &target).X = copy ? 1 : 0;
        break;
    case TCat::Dbl:
        StoreDouble(target, src);
        break;
    }
}

// Break and Continue target the innermost loop and unwind only the tries opened inside it; every
// other flow goes to the routine's exit, unwinding all of them.
void TCodeGen::Flow(TScriptFlow flow) {
    switch (flow) {
    case TScriptFlow::Break:
        Leave(FLoops.back().Break, FLoops.back().Tries);
        break;
    case TScriptFlow::Continue:
        Leave(FLoops.back().Continue, FLoops.back().Tries);
        break;
    default:
        Leave(FExit, 0);
        break;
    }
}

// Unwinds tries from the innermost outward: a handler pops its exception, finally code leaves with
// LeaveFin. Inside a finally body the exit instead sets the finally's jump state and runs the
// finally first. The rest of the way out becomes a stub, built with FTries cut to the enclosing
// tries, and Leave returns early because that stub does the outer unwinding.
void TCodeGen::Leave(TLabel target, size_t tries) {
    for (size_t i = FTries.size(); i > tries; --i) {
        TTry& t = FTries[i - 1];
        switch (t.Kind) {
        case TTry::TKind::Handler:
            Emit(TOp::PopExc);
            break;
        case TTry::TKind::FinallyCode:
            Emit(TOp::LeaveFin, t.State.Off);
            break;
        case TTry::TKind::FinallyBody: {
            // through the finally part, which then jumps to the rest of the way out, emitted after
            // the statement (outside this body's region)
            const TLabel rest = NewLabel();
            EmitJump(TOp::SetJump, rest, t.State.Off, t.Target.Off);
            EmitJump(TOp::Jmp, t.Finally);
            const TScriptStmt* where = FWhere;
            std::vector<TTry> outer(FTries.begin(), FTries.begin() + static_cast<ptrdiff_t>(i) - 1);
            FStubs[t.Id].push_back([this, rest, target, tries, where, outer = std::move(outer)]() mutable {
                Bind(rest);
                SetWhere(where);
                std::swap(FTries, outer);
                Leave(target, tries);
                std::swap(FTries, outer);
            });
            return;
        }
        }
    }
    EmitJump(TOp::Jmp, target);
}

void TCodeGen::PushTry(TTry t) {
    // The try's Id indexes its own stub list.
    t.Id = FStubs.size();
    FStubs.emplace_back();
    FTries.push_back(std::move(t));
}

size_t TCodeGen::PopTry() {
    const size_t id = FTries.back().Id;
    FTries.pop_back();
    return id;
}

// The stubs are jumped over by normal flow. Each is moved out before it runs, and the size is read
// again each round, since running a stub may add ways out to the lists of enclosing tries.
void TCodeGen::EmitWaysOut(size_t id) {
    if (FStubs[id].empty())
        return;
    const TLabel after = NewLabel();
    EmitJump(TOp::Jmp, after);
    // a stub may add ways out of the parts around it, emitted when those end
    for (size_t k = 0; k < FStubs[id].size(); ++k) {
        auto stub = std::move(FStubs[id][k]);
        stub();
    }
    Bind(after);
}

// The same goto id always yields the same label, made on first use, so a forward goto and its
// later label meet.
TLabel TCodeGen::GotoLabel(int id) {
    for (const auto& [known, label] : FGotos)
        if (known == id)
            return label;
    FGotos.emplace_back(id, NewLabel());
    return FGotos.back().second;
}

} // namespace ScriptVm
