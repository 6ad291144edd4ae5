#include "script/engine/vm/script_vm.h"

#include "script/engine/script_engine.h"
#include "script/engine/script_stmt_nodes.h"

#include <algorithm>

namespace ScriptVm {

namespace {

using VK = TScriptValueKind;

TScriptValue& Cell(TScriptValue* fp, int32_t off) {
    return *reinterpret_cast<TScriptValue*>(reinterpret_cast<char*>(fp) + off);
}

[[noreturn, gnu::cold]] void FlowLeftNode() {
    throw EScriptError(QStringLiteral("Internal error: control left a statement the engine ran as a whole"));
}

// The statements and expressions run as tree nodes see the statement running as current.
[[gnu::always_inline]] inline void Enter(TScriptContext& c, const TCode& code, const TIns* pc) {
    c.Current = code.Where[static_cast<size_t>(pc - code.Ins.data())];
}

// The value of a register stored where the node says, as an assignment of that category does.
void StoreInt(TScriptContext& c, TScriptExpr* target, int64_t v, bool isBool) {
    const TScriptLoc t = target->Loc(c);
    TScriptValue* cell = t.Cell();
    if (!cell)
        ScriptStore::PutInt(t.Addr, t.Store, v);
    else if (isBool)
        cell->SetBool(v != 0);
    else
        cell->SetInt(v);
}

void StoreFloat(TScriptContext& c, TScriptExpr* target, long double v, bool date) {
    const TScriptLoc t = target->Loc(c);
    if (TScriptValue* cell = t.Cell())
        cell->SetFloat(v, date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
    else
        t.PutFloat(v);
}

void StoreValue(TScriptContext& c, TScriptExpr* target, const TScriptValue& src, bool copy) {
    TScriptValue v = src.Deref();
    if (copy)
        v = ScriptConv::CopyValue(std::move(v));
    const TScriptLoc t = target->Loc(c);
    if (TScriptValue* cell = t.Cell())
        *cell = std::move(v);
    else
        t.Put(v);
}

// The way an exception that reached the instruction at pc goes on: to the code of a handler or a
// finally part of this frame (returned), or out of it (raised again).
[[gnu::cold]] const TIns* Unwind(TScriptContext& c, const TCode& code, TScriptValue* fp, const TIns* pc) {
    const std::exception_ptr ep = std::current_exception();
    bool stopped = false;
    try {
        std::rethrow_exception(ep);
    } catch (const EScriptStopped&) {
        stopped = true; // the host's stop: finally parts run, handlers do not
    } catch (const std::exception&) {
    } catch (...) {
        throw;
    }
    const auto at = static_cast<uint32_t>(pc - code.Ins.data());
    if (!c.ErrorWhereSet) {
        c.ErrorWhere = code.PosAt(at);
        c.ErrorWhereSet = true;
    }
    c.Frame = fp;
    c.Flow = TScriptFlow::None;
    for (const TRegion& r : code.Regions) {
        if (at < r.Begin || at >= r.End)
            continue;
        switch (r.Kind) {
        case TRegion::TKind::Except: {
            if (stopped)
                break;
            const TExceptInfo& info = *r.Except;
            const auto box = ScriptNodes::ExceptionBox(c, ep);
            c.Engine->PushException(ep, box);
            for (const TExceptInfo::Handler& h : info.Handlers) {
                if (h.Class && !(box->Class && box->Class->InheritsFrom(h.Class)))
                    continue;
                c.ErrorWhereSet = false;
                if (h.VarOff >= 0)
                    Cell(fp, h.VarOff) = TScriptValue::Object(box);
                return code.Ins.data() + h.Target;
            }
            if (info.Otherwise >= 0) {
                c.ErrorWhereSet = false;
                return code.Ins.data() + info.Otherwise;
            }
            c.Engine->PopException(false); // no handler takes it: it goes on outward
            break;
        }
        case TRegion::TKind::Finally: {
            c.Pending.push_back({ep, c.ErrorWhere, c.ErrorWhereSet});
            Cell(fp, r.State).I = kFinException;
            return code.Ins.data() + r.Target;
        }
        case TRegion::TKind::Handler:
            c.Engine->PopException(false);
            break;
        case TRegion::TKind::FinallyCode:
            // an exception raised in a finally part replaces the one it was running for
            if (Cell(fp, r.State).I == kFinException) {
                Cell(fp, r.State).I = kFinNormal;
                c.Pending.pop_back();
            }
            break;
        }
    }
    std::rethrow_exception(ep);
}

// Raises again the exception a finally part ran for.
[[noreturn]] void RaisePending(TScriptContext& c, TScriptValue& state) {
    TScriptContext::TPending p = std::move(c.Pending.back());
    c.Pending.pop_back();
    state.I = kFinNormal;
    c.ErrorWhere = p.Where;
    c.ErrorWhereSet = p.WhereSet;
    std::rethrow_exception(p.Exception);
}

const void* const* RunLoop(TScriptContext* cp, const TCode* codep, TScriptValue* fp, bool tableOnly) {
    static const void* const kTable[] = {
#define SCRIPT_VM_LABEL(name) &&L_##name,
        SCRIPT_VM_OPS(SCRIPT_VM_LABEL)
#undef SCRIPT_VM_LABEL
    };
    static_assert(std::size(kTable) == static_cast<size_t>(TOp::Count));
    if (tableOnly)
        return kTable;
    TScriptContext& c = *cp;
    const TCode& code = *codep;
    const TIns* pc = code.Ins.data();

#define NEXT()                                                                                               \
    do {                                                                                                     \
        ++pc;                                                                                                \
        goto * pc->H;                                                                                        \
    } while (0)
#define JUMP(rel)                                                                                            \
    do {                                                                                                     \
        pc += (rel);                                                                                         \
        goto * pc->H;                                                                                        \
    } while (0)
#define R(off) Cell(fp, off)
// a step of the run (a loop going round, a jump back): the stop request, the budget and the idle
// handler are looked at every so many, with this instruction's statement as the running one
#define STEP()                                                                                               \
    do {                                                                                                     \
        if (--c.Fuel < 0) [[unlikely]] {                                                                     \
            Enter(c, code, pc);                                                                              \
            c.Poll();                                                                                        \
        }                                                                                                    \
    } while (0)

    for (;;)
        try {
            goto * pc->H;

            // ---- control ----
        L_Nop:
            NEXT();
        L_Jmp:
            JUMP(pc->C);
        L_JmpStep:
            STEP();
            JUMP(pc->C);
        // X: 1 when the jump is a step
        L_Jt:
            if (R(pc->A).I != 0) {
                if (pc->X)
                    STEP();
                JUMP(pc->C);
            }
            NEXT();
        L_Jf:
            if (R(pc->A).I == 0) {
                if (pc->X)
                    STEP();
                JUMP(pc->C);
            }
            NEXT();
        L_Step:
            STEP();
            NEXT();
        L_Ret:
            return nullptr;
        L_CaseI:
            JUMP(static_cast<const TCaseTable*>(pc->P)->Find(R(pc->A).I));
        L_CaseS:
            JUMP(static_cast<const TCaseTable*>(pc->P)->Find(R(pc->A).S));
        // for: A the counter, B the limit; C the jump out of a loop that does not run, or back to the body
        L_ForPrep:
            if (R(pc->A).I > R(pc->B).I)
                JUMP(pc->C);
            NEXT();
        L_ForLoop:
            if (R(pc->A).I != R(pc->B).I) {
                ++R(pc->A).I;
                JUMP(pc->C);
            }
            NEXT();
        L_ForPrepDown:
            if (R(pc->A).I < R(pc->B).I)
                JUMP(pc->C);
            NEXT();
        L_ForLoopDown:
            if (R(pc->A).I != R(pc->B).I) {
                --R(pc->A).I;
                JUMP(pc->C);
            }
            NEXT();
        L_SetI:
            R(pc->A).I = pc->K;
            NEXT();

            // ---- exceptions ----
        L_PopExc:
            c.Engine->PopException(true);
            NEXT();
        // A: the state of a finally part, B: its target; C: where it jumps after the finally part
        L_SetJump:
            R(pc->A).I = kFinJump;
            R(pc->B).I = pc - code.Ins.data() + pc->C;
            NEXT();
        L_EndFin:
            switch (R(pc->A).I) {
            case kFinJump:
                pc = code.Ins.data() + R(pc->B).I;
                goto * pc->H;
            case kFinException:
                RaisePending(c, R(pc->A));
            default:
                NEXT();
            }
        // a jump out of a finally part: the exception it runs for, if any, is raised instead
        L_LeaveFin:
            if (R(pc->A).I == kFinException)
                RaisePending(c, R(pc->A));
            R(pc->A).I = kFinNormal;
            NEXT();

            // ---- tree nodes: P the node, A the register of the value ----
        L_Exec:
            Enter(c, code, pc);
            static_cast<TScriptStmt*>(pc->P)->Exec(c);
            if (c.Flow != TScriptFlow::None) [[unlikely]]
                FlowLeftNode();
            NEXT();
        L_EvalI:
            Enter(c, code, pc);
            R(pc->A).I = static_cast<TScriptExpr*>(pc->P)->EvalInt(c);
            NEXT();
        L_EvalB:
            Enter(c, code, pc);
            R(pc->A).I = static_cast<TScriptExpr*>(pc->P)->EvalBool(c) ? 1 : 0;
            NEXT();
        L_EvalF:
            Enter(c, code, pc);
            R(pc->A).FX.V = static_cast<TScriptExpr*>(pc->P)->EvalFloat(c);
            NEXT();
        L_EvalS:
            Enter(c, code, pc);
            R(pc->A).SetStr(static_cast<TScriptExpr*>(pc->P)->EvalStr(c));
            NEXT();
        L_EvalV:
            Enter(c, code, pc);
            R(pc->A) = static_cast<TScriptExpr*>(pc->P)->Eval(c);
            NEXT();
        // X: 1 for a Boolean target
        L_StoreI:
            Enter(c, code, pc);
            StoreInt(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).I, false);
            NEXT();
        L_StoreB:
            Enter(c, code, pc);
            StoreInt(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).I, true);
            NEXT();
        // X: 1 for a TDateTime target
        L_StoreF:
            Enter(c, code, pc);
            StoreFloat(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).FX.V, pc->X != 0);
            NEXT();
        L_StoreS:
            Enter(c, code, pc);
            static_cast<TScriptExpr*>(pc->P)->Cell(c)->SetStr(R(pc->A).S);
            NEXT();
        // X: 1 when records and static arrays are copied
        L_StoreV:
            Enter(c, code, pc);
            StoreValue(c, static_cast<TScriptExpr*>(pc->P), R(pc->A), pc->X != 0);
            NEXT();
        } catch (...) {
            pc = Unwind(c, code, fp, pc);
        }
#undef NEXT
#undef JUMP
#undef R
#undef STEP
}

} // namespace

void Run(TScriptContext& c, const TCode& code, TScriptValue* fp) {
    RunLoop(&c, &code, fp, false);
}

const void* const* Handlers() {
    return RunLoop(nullptr, nullptr, nullptr, true);
}

void TCode::Link() {
    const void* const* table = Handlers();
    for (TIns& i : Ins)
        i.H = table[static_cast<size_t>(i.Op)];
}

int32_t TCaseTable::Find(int64_t v) const {
    if (InOrder) {
        for (const Range& r : Ranges)
            if (v >= r.Low && v <= r.High)
                return r.Target;
        return Else;
    }
    // the last range that starts at or below v
    auto it = std::upper_bound(Ranges.begin(), Ranges.end(), v,
                               [](int64_t x, const Range& r) { return x < r.Low; });
    if (it == Ranges.begin())
        return Else;
    --it;
    return v <= it->High ? it->Target : Else;
}

int32_t TCaseTable::Find(const QString& s) const {
    for (const auto& [text, target] : Texts)
        if (text == s)
            return target;
    return Else;
}

} // namespace ScriptVm
