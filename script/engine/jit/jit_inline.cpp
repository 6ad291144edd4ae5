#include "script/engine/jit/jit_compiler_impl.h"
#include "script/engine/jit/jit_tier.h"
#include "script/engine/vm/script_vm_reg.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <set>

// Calls of small routines compiled in place. Such a routine (a dot product, a length, scaling a
// vector) reads its parameters, computes into its own cells and writes at most fields of its var
// record parameters, so its code runs on the caller's registers where the call would pass them, and
// on cells of the free value stack above the caller's frame for the rest. Whatever leaves its code
// early (a fault, a float that is no finite number, a check) runs the call again in the run loop,
// which finds everything as it was before the call: each field written so far gets back the bytes
// it held, saved beside the callee's cells before the write.
namespace ScriptJit {

namespace {

// more instructions than this gain too little from the call they save
constexpr size_t kInlineMost = 24;

std::atomic<uint64_t> gCallsInlined{0};

bool InRange(TOp op, TOp first, TOp last) {
    return op >= first && op <= last;
}

// A var record parameter, its fields read and written through the caller's register as the
// callee would through the reference the call passes.
bool VarRecord(const TScriptParam& p, const ScriptVm::TCallInfo::TArg& a) {
    return p.Mode == TScriptParamMode::Var && p.Type && p.Type->Kind == TScriptTypeKind::Record &&
           a.Pass == ScriptFrame::TPass::Ref;
}

// the bytes a saved field takes beside the callee's cells: its address and what it held
constexpr int32_t kUndoBytes = 16;

// The register cells of a callee's parameters: the caller's register each one stands for, and
// whether it passes a record (read through RecordBytes), an integer variable by reference (IntRef:
// read and written by LdRefI and StRefI alone; Held: the caller's register holds the reference,
// else it is the variable) or a plain value.
struct TParamCell {
    int32_t Caller = -1;
    bool Record = false;
    bool IntRef = false, Held = false;
    bool FloatRef = false;    // a Double by reference, read and written by LdRefF and StRefF alone
    bool CurrencyRef = false; // a Currency by reference, read and written by LdRefC and StRefC alone
};

// What an inlined callee may run once it has written through an integer reference: nothing that
// leaves early, as the run loop would run the call again on what it wrote.
bool NeverLeaves(TOp op) {
    return op == TOp::LdRefI || op == TOp::StRefI || op == TOp::MovI || op == TOp::SetI ||
           InRange(op, TOp::AddI32, TOp::MulI64K) || op == TOp::CmpI || op == TOp::CmpIK;
}

// An operation on a double and a float parameter whose argument is a constant made into the same
// operation on the constant's double (Scale(b, 0.999): no conversion in each call).
bool ConstantParam(const std::map<int32_t, TParamCell>& params, const std::map<int32_t, int64_t>& constants,
                   TIns& t) {
    const auto p = params.find(t.C);
    const auto k = p == params.end() || p->second.Record ? constants.end() : constants.find(p->second.Caller);
    if (k == constants.end())
        return false;
    t.Op = static_cast<TOp>(static_cast<int>(t.Op) - static_cast<int>(TOp::AddDF) +
                            static_cast<int>(TOp::AddDK));
    t.K = k->second;
    return true;
}

// Whether code is t := x; x := y; y := t on the records of its two parameters (the cells 0 and kCell)
// through a local record t, each copy of size bytes, with nothing else kept: the exchange of the two.
bool ExchangesParams(const TCode& code, int32_t& size) {
    const std::vector<TIns>& ins = code.Ins;
    if (ins.size() != 10 || ins[9].Op != TOp::RetF || ins[9].B >= 0)
        return false;
    int32_t to[3], from[3];
    for (size_t k = 0; k < 3; ++k) {
        const TIns &dst = ins[3 * k], &src = ins[3 * k + 1], &copy = ins[3 * k + 2];
        if (dst.Op != TOp::RecAddr || src.Op != TOp::RecAddr || copy.Op != TOp::CopyR || dst.X == 0 ||
            src.X != 0 || copy.A != dst.A || copy.B != src.A || dst.A == src.A || copy.E <= 0 ||
            (k > 0 && copy.E != size))
            return false;
        size = copy.E;
        to[k] = dst.B;
        from[k] = src.B;
    }
    const int32_t x = from[0], y = from[1], t = to[0];
    const bool params = (x == 0 && y == kCell) || (x == kCell && y == 0);
    if (!params || t < 2 * kCell || to[1] != x || to[2] != y || from[2] != t)
        return false;
    for (size_t k = 0; k < 9; ++k) // the addresses found go to cells of their own
        if (ins[k].Op == TOp::RecAddr && (ins[k].A < 2 * kCell || ins[k].A == t))
            return false;
    return true;
}

} // namespace

bool TRegionCompiler::ExchangeCall(const TIns& in, int32_t& size) const {
    const auto& call = *static_cast<const ScriptVm::TCallInfo*>(in.P);
    const TScriptRoutine* r = call.R;
    if (in.Op == TOp::CallSR || in.A >= 0 || !r || !r->Code || r->Encloses || r->Params.size() != 2 ||
        call.Args.size() != 2 || !ExchangesParams(*r->Code, size))
        return false;
    for (size_t k = 0; k < 2; ++k)
        if (!VarRecord(r->Params[k], call.Args[k]) || call.Args[k].Kind != TScriptValueKind::Ref)
            return false;
    return true;
}

bool TRegionCompiler::EmitExchange(const TIns& in, uint32_t i) {
    const auto& call = *static_cast<const ScriptVm::TCallInfo*>(in.P);
    int32_t size = 0;
    if (!ExchangeCall(in, size))
        return false;
    // the call's own checks, then each record found to write before either is written
    FA.Test(kFuel, kFuel);
    FA.Jcc(TCond::LE, Exit(i));
    CallRoomOr(Exit(i));
    TIns find = in;
    for (size_t k = 0; k < 2; ++k) {
        const ScriptVm::TCallInfo::TArg& a = call.Args[k];
        if (!a.PassOn) { // the variable itself, not what a reference it may hold names
            CmpByte(R(a.Off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
            FA.Jcc(TCond::NE, Exit(i));
        }
        find.B = a.Off;
        FindRecordBytes(find, true, i);
        if (k == 0)
            FA.Mov(RDX, RAX);
    }
    const auto at = [](TGp base, int32_t q) { return At(base, q); };
    int32_t q = 0;
    for (; q + 8 <= size; q += 8) {
        FA.Mov(RCX, at(RDX, q));
        FA.Mov(R8, at(RAX, q));
        FA.Mov(at(RDX, q), R8);
        FA.Mov(at(RAX, q), RCX);
    }
    for (const auto& [bytes, width] : {std::pair{4, TWidth::B32}, {2, TWidth::B16}, {1, TWidth::B8}})
        if (size - q >= bytes) {
            FA.LoadZ(width, RCX, at(RDX, q));
            FA.LoadZ(width, R8, at(RAX, q));
            FA.Store(width, at(RDX, q), R8);
            FA.Store(width, at(RAX, q), RCX);
            q += bytes;
        }
    FA.AluImm(TAlu::Sub, kFuel, 1);
    DropCached();
    gCallsInlined.fetch_add(1, std::memory_order_relaxed);
    return true;
}

struct TRegionCompiler::TInlined {
    TCode Code;             // the callee's code with its cells moved (see Move)
    int32_t Bytes = 0;      // the callee's cells above the scratch offset
    size_t Body = 0;        // the instructions run in place; the rest make and return the result
    int32_t Double = -1;    // the double the result was made of, taken as one by the caller (TCat::Dbl)
    int32_t Float = -1;     // the result's 80-bit register, taken as such by the caller (TCat::Float)
    int32_t Int = -1;       // the result's integer register (an Integer or a Boolean result)
    int32_t Writes = 0;     // the fields the body writes, each saved first (see SaveForUndo)
    std::set<int32_t> Refs; // the caller's registers holding references the body reads and writes through
    std::set<int32_t> FloatRefs; // those of them naming floats
};

// Whether the call in may run in place, and the callee's code moved for it: each parameter to the
// caller's register it stands for, every other cell c of the callee to kScratchMark + c. Only
// straight code that writes nothing but its own cells and fields of its record parameters, and
// reads none of its cells before writing it, qualifies.
bool TRegionCompiler::PlanInline(const TIns& in, uint32_t i, TInlined& plan) const {
    const auto& call = *static_cast<const ScriptVm::TCallInfo*>(in.P);
    const TScriptRoutine* r = call.R;
    if (in.Op == TOp::CallSR || !r || r == FRoutine || !r->Code || r->Encloses)
        return false;
    const TCode& code = *r->Code;
    const size_t n = code.Ins.size();
    if (n < 2 || n > kInlineMost || code.Ins.back().Op != TOp::RetF || code.Part.size() != n ||
        call.Args.size() != r->Params.size() || r->FrameSize * int64_t{kCell} >= kScratchMark)
        return false;
    std::map<int32_t, TParamCell> params;
    int32_t cell = 0;
    for (size_t k = 0; k < call.Args.size(); ++k) {
        const ScriptVm::TCallInfo::TArg& a = call.Args[k];
        const bool record = a.Kind == TScriptValueKind::Ref &&
                            (a.Pass == ScriptFrame::TPass::RecBytes || VarRecord(r->Params[k], a));
        const bool byRef = !record && a.Kind == TScriptValueKind::Ref && a.Pass == ScriptFrame::TPass::Ref &&
                           r->Params[k].Type;
        const bool intRef = byRef && r->Params[k].Type->IsInteger();
        const bool floatRef = byRef && r->Params[k].Type->Kind == TScriptTypeKind::Double;
        const bool currencyRef = byRef && r->Params[k].Type->Kind == TScriptTypeKind::Currency;
        if (!record && !intRef && !floatRef && !currencyRef && a.Kind != TScriptValueKind::Float &&
            a.Kind != TScriptValueKind::Int && a.Kind != TScriptValueKind::Currency)
            return false;
        params[cell] = {a.Off,    record,     intRef, (intRef || floatRef || currencyRef) && a.PassOn,
                        floatRef, currencyRef};
        cell += kCell;
    }
    const std::map<int32_t, int64_t> constants = ConstantArgs(i);
    std::set<int32_t> written, finite; // finite: doubles no arithmetic of the run loop leaves infinite
    const auto read = [&](int32_t& off, bool record) {
        if (const auto p = params.find(off); p != params.end()) {
            off = p->second.Caller;
            return p->second.Record == record && !p->second.IntRef && !p->second.FloatRef &&
                   !p->second.CurrencyRef;
        }
        const bool ok = !record && written.count(off) > 0;
        off += kScratchMark;
        return ok;
    };
    const auto write = [&](int32_t& off, bool isFinite) {
        if (off < 0 || off >= r->FrameSize * kCell || params.count(off))
            return false;
        written.insert(off);
        if (isFinite)
            finite.insert(off);
        else
            finite.erase(off);
        off += kScratchMark;
        return true;
    };
    plan.Code.Ins.reserve(n);
    bool wroteOut = false; // through a reference
    // A load (or store) through a var parameter's reference: through the caller's reference while it is
    // held, or a move from (or to) the caller's variable itself.
    const auto throughRef = [&](TIns& t, bool load, bool isFloat) {
        const auto p = params.find(t.B);
        const bool ok = p != params.end() && (isFloat ? p->second.FloatRef : p->second.IntRef) &&
                        (load ? write(t.A, false) : read(t.A, false));
        if (ok && p->second.Held) {
            t.B = p->second.Caller;
            plan.Refs.insert(t.B);
            if (isFloat)
                plan.FloatRefs.insert(t.B);
        } else if (ok) {
            t.Op = isFloat ? TOp::MovF : TOp::MovI;
            t.B = load ? p->second.Caller : t.A;
            t.A = load ? t.A : p->second.Caller;
        }
        wroteOut = wroteOut || !load;
        return ok;
    };
    // The same for a Currency: its own instructions check the caller's reference, or a move of the
    // value alone from (or to) the caller's variable, which holds a Currency.
    const auto throughCurrencyRef = [&](TIns& t, bool load) {
        const auto p = params.find(t.B);
        const bool ok =
            p != params.end() && p->second.CurrencyRef && (load ? write(t.A, false) : read(t.A, false));
        if (ok && p->second.Held) {
            t.B = p->second.Caller;
        } else if (ok) {
            t.Op = TOp::MovI;
            t.B = load ? p->second.Caller : t.A;
            t.A = load ? t.A : p->second.Caller;
        }
        wroteOut = wroteOut || !load;
        return ok;
    };
    for (size_t j = 0; j + 1 < n; ++j) {
        TIns t = code.Ins[j];
        const TOp op = t.Op;
        bool ok = false;
        if (wroteOut && !NeverLeaves(op))
            return false;
        if (op == TOp::LdRecFldD || op == TOp::LdRecFldI32)
            ok = read(t.B, true) && write(t.A, false);
        else if (op == TOp::I2D || op == TOp::F2D)
            ok = read(t.B, false) && write(t.A, true);
        else if (op == TOp::D2F)
            ok = read(t.B, false) && write(t.A, false);
        else if (InRange(op, TOp::AddDF, TOp::DivDF) && ConstantParam(params, constants, t))
            ok = read(t.B, false) && write(t.A, true);
        else if (InRange(op, TOp::AddD, TOp::DivD) || InRange(op, TOp::AddDF, TOp::DivDF))
            ok = read(t.B, false) && read(t.C, false) && write(t.A, true);
        else if (InRange(op, TOp::AddDK, TOp::DivDK))
            ok = read(t.B, false) && write(t.A, true);
        else if (InRange(op, TOp::AddDFW, TOp::DivDFW)) // the result widened into an 80-bit register
            ok = read(t.B, false) && read(t.C, false) && write(t.A, false);
        else if (op == TOp::StRecFldD || op == TOp::StRecFldI32)
            ok = read(t.A, false) && read(t.B, true) && ++plan.Writes > 0;
        else if (op == TOp::LdRecFldF64)
            ok = read(t.B, true) && write(t.A, false);
        else if (op == TOp::CmpI || op == TOp::CmpF || op == TOp::AndB || op == TOp::OrB || op == TOp::XorB)
            ok = read(t.B, false) && read(t.C, false) && write(t.A, false);
        else if (op == TOp::CmpIK || op == TOp::NotB || op == TOp::MovI)
            ok = read(t.B, false) && write(t.A, false);
        else if (InRange(op, TOp::AddI32, TOp::MulI64K)) // with a register C, then with a constant
            ok = read(t.B, false) &&
                 (op >= TOp::AddI32K && op <= TOp::MulI32K ? true
                  : op >= TOp::AddI64K                     ? true
                                                           : read(t.C, false)) &&
                 write(t.A, false);
        else if (op == TOp::SetI)
            ok = write(t.A, false);
        else if (op == TOp::LdRefI || op == TOp::StRefI)
            // through the caller's reference (checked before the body), or on its variable itself
            ok = throughRef(t, op == TOp::LdRefI, false);
        else if (op == TOp::LdRefF || (op == TOp::StRefF && t.X == 0))
            // the same for a Double, written last (the write leaves early only before it writes)
            ok = throughRef(t, op == TOp::LdRefF, true);
        else if (op == TOp::LdRefC || op == TOp::StRefC)
            ok = throughCurrencyRef(t, op == TOp::LdRefC);
        else if (op == TOp::AddC || op == TOp::SubC || op == TOp::MulC) // cells of Currencies (X)
            ok = read(t.B, false) && read(t.C, false) && write(t.A, false);
        else if (op == TOp::NegC || op == TOp::I2C)
            ok = read(t.B, false) && write(t.A, false);
        if (!ok)
            return false;
        plan.Code.Ins.push_back(t);
    }
    plan.Code.Where.assign(code.Where.begin(), code.Where.begin() + static_cast<ptrdiff_t>(n - 1));
    plan.Code.Part.assign(code.Part.begin(), code.Part.begin() + static_cast<ptrdiff_t>(n - 1));
    plan.Code.TempFrom = code.TempFrom == INT32_MAX ? INT32_MAX : code.TempFrom + kScratchMark;
    plan.Bytes = r->FrameSize * kCell;
    plan.Body = n - 1;
    const int32_t result = code.Ins.back().B;
    if (in.A < 0 || result < 0)
        return true;
    if (code.Ins.back().X & ScriptVm::kIntResult) { // taken as it is, by an integer register
        const auto cat = static_cast<ScriptVm::TCat>(in.X);
        if ((cat != ScriptVm::TCat::Int && cat != ScriptVm::TCat::Bool) || result % kCell != 0 ||
            !written.count(result))
            return false;
        plan.Int = result + kScratchMark;
        return true;
    }
    // the result as the run loop's return takes it: a float starting as one in the callee's frame
    const int32_t slot = result / kCell - call.InitAt;
    if ((code.Ins.back().X & ScriptVm::kIntResult) || result % kCell != 0 || slot < 0 ||
        slot >= call.InitCells || call.InitSrc[slot].Kind != TScriptValueKind::Float ||
        !written.count(result))
        return false;
    const auto cat = static_cast<ScriptVm::TCat>(in.X);
    if (cat == ScriptVm::TCat::Float) {
        plan.Float = result + kScratchMark;
        return true;
    }
    // a double widened for the return and narrowed again by the caller: the double itself
    const TIns& made = plan.Code.Ins.back();
    if (cat != ScriptVm::TCat::Dbl || made.Op != TOp::D2F || made.A != result + kScratchMark ||
        !finite.count(made.B - kScratchMark))
        return false;
    plan.Double = made.B;
    plan.Body = n - 2;
    return true;
}

int32_t TRegionCompiler::InlineRoom(const TIns& in, uint32_t i) const {
    TInlined plan;
    return PlanInline(in, i, plan) ? plan.Bytes + plan.Writes * kUndoBytes : -1;
}

void TRegionCompiler::PlanCallsInPlace() {
    if (FRoutine)
        return;
    int32_t room = -1;
    for (uint32_t i = FHead; i <= FBack; ++i) {
        if (!IsCall(FCode->Ins[i].Op))
            continue;
        const int32_t bytes = InlineRoom(FCode->Ins[i], i);
        if (bytes < 0)
            return;
        room = std::max(room, bytes);
    }
    FInlineRoom = room;
}

// The depth after a call against the next depth check (memory) and the native stack, and room for
// bytes on the value stack from its top, which kScratch holds from here on; fail when any is wanting.
void TRegionCompiler::CheckInlineRoom(int32_t bytes, TAsmLabel fail) {
    CallRoomOr(fail);
    FrameTop(kScratch);
    FA.Lea(RCX, At(kScratch, bytes));
    FA.Alu(TAlu::Cmp, RCX, At(kCtx, FCtx.StackEnd));
    FA.Jcc(TCond::A, fail);
}

void TRegionCompiler::EnterCallsInPlace() {
    if (FInlineRoom >= 0)
        CheckInlineRoom(FInlineRoom, FBail);
}

// The registers the float constants loaded right before the call i hold (none a jump reaches in
// between), each as the bits of the double the run loop narrows it to.
std::map<int32_t, int64_t> TRegionCompiler::ConstantArgs(uint32_t i) const {
    std::map<int32_t, int64_t> out;
    for (uint32_t k = i; k > FHead && !FTarget[k - FHead] && FCode->Ins[k - 1].Op == TOp::LdF; --k) {
        const TIns& ld = FCode->Ins[k - 1];
        const auto narrowed = static_cast<double>(static_cast<const TScriptValue*>(ld.P)->FX.V);
        out.emplace(ld.A, std::bit_cast<int64_t>(narrowed)); // a later load of the register wins
    }
    return out;
}

// The call's own checks first (the steps, the next depth check, room on the value stack for the
// callee's cells: made once on entry in a loop whose every call runs in place, as nothing changes
// the depth nor the value stack's top while it runs), then the callee's code on the moved cells,
// its result into the caller's register, and the step the call takes.
bool TRegionCompiler::EmitInline(const TIns& in, uint32_t i, bool& inlined) {
    TInlined plan;
    inlined = PlanInline(in, i, plan);
    if (!inlined)
        return true;
    FA.Test(kFuel, kFuel);
    FA.Jcc(TCond::LE, Exit(i));
    if (FInlineRoom < 0)
        CheckInlineRoom(plan.Bytes + plan.Writes * kUndoBytes, Exit(i));
    for (const int32_t ref : plan.Refs) // each reference names what it should, before anything is written
        if (plan.FloatRefs.count(ref))
            FloatRefOrExit(ref, i);
        else
            IntRefOrExit(ref, i);

    const TCode* code = FCode;
    const uint32_t head = FHead, back = FBack;
    std::vector<bool> keep = std::move(FKeep), target = std::move(FTarget);
    FCode = &plan.Code;
    FHead = 0;
    FBack = static_cast<uint32_t>(plan.Code.Ins.size() - 1);
    FTarget.assign(plan.Code.Ins.size(), false);
    FKeep = FloatsKept(plan.Code, FHead, FBack, FTarget);
    FInlineAt = i;
    FRefsChecked = plan.Refs;
    FUndoAt = plan.Bytes;
    DropCached();
    bool ok = true;
    for (uint32_t j = 0; ok && j < plan.Body; ++j) {
        const TIns& s = plan.Code.Ins[j];
        Settle(s, false);
        ok = Emit(s, j);
        Written(s);
    }
    if (ok) {
        InlineResult(in, plan);
        gCallsInlined.fetch_add(1, std::memory_order_relaxed);
    }
    FInlineAt = -1;
    FRefsChecked.clear();
    FUndo.clear();
    FCode = code;
    FHead = head;
    FBack = back;
    FKeep = std::move(keep);
    FTarget = std::move(target);
    DropCached();
    return ok;
}

// The field at RAX + field saved with its address in the next slot beside the inlined callee's
// cells, before the callee writes it.
void TRegionCompiler::SaveForUndo(TWidth width, int32_t field) {
    if (FInlineAt < 0)
        return;
    const int32_t slot = FUndoAt + static_cast<int32_t>(FUndo.size()) * kUndoBytes;
    if (width == TWidth::B64)
        FA.Mov(RCX, At(RAX, field));
    else
        FA.LoadZ(width, RCX, At(RAX, field));
    FA.Mov(At(kScratch, slot), RCX);
    FA.Mov(At(kScratch, slot + 8), RAX);
    FUndo.push_back({slot, field, width});
}

// An exit of an inlined callee that has written fields: they get back what they held, the last
// written first (two writes of one field leave it as it was before both), then the call's exit.
TAsmLabel TRegionCompiler::UndoFirst(TAsmLabel exit) {
    FUndoStubs.push_back({FA.NewLabel(), exit, FUndo});
    return FUndoStubs.back().Label;
}

void TRegionCompiler::EmitUndoStubs() {
    for (const TUndoStub& stub : FUndoStubs) {
        FA.Bind(stub.Label);
        for (auto it = stub.Writes.rbegin(); it != stub.Writes.rend(); ++it) {
            FA.Mov(RAX, At(kScratch, it->Slot + 8));
            FA.Mov(RCX, At(kScratch, it->Slot));
            if (it->Width == TWidth::B64)
                FA.Mov(At(RAX, it->Field), RCX);
            else
                FA.Store(it->Width, At(RAX, it->Field), RCX);
        }
        FA.Jmp(stub.Exit);
    }
}

uint64_t CallsInlined() {
    return gCallsInlined.load(std::memory_order_relaxed);
}

void TRegionCompiler::InlineResult(const TIns& in, const TInlined& plan) {
    if (plan.Double >= 0) {
        FA.Movsd(At(kFp, in.A), UseD(plan.Double, XMM0));
        FXmm.erase(plan.Double);
    }
    FlushF();
    FlushD();
    FConv.clear();
    if (plan.Float >= 0)
        CopyF80(At(kFp, in.A), R(plan.Float));
    if (plan.Int >= 0) {
        LoadI(RAX, plan.Int);
        StoreI(in.A, RAX);
    }
    FA.AluImm(TAlu::Sub, kFuel, 1);
}

} // namespace ScriptJit
