#include "script/engine/vm/script_vm.h"

#include "script/engine/jit/jit_tier.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_ops.h"
#include "script/engine/script_record.h"
#include "script/engine/script_stmt_nodes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ScriptVm {

namespace {

using VK = TScriptValueKind;
using ScriptNodes::Op;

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

// What a by-reference cell refers to; a cell that is no reference yet (a with slot before its
// statement ran) holds its value itself.
TScriptLoc RefTarget(TScriptValue& r) {
    if (r.Kind != VK::Ref)
        return {&r, TScriptStore::Value};
    return {r.To.Addr, static_cast<TScriptStore>(r.Sub), false, r.To.Type};
}

// The value an assignment stores: the value itself, records and static arrays copied (copy).
TScriptValue Assigned(const TScriptValue& src, bool copy) {
    TScriptValue v = src.Deref();
    return copy ? ScriptConv::CopyValue(std::move(v)) : v;
}

// The integer cell a reference refers to (a var parameter of an Integer variable), or null.
[[gnu::always_inline]] inline TScriptValue* IntCellOf(const TScriptValue& r) {
    if (r.Kind != VK::Ref || static_cast<TScriptStore>(r.Sub) != TScriptStore::Value)
        return nullptr;
    auto* cell = static_cast<TScriptValue*>(r.To.Addr);
    return cell->Kind == VK::Int ? cell : nullptr;
}

void PutFloatAt(const TScriptLoc& t, long double v, bool date) {
    if (TScriptValue* cell = t.Cell())
        cell->SetFloat(v, date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
    else
        t.PutFloat(v);
}

void PutIntAt(const TScriptLoc& t, int64_t v, bool isBool) {
    TScriptValue* cell = t.Cell();
    if (!cell)
        ScriptStore::PutInt(t.Addr, t.Store, isBool ? v != 0 : v);
    else if (isBool)
        cell->SetBool(v != 0);
    else
        cell->SetInt(v);
}

// The element of array a at index i counted from low, or the range error.
[[gnu::always_inline]] inline void* ElementAt(const TScriptValue& a, int64_t i, int64_t low) {
    const TScriptArrayData* d = a.ArrayData();
    const auto k = static_cast<uint64_t>(i - low);
    if (!d || k >= d->Count()) [[unlikely]]
        ScriptOps::RangeError();
    return d->At(static_cast<size_t>(k));
}

// dst := v, where the register often holds the same array already (a row of an array of arrays
// read again in a loop): then nothing is counted.
[[gnu::always_inline]] inline void LoadCell(TScriptValue& dst, const TScriptValue& v) {
    if (v.Kind == VK::Array && dst.Kind == VK::Array && dst.H == v.H && dst.Sub == v.Sub)
        return;
    dst = v;
}

// The element to write: a static array (a value) is made its variable's own first.
[[gnu::always_inline]] inline void* ElementToWrite(TScriptValue& a, int64_t i, int64_t low, bool isStatic) {
    if (isStatic)
        ScriptConv::Unshare(a);
    return ElementAt(a, i, low);
}

// The stores of whole values, in functions of their own: a handler's block must not hold a value
// across its jump on, since a computed goto runs no destructors.
void StoreThroughRef(TScriptValue& ref, const TScriptValue& src, bool copy) {
    const TScriptLoc t = RefTarget(ref);
    TScriptValue v = Assigned(src, copy);
    if (TScriptValue* cell = t.Cell())
        *cell = std::move(v);
    else
        t.Put(v);
}

// A Currency into a register: one that always holds a Currency (X: kCurrencyCell) takes the value
// alone; another may hold anything before (a temporary of values).
void SetCurrency(TScriptValue& dst, int64_t scaled, uint16_t x = 0) {
    if (x & kCurrencyCell) {
        dst.I = scaled;
        return;
    }
    if (!dst.Trivial())
        dst.Reset();
    dst.I = scaled;
    dst.Kind = VK::Currency;
    dst.Sub = 0;
    dst.Aux = 0;
}

// A Currency sum or difference is exact; one past the range is an overflow.
int64_t CurrencySum(int64_t a, int64_t b, bool subtract) {
    int64_t r = 0;
    if (subtract ? __builtin_sub_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r))
        ScriptConv::FloatOverflow();
    return r;
}

// An integer made a Currency: one past the range is the invalid operation its conversion raises.
int64_t IntToCurrency(int64_t v) {
    int64_t r = 0;
    if (__builtin_mul_overflow(v, int64_t{10000}, &r))
        return ScriptConv::ScaledToCurrency(static_cast<long double>(v) * 10000);
    return r;
}

// dst := the Currency a reference names: a Currency cell or one stored unboxed; anything else
// loaded as its store holds it.
void LoadCurrencyRef(TScriptValue& dst, TScriptValue& ref, uint16_t x) {
    const TScriptLoc t = RefTarget(ref);
    if (t.Store == TScriptStore::Cur)
        SetCurrency(dst, ScriptStore::ReadAs<int64_t>(t.Addr), x);
    else if (t.Store == TScriptStore::Value && t.Cell()->Kind == VK::Currency)
        SetCurrency(dst, t.Cell()->I, x);
    else
        dst = t.Load();
}

// The same the other way (X: kCurrencyCell when src always holds a Currency).
void StoreCurrencyRef(TScriptValue& ref, const TScriptValue& src, uint16_t x) {
    const TScriptLoc t = RefTarget(ref);
    const bool currency = (x & kCurrencyCell) || src.Kind == VK::Currency;
    if (currency && t.Store == TScriptStore::Cur)
        ScriptStore::WriteAs<int64_t>(t.Addr, src.I);
    else if (currency && t.Store == TScriptStore::Value && t.Cell()->Kind == VK::Currency)
        t.Cell()->I = src.I;
    else
        StoreThroughRef(ref, src, false);
}

void StoreElement(TScriptValue& a, int64_t i, int64_t low, bool isStatic, const TScriptValue& src,
                  bool copy) {
    TScriptValue v = Assigned(src, copy);
    *static_cast<TScriptValue*>(ElementToWrite(a, i, low, isStatic)) = std::move(v);
}

// dst := a copy of the record element i of a: into the record dst holds, when no one else holds
// it and it is of the elements' type; else a new one.
void LoadRecordElement(TScriptValue& dst, const TScriptValue& a, int64_t i, int64_t low) {
    const void* e = ElementAt(a, i, low);
    const TScriptType* t = a.ArrayData()->RecordType();
    TScriptRecordData* d = dst.RecordData();
    if (d && d->Refs == 1 && d->Type() == t)
        ScriptRecord::Assign(d->Bytes(), e, t);
    else
        dst = TScriptValue::Heap(VK::Record, TScriptRecordData::CopyOf(t, e, true));
}

// The record element i of a := a copy of the record src.
void StoreRecordElement(TScriptValue& a, int64_t i, int64_t low, bool isStatic, const TScriptValue& src) {
    void* e = ElementToWrite(a, i, low, isStatic);
    ScriptRecord::Store(e, a.ArrayData()->RecordType(), src);
}

// The bytes of the record in a register (a record value, or a reference to a record); to write,
// a shared record value is made the register's own first.
char* RecordBytesSlow(TScriptValue& r, bool write) {
    TScriptLoc loc = RefTarget(r);
    if (write)
        if (TScriptValue* cell = loc.Cell())
            ScriptConv::Unshare(*cell);
    return ScriptRecord::BytesAt(loc);
}
[[gnu::always_inline]] inline char* OwnRecordBytes(TScriptValue& r, bool write) {
    if (r.Kind == VK::Record && r.H && (!write || r.H->Refs == 1)) [[likely]]
        return static_cast<TScriptRecordData*>(r.H)->Bytes();
    return nullptr;
}
[[gnu::always_inline]] inline char* RecordBytes(TScriptValue& r, bool write) {
    if (char* own = OwnRecordBytes(r, write)) [[likely]]
        return own;
    if (r.Kind == VK::Ref) {
        const auto store = static_cast<TScriptStore>(r.Sub);
        if (store == TScriptStore::Rec)
            return static_cast<char*>(r.To.Addr);
        // a var or const record parameter: a reference to the caller's cell
        if (store == TScriptStore::Value)
            if (char* own = OwnRecordBytes(*static_cast<TScriptValue*>(r.To.Addr), write))
                return own;
    }
    return RecordBytesSlow(r, write);
}

// The record the temporary dst holds from its last use, if no one else holds it, becomes the
// result of the call just made (result: its cell, a copy of the default record), set to the default.
void ReuseResult(TScriptValue& dst, TScriptValue& result) {
    TScriptRecordData* d = dst.RecordData();
    const TScriptRecordData* init = result.RecordData();
    if (!d || !init || d->Refs != 1 || d->Type() != init->Type())
        return;
    const TScriptType* t = d->Type();
    if (t->Plain) // the default of simple fields is zero
        std::memset(d->Bytes(), 0, t->Size);
    else
        ScriptRecord::Assign(d->Bytes(), init->Bytes(), t);
    std::swap(dst, result);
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

// An exception on its way through the run loop's frames: Ep, which is E, and the script's object
// it is, once known. A raise names its object; a host routine's failure (Failure: E is a plain
// EScriptError) and a native exception get theirs at the first except or finally part they meet,
// which the parts further out take too (E may be null once it is known). Stopped: the host's stop,
// for which finally parts run and handlers do not.
struct TRaising {
    std::exception_ptr Ep;
    const std::exception* E;
    std::shared_ptr<TScriptObjectBox> Box;
    bool Failure = false;
    bool Stopped = false;
};

std::shared_ptr<TScriptObjectBox> BoxOf(TScriptContext& c, TRaising& x) {
    if (!x.Box) {
        if (x.Failure) {
            const auto& failure = static_cast<const EScriptError&>(*x.E);
            x.Box = c.Engine->ExceptionObject(failure.ClassName(), failure.Message());
        } else {
            x.Box = ScriptNodes::ExceptionBox(c, *x.E);
        }
    }
    return x.Box;
}

// The way an exception x that reached the instruction at pc goes on: to the code of a handler or a
// finally part of this frame (returned), or out of it (null).
[[gnu::cold]] const TIns* Unwind(TScriptContext& c, const TCode& code, TScriptValue* fp, const TIns* pc,
                                 TRaising& x) {
    const auto at = static_cast<uint32_t>(pc - code.Ins.data());
    if (!c.ErrorWhereSet) {
        c.ErrorWhere = code.PosAt(at);
        c.ErrorWhereSet = true;
    }
    c.Frame = fp;
    for (const TRegion& r : code.Regions) {
        if (at < r.Begin || at >= r.End)
            continue;
        switch (r.Kind) {
        case TRegion::TKind::Except: {
            if (x.Stopped)
                break;
            const TExceptInfo& info = *r.Except;
            const auto box = BoxOf(c, x);
            c.Engine->PushException(x.Ep, box);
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
            // kept with its object, to go on without a native throw when the finally part ends
            c.Pending.push_back(
                {x.Ep, c.ErrorWhere, c.ErrorWhereSet, x.Stopped ? nullptr : BoxOf(c, x), x.Stopped});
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
    return nullptr;
}

// Where the run loop is: the code, the instruction, the frame and the routine of a call made within
// the loop (null for the code it was entered with).
struct TRunState {
    const TCode* Code;
    const TIns* Pc;
    TScriptValue* Fp;
    const TScriptRoutine* Rt;
};

// The routine running in a frame that a call of a plain frame pushed: the callee of its link's call.
[[gnu::always_inline]] inline const TScriptRoutine* RoutineOf(TScriptValue* fp) {
    return static_cast<const TCallInfo*>(LinkOf(fp).Call->P)->R;
}

// The code of a routine, or of what the run loop was entered with.
[[gnu::always_inline]] inline const TCode* CodeOf(const TScriptRoutine* r, const TCode* entry) {
    return r ? r->Code.get() : entry;
}

// Where the run loop goes on after machine code left off at to: the frame baseFp of the routine
// baseRt, or one that its compiled calls pushed above it.
[[gnu::cold]] TRunState Resumed(const ScriptJit::TResume& to, TScriptValue* baseFp,
                                const TScriptRoutine* baseRt, const TCode* entry) {
    const TScriptRoutine* rt = to.Fp == baseFp ? baseRt : RoutineOf(to.Fp);
    return {CodeOf(rt, entry), to.Pc, to.Fp, rt};
}

// Unwind through the frames of the calls made within the run loop, innermost first, each left as
// its call ends: true with s at the handler or finally part that takes the exception, false when
// it leaves the code the loop was entered with.
[[gnu::cold]] bool UnwindCalls(TScriptContext& c, TRunState& s, const TCode* entry, TRaising& x) {
    for (;;) {
        if (const TIns* to = Unwind(c, *s.Code, s.Fp, s.Pc, x)) {
            s.Pc = to;
            return true;
        }
        if (!s.Rt)
            return false;
        const TLink link = PopFrame(c, s.Rt, s.Fp);
        s = {CodeOf(link.Caller, entry), link.Call, link.CallerFp, link.Caller};
    }
}

// An exception raised at the instruction of s without a native throw: true with s at the handler
// or finally part it goes to, false with the exception in escaping when it leaves the loop. Its
// callers are functions of their own, so that what they make is released before the run loop
// jumps on.
bool RaiseAt(TScriptContext& c, TRunState& s, const TCode* entry, std::exception_ptr& escaping, TRaising& x) {
    const bool caught = UnwindCalls(c, s, entry, x);
    if (!caught)
        escaping = std::move(x.Ep);
    return caught;
}

// "raise" of the object in the instruction's register.
[[gnu::cold]] bool RaiseHere(TScriptContext& c, TRunState& s, const TCode* entry,
                             std::exception_ptr& escaping) {
    Enter(c, *s.Code, s.Pc);
    const EScriptRaise raised = ScriptNodes::Raised(Cell(s.Fp, s.Pc->A));
    TRaising x{std::make_exception_ptr(raised), &raised, raised.Box, false, false};
    return RaiseAt(c, s, entry, escaping, x);
}

// "raise;": the exception the running handler handles goes on from here.
[[gnu::cold]] bool ReraiseHere(TScriptContext& c, TRunState& s, const TCode* entry,
                               std::exception_ptr& escaping) {
    Enter(c, *s.Code, s.Pc);
    ScriptNodes::TReraise r = ScriptNodes::Reraised(c);
    if (!r.Box)
        std::rethrow_exception(r.Exception);
    TRaising x{std::move(r.Exception), nullptr, std::move(r.Box), false, false};
    return RaiseAt(c, s, entry, escaping, x);
}

// The failure a host routine returned (its own now), as the script's exception of its class.
[[gnu::cold]] bool RaiseFailure(TScriptContext& c, TRunState& s, const TCode* entry,
                                std::exception_ptr& escaping, TScriptCall::TFailure* f) {
    const std::unique_ptr<TScriptCall::TFailure> failure(f);
    const EScriptError error(failure->Text, failure->ClassName);
    TRaising x{std::make_exception_ptr(error), &error, nullptr, true, false};
    return RaiseAt(c, s, entry, escaping, x);
}

// An exception thrown within the run loop (caught: ep, which is e), as RaiseAt takes it.
[[gnu::cold]] bool Caught(TScriptContext& c, TRunState& s, const TCode* entry, const std::exception& e,
                          bool stopped) {
    TRaising x{std::current_exception(), &e, nullptr, false, stopped};
    return UnwindCalls(c, s, entry, x);
}

// Memory ran out within the run loop: the run's stop for it, which only finally parts take.
[[gnu::cold]] bool CaughtOutOfMemory(TScriptContext& c, TRunState& s, const TCode* entry,
                                     std::exception_ptr& escaping) {
    TRaising x{c.Engine->OutOfMemory(), nullptr, nullptr, false, true};
    return RaiseAt(c, s, entry, escaping, x);
}

// Raises again the exception a finally part ran for (its state register), as RaiseAt does.
[[gnu::cold]] bool RaisePending(TScriptContext& c, TRunState& s, const TCode* entry,
                                std::exception_ptr& escaping, TScriptValue& state) {
    TScriptContext::TPending p = std::move(c.Pending.back());
    c.Pending.pop_back();
    state.I = kFinNormal;
    c.ErrorWhere = p.Where;
    c.ErrorWhereSet = p.WhereSet;
    TRaising x{std::move(p.Exception), nullptr, std::move(p.Box), false, p.Stopped};
    return RaiseAt(c, s, entry, escaping, x);
}

const void* const* RunLoop(TScriptContext* cp, const TCode* entry, TScriptValue* fp, bool tableOnly) {
    static const void* const kTable[] = {
#define SCRIPT_VM_LABEL(name) &&L_##name,
        SCRIPT_VM_OPS(SCRIPT_VM_LABEL)
#undef SCRIPT_VM_LABEL
    };
    static_assert(std::size(kTable) == static_cast<size_t>(TOp::Count));
    if (tableOnly)
        return kTable;
    TScriptContext& c = *cp;
    const TCode* cd = entry;
    const TIns* pc = cd->Ins.data();
    const TScriptRoutine* rt = nullptr; // the routine of a call made within the loop
    std::exception_ptr escaping;
    ScriptJit::TResume resumeTo{}; // where machine code left off, for the block at resume
    TScriptValue* resumeFp = nullptr;
    const TScriptRoutine* resumeRt = nullptr;

// Every handler ends in a computed goto, which runs no destructors (GCC leaks what a block holds;
// clang refuses the code): a handler's block keeps no value, string or reference of its own.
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
// caught := what the unwinding expr (of the loop's state as s) says, the loop going on where it left s
#define WITH_STATE(caught, expr)                                                                             \
    do {                                                                                                     \
        TRunState s{cd, pc, fp, rt};                                                                         \
        caught = (expr);                                                                                     \
        cd = s.Code;                                                                                         \
        pc = s.Pc;                                                                                           \
        fp = s.Fp;                                                                                           \
        rt = s.Rt;                                                                                           \
    } while (0)
// an exception raised without a native throw (expr: RaiseAt's way): on at the handler or finally
// part that takes it, or out of the loop
#define RAISE(expr)                                                                                          \
    do {                                                                                                     \
        bool caught_ = false;                                                                                \
        WITH_STATE(caught_, expr);                                                                           \
        if (!caught_)                                                                                        \
            goto raised;                                                                                     \
        goto * pc->H;                                                                                        \
    } while (0)
// a jump back to the head of a loop: the loop in machine code once it is hot
#define BACK(rel)                                                                                            \
    do {                                                                                                     \
        if (ScriptJit::TCodeTier* tier_ = cd->Jit.get())                                                     \
            if (const ScriptJit::TResume to_ = tier_->Back(c, *cd, pc, fp, rt); to_.Pc) {                    \
                RESUME(to_, fp, rt);                                                                         \
            }                                                                                                \
        JUMP(rel);                                                                                           \
    } while (0)
// on where machine code left off (to: its instruction and frame), the frames above baseFp pushed by
// its calls; one shared block does it, so that its temporaries take stack room once, not per use
#define RESUME(to, baseFp, baseRt)                                                                           \
    do {                                                                                                     \
        resumeTo = (to);                                                                                     \
        resumeFp = (baseFp);                                                                                 \
        resumeRt = (baseRt);                                                                                 \
        goto resume;                                                                                         \
    } while (0)
// a step of the run (a loop going round, a jump back): the stop request, the budget and the idle
// handler are looked at every so many, with this instruction's statement as the running one
#define STEP()                                                                                               \
    do {                                                                                                     \
        if (--c.Fuel < 0) [[unlikely]] {                                                                     \
            Enter(c, *cd, pc);                                                                               \
            c.Poll();                                                                                        \
        }                                                                                                    \
    } while (0)

    for (;;)
        try {
            goto * pc->H;

        resume : {
            const TRunState r = Resumed(resumeTo, resumeFp, resumeRt, entry);
            cd = r.Code;
            pc = r.Pc;
            fp = r.Fp;
            rt = r.Rt;
            goto * pc->H;
        }

            // ---- control ----
        L_Nop:
            NEXT();
        L_Jmp:
            JUMP(pc->C);
        L_JmpStep:
            STEP();
            BACK(pc->C);
        // X: 1 when the jump is a step
        L_Jt:
            if (R(pc->A).I != 0) {
                if (pc->X) {
                    STEP();
                    BACK(pc->C);
                }
                JUMP(pc->C);
            }
            NEXT();
        L_Jf:
            if (R(pc->A).I == 0) {
                if (pc->X) {
                    STEP();
                    BACK(pc->C);
                }
                JUMP(pc->C);
            }
            NEXT();
        L_Step:
            STEP();
            NEXT();
        L_Ret:
            if (!rt)
                return nullptr;
            {
                const TScriptRoutine* r = rt;
                TScriptValue* callee = fp;
                const TLink link = LinkOf(callee);
                if (link.Call->A >= 0 && r->ResultSlot >= 0)
                    TakeResultInline(callee[r->ResultSlot], Cell(link.CallerFp, link.Call->A),
                                     static_cast<TCat>(link.Call->X));
                PopFrame(c, r, callee);
                rt = link.Caller;
                cd = CodeOf(rt, entry);
                fp = link.CallerFp;
                pc = link.Call;
            }
            NEXT();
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
                BACK(pc->C);
            }
            NEXT();
        L_ForPrepDown:
            if (R(pc->A).I < R(pc->B).I)
                JUMP(pc->C);
            NEXT();
        L_ForLoopDown:
            if (R(pc->A).I != R(pc->B).I) {
                --R(pc->A).I;
                BACK(pc->C);
            }
            NEXT();
        // the same for a variable in a register (D) of the frame: each round steps and sets it
        L_ForNext:
            if (R(pc->A).I != R(pc->B).I) {
                R(pc->D).I = ++R(pc->A).I;
                STEP();
                BACK(pc->C);
            }
            NEXT();
        L_ForNextDown:
            if (R(pc->A).I != R(pc->B).I) {
                R(pc->D).I = --R(pc->A).I;
                STEP();
                BACK(pc->C);
            }
            NEXT();
        L_SetI:
            R(pc->A).I = pc->K;
            NEXT();

            // ---- exceptions ----
        L_PopExc:
            c.Engine->PopException(true);
            NEXT();
        // raise of the object in A: to a handler or finally part of this routine without a native throw
        L_Raise:
            RAISE(RaiseHere(c, s, entry, escaping));
        L_Reraise:
            RAISE(ReraiseHere(c, s, entry, escaping));
        // A: the state of a finally part, B: its target; C: where it jumps after the finally part
        L_SetJump:
            R(pc->A).I = kFinJump;
            R(pc->B).I = pc - cd->Ins.data() + pc->C;
            NEXT();
        L_EndFin:
            switch (R(pc->A).I) {
            case kFinJump:
                pc = cd->Ins.data() + R(pc->B).I;
                goto * pc->H;
            case kFinException:
                goto pending;
            default:
                NEXT();
            }
        // a jump out of a finally part: the exception it runs for, if any, is raised instead
        L_LeaveFin:
            if (R(pc->A).I == kFinException)
                goto pending;
            R(pc->A).I = kFinNormal;
            NEXT();
        // the exception the finally part whose state is in A ran for goes on
        pending:
            RAISE(RaisePending(c, s, entry, escaping, R(pc->A)));

            // ---- moves, constants and globals ----
        L_MovI:
            R(pc->A).I = R(pc->B).I;
            NEXT();
        L_MovF:
            R(pc->A).FX.V = R(pc->B).FX.V;
            NEXT();
        L_MovS:
            R(pc->A).SetStr(R(pc->B).S);
            NEXT();
        L_MovV:
            if (pc->X)
                R(pc->A) = Assigned(R(pc->B), true);
            else
                R(pc->A) = R(pc->B);
            NEXT();
        L_LdF:
            R(pc->A).FX.V = static_cast<const TScriptValue*>(pc->P)->FX.V;
            NEXT();
        L_LdS:
            R(pc->A).SetStr(static_cast<const TScriptValue*>(pc->P)->S);
            NEXT();
        L_LdV:
            R(pc->A) = *static_cast<const TScriptValue*>(pc->P);
            NEXT();
        L_GetGI:
            R(pc->A).I = c.Globals[pc->K].I;
            NEXT();
        L_GetGF:
            R(pc->A).FX.V = c.Globals[pc->K].FX.V;
            NEXT();
        L_GetGS:
            R(pc->A).SetStr(c.Globals[pc->K].S);
            NEXT();
        L_GetGV:
            LoadCell(R(pc->A), c.Globals[pc->K]);
            NEXT();
        L_SetGI:
            c.Globals[pc->K].I = R(pc->A).I;
            NEXT();
        L_SetGF:
            c.Globals[pc->K].FX.V = R(pc->A).FX.V;
            NEXT();
        L_SetGS:
            c.Globals[pc->K].SetStr(R(pc->A).S);
            NEXT();
        L_SetGV:
            c.Globals[pc->K] = Assigned(R(pc->A), pc->X != 0);
            NEXT();

            // ---- through references: B the reference ----
        L_LdRefI:
            if (const TScriptValue* cell = IntCellOf(R(pc->B)))
                R(pc->A).I = cell->I;
            else
                R(pc->A).I = RefTarget(R(pc->B)).LoadInt();
            NEXT();
        L_LdRefF : {
            const TScriptLoc t = RefTarget(R(pc->B));
            R(pc->A).FX.V = t.Store == TScriptStore::Value ? t.Cell()->ToFloat()
                                                           : ScriptStore::LoadFloat(t.Addr, t.Store);
            NEXT();
        }
        L_LdRefS : {
            const TScriptLoc t = RefTarget(R(pc->B));
            R(pc->A).SetStr(t.Store == TScriptStore::Value ? t.Cell()->ToStr() : t.Load().ToStr());
            NEXT();
        }
        L_LdRefV:
            R(pc->A) = RefTarget(R(pc->B)).Load();
            NEXT();
        L_StRefI:
            if (TScriptValue* cell = IntCellOf(R(pc->B)))
                cell->I = R(pc->A).I;
            else
                PutIntAt(RefTarget(R(pc->B)), R(pc->A).I, false);
            NEXT();
        L_StRefB:
            PutIntAt(RefTarget(R(pc->B)), R(pc->A).I, true);
            NEXT();
        L_StRefF:
            PutFloatAt(RefTarget(R(pc->B)), R(pc->A).FX.V, pc->X != 0);
            NEXT();
        L_StRefS : {
            const TScriptLoc t = RefTarget(R(pc->B));
            if (TScriptValue* cell = t.Cell())
                cell->SetStr(R(pc->A).S);
            else
                t.Put(R(pc->A));
            NEXT();
        }
        L_StRefV:
            StoreThroughRef(R(pc->B), R(pc->A), pc->X != 0);
            NEXT();
        L_MkRef:
            R(pc->A) = TScriptValue::RefTo(&R(pc->B), TScriptStore::Value, nullptr);
            NEXT();
        L_MkRefG:
            R(pc->A) = TScriptValue::RefTo(&c.Globals[pc->K], TScriptStore::Value, nullptr);
            NEXT();
        // a var parameter passed on: the same reference, keeping and pinning what it does
        L_MkRefOn:
            if (R(pc->B).Kind == VK::Ref)
                R(pc->A) = R(pc->B);
            else
                R(pc->A) = TScriptValue::RefTo(&R(pc->B), TScriptStore::Value, nullptr);
            NEXT();

            // ---- integers ----
#define INT_RR(name, expr)                                                                                   \
    L_##name : {                                                                                             \
        const auto a = static_cast<uint64_t>(R(pc->B).I), b = static_cast<uint64_t>(R(pc->C).I);             \
        R(pc->A).I = (expr);                                                                                 \
        NEXT();                                                                                              \
    }
#define INT_RK(name, expr)                                                                                   \
    L_##name : {                                                                                             \
        const auto a = static_cast<uint64_t>(R(pc->B).I), b = static_cast<uint64_t>(pc->K);                  \
        R(pc->A).I = (expr);                                                                                 \
        NEXT();                                                                                              \
    }
#define W32(x) static_cast<int32_t>(static_cast<uint32_t>(x))
#define W64(x) static_cast<int64_t>(x)
            INT_RR(AddI32, W32(a + b))
            INT_RR(SubI32, W32(a - b))
            INT_RR(MulI32, W32(a * b))
            INT_RK(AddI32K, W32(a + b))
            INT_RK(SubI32K, W32(a - b))
            INT_RK(MulI32K, W32(a * b))
            INT_RR(AddI64, W64(a + b))
            INT_RR(SubI64, W64(a - b))
            INT_RR(MulI64, W64(a * b))
            INT_RK(AddI64K, W64(a + b))
            INT_RK(SubI64K, W64(a - b))
            INT_RK(MulI64K, W64(a * b))
#undef INT_RR
#undef INT_RK
#undef W32
#undef W64
        // X: the kind; a divisor of 0 or -1 takes the general path, which raises or wraps
        L_DivI:
        L_ModI : {
            const int64_t a = R(pc->B).I, b = R(pc->C).I;
            const bool mod = pc->Op == TOp::ModI;
            R(pc->A).I = b == 0 || b == -1 ? ScriptOps::IntOp(mod ? Op::Mod : Op::IntDiv, a, b,
                                                              static_cast<TScriptTypeKind>(pc->X))
                                           : ScriptOps::DivMod(mod, a, b);
            NEXT();
        }
        L_DivIK:
            R(pc->A).I = R(pc->B).I / pc->K;
            NEXT();
        L_ModIK:
            R(pc->A).I = R(pc->B).I % pc->K;
            NEXT();
        // D: the operator, X: the kind
        L_IntOp:
            R(pc->A).I = ScriptOps::IntOp(static_cast<Op>(pc->D), R(pc->B).I, R(pc->C).I,
                                          static_cast<TScriptTypeKind>(pc->X));
            NEXT();
        L_WrapI:
            R(pc->A).I = ScriptConv::WrapToType(R(pc->B).I, static_cast<TScriptTypeKind>(pc->X));
            NEXT();
        L_NegI:
            R(pc->A).I = ScriptConv::WrapToType(static_cast<int64_t>(0 - static_cast<uint64_t>(R(pc->B).I)),
                                                static_cast<TScriptTypeKind>(pc->X));
            NEXT();
        L_NotI:
            R(pc->A).I = ScriptConv::WrapToType(~R(pc->B).I, static_cast<TScriptTypeKind>(pc->X));
            NEXT();
        // X: the comparison
        L_CmpI:
            R(pc->A).I = ScriptOps::Compare(static_cast<Op>(pc->X), R(pc->B).I, R(pc->C).I);
            NEXT();
        L_CmpIK:
            R(pc->A).I = ScriptOps::Compare(static_cast<Op>(pc->X), R(pc->B).I, pc->K);
            NEXT();
// X: 1 when the jump is a step
#define JUMP_IF(name, cond, target)                                                                          \
    L_##name : if (cond) {                                                                                   \
        if (pc->X) {                                                                                         \
            STEP();                                                                                          \
            BACK(target);                                                                                    \
        }                                                                                                    \
        JUMP(target);                                                                                        \
    }                                                                                                        \
    NEXT();
            JUMP_IF(JEqI, R(pc->A).I == R(pc->B).I, pc->C)
            JUMP_IF(JNeI, R(pc->A).I != R(pc->B).I, pc->C)
            JUMP_IF(JLtI, R(pc->A).I < R(pc->B).I, pc->C)
            JUMP_IF(JLeI, R(pc->A).I <= R(pc->B).I, pc->C)
            JUMP_IF(JGtI, R(pc->A).I > R(pc->B).I, pc->C)
            JUMP_IF(JGeI, R(pc->A).I >= R(pc->B).I, pc->C)
            JUMP_IF(JEqIK, R(pc->A).I == pc->K, pc->B)
            JUMP_IF(JNeIK, R(pc->A).I != pc->K, pc->B)
            JUMP_IF(JLtIK, R(pc->A).I < pc->K, pc->B)
            JUMP_IF(JLeIK, R(pc->A).I <= pc->K, pc->B)
            JUMP_IF(JGtIK, R(pc->A).I > pc->K, pc->B)
            JUMP_IF(JGeIK, R(pc->A).I >= pc->K, pc->B)
        // P: the constants as bits; X: 1 to jump when the value is among them (else when it is not),
        // plus 2 when the jump is a step
        L_JMask : {
            const auto* m = static_cast<const TMaskInfo*>(pc->P);
            const uint64_t k = static_cast<uint64_t>(R(pc->A).I) - static_cast<uint64_t>(m->Base);
            if ((k < 64 && ((m->Mask >> k) & 1) != 0) == ((pc->X & 1) != 0)) {
                if (pc->X & 2) {
                    STEP();
                    BACK(pc->B);
                }
                JUMP(pc->B);
            }
            NEXT();
        }

        // ---- floats; X: 1 to round the result to a double (a Double variable's) ----
#define FLOAT_OUT(v)                                                                                         \
    do {                                                                                                     \
        const long double r_ = (v);                                                                          \
        R(pc->A).FX.V = pc->X ? static_cast<long double>(ScriptConv::Narrowed<double>(r_)) : r_;             \
    } while (0)
// a and b the operands (K: b the constant P holds), the result checked for overflow
#define FLOAT_OP(name, right, expr)                                                                          \
    L_##name : {                                                                                             \
        const long double a = R(pc->B).FX.V, b = (right);                                                    \
        FLOAT_OUT(ScriptConv::FloatResult<long double>(expr, a, b));                                         \
        NEXT();                                                                                              \
    }
#define FLOAT_FAMILY(suffix, right)                                                                          \
    FLOAT_OP(Add##suffix, right, a + b)                                                                      \
    FLOAT_OP(Sub##suffix, right, a - b)                                                                      \
    FLOAT_OP(Mul##suffix, right, a* b)                                                                       \
    FLOAT_OP(Div##suffix, right, ScriptOps::FloatDivide(a, b))
            FLOAT_FAMILY(F, R(pc->C).FX.V)
            FLOAT_FAMILY(FK, static_cast<const TScriptValue*>(pc->P)->FX.V)
#undef FLOAT_FAMILY
#undef FLOAT_OP
#undef FLOAT_OUT
        L_NegF:
            R(pc->A).FX.V = -R(pc->B).FX.V;
            NEXT();
        L_I2F:
            R(pc->A).FX.V = static_cast<long double>(R(pc->B).I);
            NEXT();
        L_NarrowD:
            R(pc->A).FX.V = ScriptConv::Narrowed<double>(R(pc->B).FX.V);
            NEXT();
        L_NarrowS:
            R(pc->A).FX.V = ScriptConv::Narrowed<float>(R(pc->B).FX.V);
            NEXT();
        L_CmpF:
            R(pc->A).I = ScriptOps::Compare(static_cast<Op>(pc->X), R(pc->B).FX.V, R(pc->C).FX.V);
            NEXT();
            // D: the comparison
            JUMP_IF(JCmpF, ScriptOps::Compare(static_cast<Op>(pc->D), R(pc->A).FX.V, R(pc->B).FX.V), pc->C)

            // ---- Booleans and strings ----
        L_NotB:
            R(pc->A).I = R(pc->B).I == 0 ? 1 : 0;
            NEXT();
        L_AndB:
            R(pc->A).I = R(pc->B).I & R(pc->C).I;
            NEXT();
        L_OrB:
            R(pc->A).I = R(pc->B).I | R(pc->C).I;
            NEXT();
        L_XorB:
            R(pc->A).I = R(pc->B).I ^ R(pc->C).I;
            NEXT();
        L_Concat : {
            const QString& a = R(pc->B).S;
            const QString& b = R(pc->C).S;
            ScriptOps::CheckLength(a.size(), b.size());
            R(pc->A).SetStr(a + b);
            NEXT();
        }
        L_Append : {
            TScriptValue& t = R(pc->A);
            const QString& v = R(pc->B).S;
            ScriptOps::CheckLength(t.S.size(), v.size());
            t.S.append(v);
            NEXT();
        }
        L_CmpS:
            R(pc->A).I = ScriptOps::CmpResult(static_cast<Op>(pc->X),
                                              QString::compare(R(pc->B).S, R(pc->C).S, Qt::CaseSensitive));
            NEXT();
            JUMP_IF(JCmpS,
                    ScriptOps::CmpResult(static_cast<Op>(pc->D),
                                         QString::compare(R(pc->A).S, R(pc->B).S, Qt::CaseSensitive)),
                    pc->C)
#undef JUMP_IF
        L_LenS:
            R(pc->A).I = R(pc->B).S.size();
            NEXT();
        L_CharAt : {
            const QString& s = R(pc->B).S;
            const int64_t i = R(pc->C).I;
            // 1 <= i <= size as one comparison
            if (static_cast<uint64_t>(i - 1) >= static_cast<uint64_t>(s.size())) [[unlikely]]
                ScriptOps::StringRangeError();
            R(pc->A).I = s[static_cast<qsizetype>(i - 1)].unicode();
            NEXT();
        }
        L_ChrS:
            R(pc->A).SetStr(QString(QChar(static_cast<char16_t>(R(pc->B).I))));
            NEXT();

            // ---- arrays: B the array (or its cell's address, kRowFlag), C the index, D the lowest index
            // ----
#define ARR() ((pc->X & kRowFlag) ? *reinterpret_cast<TScriptValue*>(R(pc->B).I) : R(pc->B))
        // X: 1 for High, kRowFlag
        L_LenA : {
            const TScriptArrayData* d = ARR().ArrayData();
            R(pc->A).I = static_cast<int64_t>(d ? d->Count() : 0) - (pc->X & 1);
            NEXT();
        }
        L_LdElemU8:
            R(pc->A).I = ScriptStore::ReadAs<uint8_t>(ElementAt(ARR(), R(pc->C).I, pc->D));
            NEXT();
        L_LdElemU16:
            R(pc->A).I = ScriptStore::ReadAs<uint16_t>(ElementAt(ARR(), R(pc->C).I, pc->D));
            NEXT();
        L_LdElemI32:
            R(pc->A).I = ScriptStore::ReadAs<int32_t>(ElementAt(ARR(), R(pc->C).I, pc->D));
            NEXT();
        L_LdElemF64:
            R(pc->A).FX.V = ScriptStore::ReadAs<double>(ElementAt(ARR(), R(pc->C).I, pc->D));
            NEXT();
        L_LdElemI:
            R(pc->A).I = ScriptStore::LoadInt(ElementAt(ARR(), R(pc->C).I, pc->D), StoreOf(pc->X));
            NEXT();
        L_LdElemF:
            R(pc->A).FX.V = ScriptStore::LoadFloat(ElementAt(ARR(), R(pc->C).I, pc->D), StoreOf(pc->X));
            NEXT();
        L_LdElemS:
            R(pc->A).SetStr(static_cast<const TScriptValue*>(ElementAt(ARR(), R(pc->C).I, pc->D))->ToStr());
            NEXT();
        L_LdElemV:
            LoadCell(R(pc->A), *static_cast<const TScriptValue*>(ElementAt(ARR(), R(pc->C).I, pc->D)));
            NEXT();
        // A the value; X: the store, kStaticFlag for a static array, kCopyFlag for assignment copies
        L_StElemU8:
            ScriptStore::WriteAs<uint8_t>(
                ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                StoreOf(pc->X) == TScriptStore::Bool ? R(pc->A).I != 0 : static_cast<uint8_t>(R(pc->A).I));
            NEXT();
        // E: the constant stored
        L_StElemU8K:
            ScriptStore::WriteAs<uint8_t>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                          StoreOf(pc->X) == TScriptStore::Bool ? pc->E != 0
                                                                               : static_cast<uint8_t>(pc->E));
            NEXT();
        L_StElemI32K:
            ScriptStore::WriteAs<int32_t>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                          pc->E);
            NEXT();
        L_SwapV:
            std::swap(R(pc->A), R(pc->B));
            NEXT();
        // the register mostly holds a reference into the same array already (an argument in a
        // loop): then only the address changes, and nothing is counted
        L_ElemRef : {
            if (pc->X & kBareFlag) {
                void* at = ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag);
                R(pc->A) =
                    TScriptValue::RefTo(at, StoreOf(pc->X), nullptr, false, ARR().ArrayData()->RecordType());
                NEXT();
            }
            TScriptArrayData* d = ARR().ArrayData();
            void* at = ElementAt(ARR(), R(pc->C).I, pc->D);
            TScriptValue& ref = R(pc->A);
            if (ref.Kind == VK::Ref && ref.To.Keep == d && !ref.Aux && ref.Sub == (pc->X & 0xFF))
                ref.To.Addr = at;
            else
                ref = TScriptValue::RefTo(at, StoreOf(pc->X), d, false, d->RecordType());
            NEXT();
        }
        L_StElemI32:
            ScriptStore::WriteAs<int32_t>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                          static_cast<int32_t>(R(pc->A).I));
            NEXT();
        L_StElemF64:
            ScriptStore::WriteAs<double>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                         ScriptConv::Narrowed<double>(R(pc->A).FX.V));
            NEXT();
        L_StElemI:
            PutIntAt({ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag), StoreOf(pc->X)},
                     R(pc->A).I, StoreOf(pc->X) == TScriptStore::Bool);
            NEXT();
        L_StElemF:
            ScriptStore::PutFloat(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                  StoreOf(pc->X), R(pc->A).FX.V);
            NEXT();
        L_StElemS:
            static_cast<TScriptValue*>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag))
                ->SetStr(R(pc->A).S);
            NEXT();
        L_StElemV:
            StoreElement(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag, R(pc->A), pc->X & kCopyFlag);
            NEXT();
        L_LdElemR:
            LoadRecordElement(R(pc->A), ARR(), R(pc->C).I, pc->D);
            NEXT();
        L_StElemR:
            StoreRecordElement(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag, R(pc->A));
            NEXT();
        L_ElemAddr:
            R(pc->A).I =
                reinterpret_cast<intptr_t>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag));
            NEXT();
        // X: 1 to write
        L_RecAddr:
            R(pc->A).I = reinterpret_cast<intptr_t>(RecordBytes(R(pc->B), pc->X != 0));
            NEXT();
        // ---- a cell of an enclosing routine's frame: the display's X, the byte offset C ----
        L_GetUI:
            R(pc->A).I = Cell(c.Display[pc->X], pc->C).I;
            NEXT();
        L_SetUI:
            Cell(c.Display[pc->X], pc->C).I = R(pc->A).I;
            NEXT();
        L_UpAddr:
            R(pc->A).I = reinterpret_cast<intptr_t>(&Cell(c.Display[pc->X], pc->C));
            NEXT();
        L_CopyR:
            std::memmove(reinterpret_cast<void*>(R(pc->A).I), reinterpret_cast<const void*>(R(pc->B).I),
                         static_cast<size_t>(pc->E));
            NEXT();
        L_RefAt:
            R(pc->A) = TScriptValue::RefTo(reinterpret_cast<char*>(R(pc->B).I) + pc->E, StoreOf(pc->X),
                                           nullptr, false, static_cast<const TScriptType*>(pc->P));
            NEXT();

            // ---- Currency: scaled integers in value cells ----
        // X: kCurrencyCell when A always holds a Currency
        L_AddC:
            SetCurrency(R(pc->A), CurrencySum(R(pc->B).I, R(pc->C).I, false), pc->X);
            NEXT();
        L_SubC:
            SetCurrency(R(pc->A), CurrencySum(R(pc->B).I, R(pc->C).I, true), pc->X);
            NEXT();
        L_MulC:
            SetCurrency(R(pc->A), ScriptConv::CurrencyProduct(R(pc->B).I, R(pc->C).I), pc->X);
            NEXT();
        L_NegC:
            SetCurrency(R(pc->A), CurrencySum(0, R(pc->B).I, true), pc->X);
            NEXT();
        L_I2C:
            SetCurrency(R(pc->A), IntToCurrency(R(pc->B).I), pc->X);
            NEXT();
        L_C2F:
            R(pc->A).FX.V = static_cast<long double>(R(pc->B).I) / 10000;
            NEXT();
        L_F2C:
            SetCurrency(R(pc->A), ScriptConv::FloatToCurrency(R(pc->B).FX.V), pc->X);
            NEXT();
        L_LdElemC:
            SetCurrency(R(pc->A), ScriptStore::ReadAs<int64_t>(ElementAt(ARR(), R(pc->C).I, pc->D)),
                        static_cast<uint16_t>(pc->E));
            NEXT();
        L_StElemC:
            ScriptStore::WriteAs<int64_t>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                          R(pc->A).I);
            NEXT();
        L_LdRefC:
            LoadCurrencyRef(R(pc->A), R(pc->B), pc->X);
            NEXT();
        L_StRefC:
            StoreCurrencyRef(R(pc->B), R(pc->A), pc->X);
            NEXT();

            // ---- fields: B the record's address, C the field's offset ----
#define FIELD(off) (reinterpret_cast<char*>(R(pc->B).I) + (off))
        L_LdFldI32:
            R(pc->A).I = ScriptStore::ReadAs<int32_t>(FIELD(pc->C));
            NEXT();
        L_LdFldF64:
            R(pc->A).FX.V = ScriptStore::ReadAs<double>(FIELD(pc->C));
            NEXT();
        L_LdFldI:
            R(pc->A).I = ScriptStore::LoadInt(FIELD(pc->C), StoreOf(pc->X));
            NEXT();
        L_LdFldF:
            R(pc->A).FX.V = ScriptStore::LoadFloat(FIELD(pc->C), StoreOf(pc->X));
            NEXT();
        L_LdFldS:
            R(pc->A).SetStr(reinterpret_cast<const TScriptValue*>(FIELD(pc->C))->ToStr());
            NEXT();
        L_LdFldV:
            LoadCell(R(pc->A), *reinterpret_cast<const TScriptValue*>(FIELD(pc->C)));
            NEXT();
        L_StFldI32:
            ScriptStore::WriteAs<int32_t>(FIELD(pc->C), static_cast<int32_t>(R(pc->A).I));
            NEXT();
        L_StFldF64:
            ScriptStore::WriteAs<double>(FIELD(pc->C), ScriptConv::Narrowed<double>(R(pc->A).FX.V));
            NEXT();
        L_StFldI:
            PutIntAt({FIELD(pc->C), StoreOf(pc->X)}, R(pc->A).I, StoreOf(pc->X) == TScriptStore::Bool);
            NEXT();
        L_StFldF:
            ScriptStore::PutFloat(FIELD(pc->C), StoreOf(pc->X), R(pc->A).FX.V);
            NEXT();
        L_StFldS:
            reinterpret_cast<TScriptValue*>(FIELD(pc->C))->SetStr(R(pc->A).S);
            NEXT();
        L_StFldV:
            *reinterpret_cast<TScriptValue*>(FIELD(pc->C)) = Assigned(R(pc->A), pc->X & kCopyFlag);
            NEXT();
#undef FIELD
        // a field (at offset E) of a record element: the element's address and the field in one
        L_LdElemFldI32:
            R(pc->A).I =
                ScriptStore::ReadAs<int32_t>(static_cast<char*>(ElementAt(ARR(), R(pc->C).I, pc->D)) + pc->E);
            NEXT();
        L_LdElemFldF64:
            R(pc->A).FX.V =
                ScriptStore::ReadAs<double>(static_cast<char*>(ElementAt(ARR(), R(pc->C).I, pc->D)) + pc->E);
            NEXT();
        L_StElemFldI32:
            ScriptStore::WriteAs<int32_t>(
                static_cast<char*>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag)) + pc->E,
                static_cast<int32_t>(R(pc->A).I));
            NEXT();
        L_StElemFldF64:
            ScriptStore::WriteAs<double>(
                static_cast<char*>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag)) + pc->E,
                ScriptConv::Narrowed<double>(R(pc->A).FX.V));
            NEXT();
        // a field (at offset C) of the record in B: its address and the field in one
        L_LdRecFldI32:
            R(pc->A).I = ScriptStore::ReadAs<int32_t>(RecordBytes(R(pc->B), false) + pc->C);
            NEXT();
        L_LdRecFldF64:
            R(pc->A).FX.V = ScriptStore::ReadAs<double>(RecordBytes(R(pc->B), false) + pc->C);
            NEXT();
        L_StRecFldI32:
            ScriptStore::WriteAs<int32_t>(RecordBytes(R(pc->B), true) + pc->C,
                                          static_cast<int32_t>(R(pc->A).I));
            NEXT();
        L_StRecFldF64:
            ScriptStore::WriteAs<double>(RecordBytes(R(pc->B), true) + pc->C,
                                         ScriptConv::Narrowed<double>(R(pc->A).FX.V));
            NEXT();
#undef ARR

        // ---- calls: P the call, A the register of the result (none when negative), X its category ----
        // a script routine's code runs in this loop: its frame is pushed, and its return pops it;
        // CallSR: its record result made from the one A holds
        L_CallSR:
            if (static_cast<const TCallInfo*>(pc->P)->Entry) { // a plain frame, a record result
                STEP();
                TScriptValue* caller = fp;
                fp = PushPlainFrame<true>(c, pc, fp, rt);
                ReuseResult(Cell(caller, pc->A), fp[static_cast<const TCallInfo*>(pc->P)->R->ResultSlot]);
                goto call_plain;
            }
        L_CallS : {
            STEP();
            const TScriptRoutine* r = static_cast<const TCallInfo*>(pc->P)->R;
            if (!r->Code) [[unlikely]] {
                CallScript(c, *pc, fp);
                NEXT();
            }
            TScriptValue* caller = fp;
            fp = PushFrame(c, pc, fp, rt);
            if (pc->Op == TOp::CallSR)
                ReuseResult(Cell(caller, pc->A), fp[r->ResultSlot]);
            rt = r;
            cd = r->Code.get();
            pc = cd->Ins.data();
            goto * pc->H;
        }

        // a call of a routine with a plain frame: made from the call's own fields, arguments copied;
        // CallFR: some of them var ones
        L_CallF:
            STEP();
            fp = PushPlainFrame<false>(c, pc, fp, rt);
            goto call_plain;
        L_CallFR:
            STEP();
            fp = PushPlainFrame<true>(c, pc, fp, rt);
        call_plain : {
            const auto& call = *static_cast<const TCallInfo*>(pc->P);
            rt = call.R;
            cd = rt->Code.get();
            pc = call.Entry;
            if (ScriptJit::TCodeTier* tier = cd->Jit.get())
                if (const ScriptJit::TResume to = tier->Enter(c, *cd, rt, fp); to.Pc) {
                    const TLink& link = LinkOf(fp); // still there once popped, as RetF reads it
                    RESUME(to, link.CallerFp, link.Caller);
                }
            goto * pc->H;
        }
        // the return of a routine with a plain frame: nothing in it to release
        L_RetF:
            if (!rt)
                return nullptr;
            {
                const TLink& link = LinkOf(fp);
                const TIns* call = link.Call;
                if (call->A >= 0 && pc->B >= 0) {
                    if (pc->X & kIntResult)
                        Cell(link.CallerFp, call->A).I = R(pc->B).I;
                    else
                        TakeResult(R(pc->B), Cell(link.CallerFp, call->A), static_cast<TCat>(call->X));
                }
                if (rt->Spares) [[unlikely]]
                    ScriptFrame::KeepSpares(rt, fp);
                if (pc->X & kDropRefs)
                    ScriptFrame::Drop(rt, fp);
                if (pc->X & kDisplay)
                    c.Display[rt->Level] = link.Display;
                --c.Depth;
                c.Top = fp - 1;
                fp = link.CallerFp;
                c.Frame = fp;
                rt = link.Caller;
                cd = CodeOf(rt, entry);
                pc = call;
            }
            NEXT();

        L_CallH:
            Enter(c, *cd, pc);
            if (TScriptCall::TFailure* failure = CallHost(c, *pc, fp)) [[unlikely]]
                RAISE(RaiseFailure(c, s, entry, escaping, failure));
            NEXT();

        // ---- tree nodes: P the node, A the register of the value ----
        L_Exec:
            Enter(c, *cd, pc);
            static_cast<TScriptStmt*>(pc->P)->Exec(c);
            NEXT();
        L_EvalI:
            Enter(c, *cd, pc);
            R(pc->A).I = static_cast<TScriptExpr*>(pc->P)->EvalInt(c);
            NEXT();
        L_EvalB:
            Enter(c, *cd, pc);
            R(pc->A).I = static_cast<TScriptExpr*>(pc->P)->EvalBool(c) ? 1 : 0;
            NEXT();
        L_EvalF:
            Enter(c, *cd, pc);
            R(pc->A).FX.V = static_cast<TScriptExpr*>(pc->P)->EvalFloat(c);
            NEXT();
        L_EvalS:
            Enter(c, *cd, pc);
            R(pc->A).SetStr(static_cast<TScriptExpr*>(pc->P)->EvalStr(c));
            NEXT();
        L_EvalV:
            Enter(c, *cd, pc);
            R(pc->A) = static_cast<TScriptExpr*>(pc->P)->Eval(c);
            NEXT();
        // X: 1 for a Boolean target
        L_StoreI:
            Enter(c, *cd, pc);
            StoreInt(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).I, false);
            NEXT();
        L_StoreB:
            Enter(c, *cd, pc);
            StoreInt(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).I, true);
            NEXT();
        // X: 1 for a TDateTime target
        L_StoreF:
            Enter(c, *cd, pc);
            StoreFloat(c, static_cast<TScriptExpr*>(pc->P), R(pc->A).FX.V, pc->X != 0);
            NEXT();
        L_StoreS:
            Enter(c, *cd, pc);
            static_cast<TScriptExpr*>(pc->P)->Cell(c)->SetStr(R(pc->A).S);
            NEXT();
        // X: 1 when records and static arrays are copied
        L_StoreV:
            Enter(c, *cd, pc);
            StoreValue(c, static_cast<TScriptExpr*>(pc->P), R(pc->A), pc->X != 0);
            NEXT();

            // ---- Double arithmetic, each step rounded to a double as native code does it ----
// a and b the operands, the result stored by out
#define DOUBLE_OP(name, left, right, out, expr)                                                              \
    L_##name : {                                                                                             \
        const double a = (left), b = (right);                                                                \
        out = ScriptConv::FloatResult<double>(expr, a, b);                                                   \
        NEXT();                                                                                              \
    }
#define DOUBLE_FAMILY(suffix, right, out)                                                                    \
    DOUBLE_OP(Add##suffix, R(pc->B).D, right, out, a + b)                                                    \
    DOUBLE_OP(Sub##suffix, R(pc->B).D, right, out, a - b)                                                    \
    DOUBLE_OP(Mul##suffix, R(pc->B).D, right, out, a* b)                                                     \
    DOUBLE_OP(Div##suffix, R(pc->B).D, right, out,                                                           \
              b != 0 ? a / b : static_cast<double>(ScriptOps::FloatDivide(a, b)))
            DOUBLE_FAMILY(D, R(pc->C).D, R(pc->A).D)
            DOUBLE_FAMILY(DK, std::bit_cast<double>(pc->K), R(pc->A).D)
            DOUBLE_FAMILY(DF, static_cast<double>(R(pc->C).FX.V), R(pc->A).D)
            DOUBLE_FAMILY(DFW, static_cast<double>(R(pc->C).FX.V), R(pc->A).FX.V)
#undef DOUBLE_FAMILY
#undef DOUBLE_OP
#undef DOUBLE_RR
#undef DOUBLE_RK
        L_I2D:
            R(pc->A).D = static_cast<double>(R(pc->B).I);
            NEXT();
        // a float rounded to a double, and a double widened back
        L_F2D:
            R(pc->A).D = ScriptConv::Narrowed<double>(R(pc->B).FX.V);
            NEXT();
        L_D2F:
            R(pc->A).FX.V = R(pc->B).D;
            NEXT();
#define ARR() ((pc->X & kRowFlag) ? *reinterpret_cast<TScriptValue*>(R(pc->B).I) : R(pc->B))
        L_LdFldD:
            R(pc->A).D = ScriptStore::ReadAs<double>(reinterpret_cast<char*>(R(pc->B).I) + pc->C);
            NEXT();
        L_StFldD:
            ScriptStore::WriteAs<double>(reinterpret_cast<char*>(R(pc->B).I) + pc->C, R(pc->A).D);
            NEXT();
        L_LdElemD:
            R(pc->A).D = ScriptStore::ReadAs<double>(ElementAt(ARR(), R(pc->C).I, pc->D));
            NEXT();
        // B an array of dynamic arrays from 0, E the row's index, C the element's
        L_LdElem2D : {
            const auto* row = static_cast<const TScriptValue*>(ElementAt(R(pc->B), R(pc->E).I, 0));
            R(pc->A).D = ScriptStore::ReadAs<double>(ElementAt(*row, R(pc->C).I, pc->D));
            NEXT();
        }
        L_StElemD:
            ScriptStore::WriteAs<double>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag),
                                         R(pc->A).D);
            NEXT();
        L_LdElemFldD:
            R(pc->A).D =
                ScriptStore::ReadAs<double>(static_cast<char*>(ElementAt(ARR(), R(pc->C).I, pc->D)) + pc->E);
            NEXT();
        L_StElemFldD:
            ScriptStore::WriteAs<double>(
                static_cast<char*>(ElementToWrite(ARR(), R(pc->C).I, pc->D, pc->X & kStaticFlag)) + pc->E,
                R(pc->A).D);
            NEXT();
#undef ARR
        L_LdRecFldD:
            R(pc->A).D = ScriptStore::ReadAs<double>(RecordBytes(R(pc->B), false) + pc->C);
            NEXT();
        L_StRecFldD:
            ScriptStore::WriteAs<double>(RecordBytes(R(pc->B), true) + pc->C, R(pc->A).D);
            NEXT();
        } catch (const EScriptStopped& e) {
            bool caught = false;
            WITH_STATE(caught, Caught(c, s, entry, e, true));
            if (!caught)
                throw;
        } catch (const std::bad_alloc&) {
            // memory running out anywhere ends the run as its memory budget does
            bool caught = false;
            WITH_STATE(caught, CaughtOutOfMemory(c, s, entry, escaping));
            if (!caught)
                std::rethrow_exception(escaping);
        } catch (const std::exception& e) {
            bool caught = false;
            WITH_STATE(caught, Caught(c, s, entry, e, false));
            if (!caught)
                throw;
        }
    // an exception raised by the code that no part of this routine takes
raised:
    std::rethrow_exception(escaping);
#undef NEXT
#undef JUMP
#undef R
#undef WITH_STATE
#undef RAISE
#undef STEP
#undef BACK
#undef RESUME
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
    if (ScriptJit::Enabled())
        Jit = std::make_shared<ScriptJit::TCodeTier>(Ins.size());
}

int32_t TCaseTable::Find(int64_t v) const {
    if (!Dense.empty()) {
        const uint64_t k = static_cast<uint64_t>(v) - static_cast<uint64_t>(DenseLow);
        return k < Dense.size() ? Dense[k] : Else;
    }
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

void TCaseTable::MakeDense() {
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (const Range& r : Ranges)
        if (r.Low <= r.High) {
            low = std::min(low, r.Low);
            high = std::max(high, r.High);
        }
    if (low > high)
        return;
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    if (span >= kMaxDense)
        return;
    DenseLow = low;
    Dense.assign(span + 1, Else);
    // in reverse, so that of overlapping ranges the first wins
    for (auto r = Ranges.rbegin(); r != Ranges.rend(); ++r) {
        if (r->Low > r->High)
            continue;
        const uint64_t from = static_cast<uint64_t>(r->Low) - static_cast<uint64_t>(low);
        const uint64_t to = static_cast<uint64_t>(r->High) - static_cast<uint64_t>(low);
        std::fill(Dense.begin() + static_cast<ptrdiff_t>(from),
                  Dense.begin() + static_cast<ptrdiff_t>(to) + 1, r->Target);
    }
}

int32_t TCaseTable::Find(const QString& s) const {
    for (const auto& [text, target] : Texts)
        if (text == s)
            return target;
    return Else;
}

} // namespace ScriptVm
