#include "script/engine/jit/jit_compiler_impl.h"
#include "script/engine/jit/jit_tier.h"
#include "script/engine/vm/script_vm_reg.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The templates of calls between compiled routines: pushing the callee's frame with its arguments,
// the native call, the return into the caller's frame.
namespace ScriptJit {

namespace {

// A call's link, in the cell below the callee's frame (ScriptVm::TLink's fields).
constexpr int32_t kLinkCall = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, Call));
constexpr int32_t kLinkCallerFp = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, CallerFp));
constexpr int32_t kLinkCaller = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, Caller));
constexpr int32_t kLinkDisplay = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, Display));

// The record type of r's result when machine code may make and return it: simple fields only (a
// reused record is cleared as bytes).
const TScriptType* PlainRecordResult(const TScriptRoutine* r) {
    const TScriptType* t = r ? r->Result : nullptr;
    return t && t->Kind == TScriptTypeKind::Record && t->Plain && r->ResultSlot >= 0 ? t : nullptr;
}

// Whether every return of r's code gives an integer result: compiled, it leaves it in R9 for the
// caller to store, with no need to find the caller's register through the link.
bool IntResultInRegister(const TScriptRoutine* r) {
    if (!r || !r->Code)
        return false;
    bool any = false;
    for (const TIns& in : r->Code->Ins)
        if (in.Op == TOp::RetF) {
            if (in.B < 0 || !(in.X & ScriptVm::kIntResult))
                return false;
            any = true;
        }
    return any;
}

} // namespace

// PushPlainFrame, then the callee's machine code called natively. Every check comes first, leaving
// the call to the run loop with nothing changed: the steps run out, the next depth check (memory),
// the value stack full, the native stack near its limit, a callee without machine code (yet).
bool TRegionCompiler::EmitCall(const TIns& in, uint32_t i) {
    if (EmitExchange(in, i))
        return true;
    bool inlined = false;
    if (!EmitInline(in, i, inlined))
        return false; // a callee's instruction without a template refuses the region, as its own would
    if (inlined)
        return true;
    const auto& call = *static_cast<const ScriptVm::TCallInfo*>(in.P);
    const TScriptRoutine* callee = call.R;
    const TCodeTier* tier = callee->Code ? callee->Code->Jit.get() : nullptr;
    // CallSR: the result made from the record the register A holds (ReuseResult)
    const TScriptType* record = in.Op == TOp::CallSR ? PlainRecordResult(callee) : nullptr;
    const int32_t resultAt = record ? callee->ResultSlot - call.InitAt : -1;
    if (!tier || !call.Entry || (in.Op == TOp::CallSR && (!record || in.A < 0)))
        return false;
    if (call.InitCells > 0 && !callee->TrivialInit)
        for (int32_t k = 0; k < call.InitCells; ++k)
            if (k != resultAt && !call.InitSrc[k].Trivial() && !callee->SpareSlot(call.InitAt + k))
                return false;
    FA.Test(kFuel, kFuel);
    FA.Jcc(TCond::LE, Exit(i));
    if (record)
        ReusableOrExit(in.A, record, i);
    for (const ScriptVm::TCallInfo::TArg& a : call.Args) // a reference passed on is copied when bare
        if (a.Pass == ScriptFrame::TPass::RecBytes) {
            RecordOrExit(a.Off, i);
        } else if (a.Kind == TScriptValueKind::Ref && a.PassOn && !a.Bare) {
            const TAsmLabel plain = FA.NewLabel();
            CmpByte(At(kFp, a.Off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
            FA.Jcc(TCond::NE, plain);
            BareRefOrExit(a.Off, i);
            FA.Bind(plain);
        }
    CallRoomOr(Exit(i));
    const bool self = callee == FRoutine;
    const void* native = self ? nullptr : *tier->NativeSlot(); // set once, for the life of the code
    if (native) {
        FA.MovImm(R9, reinterpret_cast<intptr_t>(native));
    } else if (!self) {
        FA.MovImm(RAX, reinterpret_cast<intptr_t>(tier->NativeSlot()));
        FA.Mov(R9, At(RAX));
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, Exit(i));
    }
    FrameTop(RAX);
    FA.Lea(RCX, At(RAX, call.Cells * kCell));
    FA.Alu(TAlu::Cmp, RCX, At(kCtx, FCtx.StackEnd));
    FA.Jcc(TCond::A, Exit(i));
    // from here on the call is made: the step, the frame's start
    FA.AluImm(TAlu::Sub, kFuel, 1);
    FA.Lea(R8, At(RAX, kCell));
    // the cells the frame starts with set: plain bytes, fixed once the routine is compiled; as for a
    // trivial frame, not the parameters (the arguments follow) nor the temporaries, which hold
    // simple values only in such a frame
    const auto* init = reinterpret_cast<const char*>(call.InitSrc);
    const auto params = static_cast<int32_t>(callee->Params.size());
    const int32_t initEnd =
        std::clamp(callee->TempFrom, std::max(params, callee->ResultSlot + 1), callee->FrameSize);
    for (int32_t q = 0; q < call.InitCells * kCell; q += 8) {
        const int32_t at = call.InitAt + q / kCell;
        if (q / kCell == resultAt || at < params || at >= initEnd || callee->SpareSlot(at))
            continue;
        int64_t word = 0;
        std::memcpy(&word, init + q, sizeof word);
        const TMem to = At(R8, call.InitAt * kCell + q);
        if (FitsImm32(word)) {
            FA.MovImm(to, static_cast<int32_t>(word));
        } else {
            FA.MovImm(RCX, word);
            FA.Mov(to, RCX);
        }
    }
    if (record)
        ReuseRecord(in.A, callee->ResultSlot * kCell, record);
    if (callee->Spares)
        for (const int slot : callee->DropSlots)
            if (callee->SpareSlot(slot))
                StartSpareSlot(callee, slot);
    int32_t cell = 0;
    for (const ScriptVm::TCallInfo::TArg& a : call.Args) {
        if (a.Pass == ScriptFrame::TPass::RecBytes)
            PassRecordBytes(a.Off, cell);
        else if (a.Kind == TScriptValueKind::Ref)
            PassRef(a, cell);
        else {
            if (a.Kind == TScriptValueKind::Float) { // the 80 bits, as the register holds them
                CopyF80(At(R8, cell), At(kFp, a.Off));
                FA.StoreImm(TWidth::B8, At(R8, cell + FL.Sub), static_cast<uint8_t>(TScriptFloatKind::Plain));
            } else {
                FA.Mov(RCX, At(kFp, a.Off));
                FA.Mov(At(R8, cell), RCX);
            }
            FA.StoreImm(TWidth::B8, At(R8, cell + FL.Kind), static_cast<uint8_t>(a.Kind));
        }
        cell += kCell;
    }
    FA.MovImm(RAX, reinterpret_cast<intptr_t>(&in));
    FA.Mov(At(R8, kLinkCall), RAX);
    FA.Mov(At(R8, kLinkCallerFp), kFp);
    if (FRoutine)
        FA.MovImm(RAX, reinterpret_cast<intptr_t>(FRoutine));
    else
        FA.Mov(RAX, kLoopRoutine);
    FA.Mov(At(R8, kLinkCaller), RAX);
    if (callee->Encloses) { // its nested routines find its frame in the display
        FA.Mov(RCX, At(kCtx, FCtx.DisplayOf(callee)));
        FA.Mov(At(R8, kLinkDisplay), RCX);
        FA.Mov(At(kCtx, FCtx.DisplayOf(callee)), R8);
    }
    FA.Mov(kFp, R8);
    if (self)
        FA.CallLabel(FAt[0]);
    else
        FA.CallReg(R9);
    // back from the callee's frame: a routine's ends where the callee's link begins
    if (FRoutine)
        FA.Lea(kFp, At(kFp, -(FRoutine->FrameSize + 1) * kCell));
    else
        FA.Mov(kFp, At(kFp, kLinkCallerFp));
    if (in.A >= 0 && IntResultInRegister(callee))
        FA.Mov(At(kFp, in.A), R9);
    DropCached(); // R10 and the red zone are the callee's
    return true;
}

// The slots: the loop's routine, the Depth at R12 (one less for a routine, whose body runs a call
// below its entry) and the call limit, the higher of the native stack's limit and the stack pointer
// at which the depth of a call reaches the next depth check.
void TRegionCompiler::EnterCalls() {
    FA.Push(kScratch);
    FA.Push(R12);
    FA.Push(RDX);
    FA.LoadS(TWidth::B32, RAX, At(kCtx, FCtx.Depth));
    if (FRoutine)
        FA.AluImm(TAlu::Sub, RAX, 1);
    FA.Push(RAX);
    FA.Push(RAX);
    FA.Mov(R12, RSP);
    FA.LoadS(TWidth::B32, RCX, At(kCtx, FCtx.NextDepthCheck));
    FA.Alu(TAlu::Sub, RCX, RAX);
    FA.AluImm(TAlu::Sub, RCX, 1); // the calls that may go on natively
    FA.ShiftImm(true, RCX, 3);
    FA.Mov(RAX, R12);
    FA.Alu(TAlu::Sub, RAX, RCX);
    const TAsmLabel above = FA.NewLabel();
    FA.Alu(TAlu::Cmp, RAX, At(kCtx, FCtx.StackLimit));
    FA.Jcc(TCond::AE, above);
    FA.Mov(RAX, At(kCtx, FCtx.StackLimit));
    FA.Bind(above);
    FA.Mov(kCallLimit, RAX);
}

void TRegionCompiler::LeaveCalls() {
    FA.Mov(RDX, kFp);
    FA.Mov(At(kCtx, FCtx.Frame), kFp);
    if (FRoutine) {
        FrameTop(RCX);
        FA.Mov(At(kCtx, FCtx.Top), RCX);
    }
    FA.Mov(RCX, R12);
    FA.Alu(TAlu::Sub, RCX, RSP);
    FA.ShiftImm(false, RCX, 3);
    FA.Alu(TAlu::Add, RCX, kDepthBase);
    FA.Store(TWidth::B32, At(kCtx, FCtx.Depth), RCX);
    PopCalls();
}

void TRegionCompiler::ReturnToRunLoop() {
    FA.Mov(At(kCtx, FFuel), kFuel);
    FA.AluImm(TAlu::Sub, At(kCtx, FCtx.Depth), 1, false);
    FA.Mov(RAX, At(kFp, kLinkCall));
    FA.Mov(RDX, At(kFp, kLinkCallerFp));
    if (IntResultInRegister(FRoutine)) {
        const TAsmLabel none = FA.NewLabel();
        FA.LoadS(TWidth::B32, RCX, At(RAX, static_cast<int32_t>(offsetof(TIns, A))));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::S, none);
        FA.Mov(At(RDX, RCX, 0), R9);
        FA.Bind(none);
    }
    FA.AluImm(TAlu::Add, RAX, static_cast<int32_t>(sizeof(TIns)));
    FA.Mov(At(kCtx, FCtx.Frame), RDX);
    FA.Lea(RCX, At(kFp, -kCell));
    FA.Mov(At(kCtx, FCtx.Top), RCX);
    PopCalls();
}

void TRegionCompiler::FrameTop(TGp dst) {
    if (FRoutine)
        FA.Lea(dst, At(kFp, FRoutine->FrameSize * kCell));
    else
        FA.Mov(dst, At(kCtx, FCtx.Top));
}

void TRegionCompiler::PopCalls() {
    FA.Lea(RSP, At(R12, 16));
    FA.Pop(RCX);
    FA.Pop(R12);
    FA.Pop(kScratch);
    FA.Ret();
}

void TRegionCompiler::CallRoomOr(TAsmLabel fail) {
    FA.Alu(TAlu::Cmp, RSP, kCallLimit);
    FA.Jcc(TCond::BE, fail);
}

// RetF's handler, then a native return, the frame left in kFp for the caller to step back from; in a
// loop, the run loop returns from the frame it runs in. The result into the caller's register when it
// is an integer (else the run loop takes it), var parameters' references released in the run loop.
bool TRegionCompiler::EmitReturn(const TIns& in, uint32_t i) {
    if (!FRoutine) {
        FA.Jmp(Exit(i));
        return true;
    }
    // a record result moves into the caller's register, which must hold nothing to release
    const bool record = in.B >= 0 && PlainRecordResult(FRoutine);
    if (record) {
        CmpByte(At(kFp, in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(RAX, At(kFp, kLinkCall));
        FA.LoadZ(TWidth::B16, RDX, At(RAX, static_cast<int32_t>(offsetof(TIns, X))));
        FA.AluImm(TAlu::Cmp, RDX, static_cast<int32_t>(ScriptVm::TCat::Value));
        FA.Jcc(TCond::NE, Exit(i));
        FA.LoadS(TWidth::B32, RCX, At(RAX, static_cast<int32_t>(offsetof(TIns, A))));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::S, Exit(i)); // a result no one takes is released in the run loop
        FA.Mov(R8, At(kFp, kLinkCallerFp));
        CmpByte(At(R8, RCX, 0, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
        FA.Jcc(TCond::AE, Exit(i));
    }
    if (in.X & ScriptVm::kDropRefs) // ScriptFrame::Drop: nothing to do for bare references
        for (const int slot : FRoutine->DropSlots) {
            if ((record && slot * kCell == in.B) || FRoutine->SpareSlot(slot))
                continue;
            const TAsmLabel done = FA.NewLabel();
            CmpByte(At(kFp, slot * kCell + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
            FA.Jcc(TCond::B, done);
            CmpByte(At(kFp, slot * kCell + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
            FA.Jcc(TCond::NE, Exit(i));
            BareRefOrExit(slot * kCell, i);
            FA.Bind(done);
        }
    // ScriptFrame::KeepSpares, after every way to the run loop's return but its own: a slot's record
    // is kept or its count taken down only once no other slot can still leave
    if (FRoutine->Spares) {
        std::vector<int> spares;
        for (const int slot : FRoutine->DropSlots)
            if (FRoutine->SpareSlot(slot))
                spares.push_back(slot);
        for (size_t k = 0; k + 1 < spares.size(); ++k)
            SpareOrExit(spares[k], i);
        for (size_t k = 0; k < spares.size(); ++k)
            KeepSpare(spares[k], k + 1 == spares.size() ? &i : nullptr);
    }
    if (IntResultInRegister(FRoutine)) {
        FA.Mov(R9, At(kFp, in.B));
    } else if (in.B >= 0) {
        const TAsmLabel none = FA.NewLabel();
        FA.Mov(RAX, At(kFp, kLinkCall));
        FA.Mov(R8, At(kFp, kLinkCallerFp));
        FA.LoadS(TWidth::B32, RCX, At(RAX, static_cast<int32_t>(offsetof(TIns, A))));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::S, none);
        if (in.X & ScriptVm::kIntResult) {
            FA.Mov(RDX, At(kFp, in.B));
            FA.Mov(At(R8, RCX, 0), RDX);
        } else if (record) {
            for (int32_t q = 0; q < kCell; q += 8) {
                FA.Mov(RDX, At(kFp, in.B + q));
                FA.Mov(At(R8, RCX, 0, q), RDX);
            }
        } else {
            FloatResult(in, i);
        }
        FA.Bind(none);
    }
    if (in.X & ScriptVm::kDisplay) {
        FA.Mov(RDX, At(kFp, kLinkDisplay));
        FA.Mov(At(kCtx, FCtx.DisplayOf(FRoutine)), RDX);
    }
    FA.Ret();
    return true;
}

void TRegionCompiler::StartSpareSlot(const TScriptRoutine* callee, int slot) {
    const int32_t off = slot * kCell;
    const TScriptValue& init = callee->FrameInit[static_cast<size_t>(slot)];
    const TAsmLabel take = FA.NewLabel(), done = FA.NewLabel();
    FA.MovImm(RAX, reinterpret_cast<intptr_t>(&callee->Spares[static_cast<size_t>(slot)]));
    CmpByte(At(RAX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    FA.Jcc(TCond::E, take);
    // none kept: the default, a record shared with the routine's defaults, or nothing
    FA.MovImm(RCX, reinterpret_cast<intptr_t>(&init));
    for (int32_t q = 0; q < kCell; q += 8) {
        FA.Mov(RDX, At(RCX, q));
        FA.Mov(At(R8, off + q), RDX);
    }
    if (init.Kind == TScriptValueKind::Record && init.H) {
        FA.MovImm(RCX, reinterpret_cast<intptr_t>(init.H));
        FA.AluImm(TAlu::Add, At(RCX, FL.Refs), 1, false);
    }
    FA.Jmp(done);
    // the kept record (a record value is its payload and its kind), its fields cleared for a local (a
    // register's is written whole before it is read); the spare left empty
    FA.Bind(take);
    FA.Mov(RCX, At(RAX));
    FA.Mov(At(R8, off), RCX);
    FA.StoreImm(TWidth::B8, At(R8, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    FA.StoreImm(TWidth::B8, At(RAX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Empty));
    if (init.Kind == TScriptValueKind::Record && init.H) {
        const auto size = static_cast<int32_t>(static_cast<const TScriptRecordData*>(init.H)->Type()->Size);
        int32_t q = 0;
        for (; q + 8 <= size; q += 8)
            FA.MovImm(At(RCX, FL.RecBytes + q), 0);
        for (; q < size; ++q)
            FA.StoreImm(TWidth::B8, At(RCX, FL.RecBytes + q), 0);
    }
    FA.Bind(done);
}

void TRegionCompiler::SpareOrExit(int slot, uint32_t i) {
    const int32_t off = slot * kCell;
    const TAsmLabel done = FA.NewLabel();
    CmpByte(At(kFp, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
    FA.Jcc(TCond::B, done);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptValueKind::Record)); // the kind, still in RCX
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RAX, At(kFp, off));
    FA.Test(RAX, RAX);
    FA.Jcc(TCond::E, done);
    FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
    FA.AluImm(TAlu::Cmp, RCX, 1);
    FA.Jcc(TCond::NE, done);
    // alone: kept when the spare is free, else freed by the run loop
    FA.MovImm(RDX, reinterpret_cast<intptr_t>(&FRoutine->Spares[static_cast<size_t>(slot)]));
    CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
    FA.Jcc(TCond::AE, Exit(i));
    FA.Bind(done);
}

void TRegionCompiler::KeepSpare(int slot, const uint32_t* exitAt) {
    const int32_t off = slot * kCell;
    const TAsmLabel done = FA.NewLabel(), shared = FA.NewLabel();
    if (exitAt) { // SpareOrExit's checks in the same pass: nothing after it leaves
        CmpByte(At(kFp, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
        FA.Jcc(TCond::B, done);
        FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptValueKind::Record)); // the kind, still in RCX
    } else {
        CmpByte(At(kFp, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    }
    FA.Jcc(TCond::NE, exitAt ? Exit(*exitAt) : done);
    FA.Mov(RAX, At(kFp, off));
    FA.Test(RAX, RAX);
    FA.Jcc(TCond::E, done);
    FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
    FA.AluImm(TAlu::Cmp, RCX, 1);
    FA.Jcc(TCond::NE, shared);
    FA.MovImm(RDX, reinterpret_cast<intptr_t>(&FRoutine->Spares[static_cast<size_t>(slot)]));
    if (exitAt) {
        CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
        FA.Jcc(TCond::AE, Exit(*exitAt));
    }
    FA.Mov(At(RDX), RAX); // the payload and the kind: no count changes hands
    FA.StoreImm(TWidth::B8, At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    FA.Jmp(done);
    FA.Bind(shared); // a record others hold too: this one reference less
    FA.AluImm(TAlu::Sub, At(RAX, FL.Refs), 1, false);
    FA.Bind(done);
}

// std::swap(R(A), R(B))
void TRegionCompiler::EmitSwap(const TIns& in) {
    for (int32_t q = 0; q < kCell; q += 8) {
        FA.Mov(RAX, R(in.A + q));
        FA.Mov(RCX, R(in.B + q));
        FA.Mov(R(in.A + q), RCX);
        FA.Mov(R(in.B + q), RAX);
    }
}

// TakeResult of a float result (R(B), of the call in RAX) into the caller's register at R8 + RCX
// when that is a float register, or a double one where the result was just made from a double (D2F
// right before: that double, which the result holds exactly); anything else in the run loop.
void TRegionCompiler::FloatResult(const TIns& in, uint32_t i) {
    FA.Lea(R9, At(R8, RCX, 0)); // RCX is scratch from here on
    CmpByte(At(kFp, in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Float));
    FA.Jcc(TCond::NE, Exit(i));
    FA.LoadZ(TWidth::B16, RDX, At(RAX, static_cast<int32_t>(offsetof(TIns, X))));
    FA.AluImm(TAlu::Cmp, RDX, static_cast<int32_t>(ScriptVm::TCat::Float));
    const int32_t from = DoubleMadeBefore(in, i);
    if (from < 0) {
        FA.Jcc(TCond::NE, Exit(i));
        CopyF80(At(R9), At(kFp, in.B));
        return;
    }
    const TAsmLabel dbl = FA.NewLabel(), done = FA.NewLabel();
    FA.Jcc(TCond::NE, dbl);
    CopyF80(At(R9), At(kFp, in.B));
    FA.Jmp(done);
    FA.Bind(dbl);
    FA.AluImm(TAlu::Cmp, RDX, static_cast<int32_t>(ScriptVm::TCat::Dbl));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RCX, At(kFp, from));
    FA.Mov(At(R9), RCX);
    FA.Bind(done);
}

// The register of the double the return i's result was made from by the instruction before it
// (which D2F's template leaves there), or -1.
int32_t TRegionCompiler::DoubleMadeBefore(const TIns& in, uint32_t i) const {
    if (in.Op != TOp::RetF || i <= FHead || i > FBack || FTarget[i - FHead])
        return -1;
    const TIns& before = FCode->Ins[i - 1];
    return before.Op == TOp::D2F && before.A == in.B && before.B != in.B ? before.B : -1;
}

// The reference in the cell at off holds nothing alive and pins nothing, else the exit of i.
void TRegionCompiler::BareRefOrExit(int32_t off, uint32_t i) {
    FA.Mov(RCX, At(kFp, off + FL.RefKeep));
    FA.Test(RCX, RCX);
    FA.Jcc(TCond::NE, Exit(i));
    FA.LoadS(TWidth::B32, RCX, At(kFp, off + FL.Aux));
    FA.Test(RCX, RCX);
    FA.Jcc(TCond::NE, Exit(i));
}

// PassRegRef into the cell at off of the frame in R8: the bare reference the register holds
// copied (Bare: any, keeping nothing), or a reference to the register.
void TRegionCompiler::PassRef(const ScriptVm::TCallInfo::TArg& a, int32_t off) {
    const TAsmLabel make = FA.NewLabel(), done = FA.NewLabel();
    if (a.PassOn && a.Bare) {
        CmpByte(R(a.Off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, make);
        CopyBareRef(a.Off, off);
        FA.Jmp(done);
    } else if (a.PassOn) {
        CmpByte(At(kFp, a.Off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, make);
        for (int32_t q = 0; q < kCell; q += 8) {
            FA.Mov(RCX, At(kFp, a.Off + q));
            FA.Mov(At(R8, off + q), RCX);
        }
        FA.Jmp(done);
    }
    FA.Bind(make);
    FA.Lea(RCX, At(kFp, a.Off));
    FA.Mov(At(R8, off), RCX);
    FA.MovImm(At(R8, off + FL.RefKeep), 0);
    FA.MovImm(At(R8, off + FL.RefType), 0);
    FA.StoreImm(TWidth::B8, At(R8, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.StoreImm(TWidth::B8, At(R8, off + FL.Sub), static_cast<uint8_t>(TScriptStore::Value));
    FA.StoreImm(TWidth::B32, At(R8, off + FL.Aux), 0);
    FA.Bind(done);
}

// The register at off holds a reference or a record, else the exit of i.
void TRegionCompiler::RecordOrExit(int32_t off, uint32_t i) {
    const TAsmLabel ok = FA.NewLabel();
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::E, ok);
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RCX, R(off));
    FA.Test(RCX, RCX);
    FA.Jcc(TCond::E, Exit(i));
    FA.Bind(ok);
}

// ScriptVm::PassRecordBytes of the register at from (checked by RecordOrExit) into the cell at
// off of the frame in R8: the reference's target, or the record's bytes, keeping nothing.
void TRegionCompiler::PassRecordBytes(int32_t from, int32_t off) {
    const TAsmLabel record = FA.NewLabel(), done = FA.NewLabel();
    CmpByte(R(from + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::NE, record);
    CopyBareRef(from, off);
    FA.Jmp(done);
    FA.Bind(record);
    FA.Mov(RAX, R(from));
    FA.Mov(RCX, At(RAX, FL.RecType));
    FA.Lea(RAX, At(RAX, FL.RecBytes));
    BareRef(off, RAX, RCX);
    FA.StoreImm(TWidth::B8, At(R8, off + FL.Sub), static_cast<uint8_t>(TScriptStore::Rec));
    FA.Bind(done);
}

// The reference in the register at from copied into the cell at off of the frame in R8,
// keeping nothing.
void TRegionCompiler::CopyBareRef(int32_t from, int32_t off) {
    FA.Mov(RAX, R(from));
    FA.Mov(RCX, R(from + FL.RefType));
    BareRef(off, RAX, RCX);
    FA.LoadZ(TWidth::B8, RCX, R(from + FL.Sub));
    FA.Store(TWidth::B8, At(R8, off + FL.Sub), RCX);
}

// A reference to addr of the type into the cell at off of the frame in R8, keeping nothing
// (its store left to the caller).
void TRegionCompiler::BareRef(int32_t off, TGp addr, TGp type) {
    FA.Mov(At(R8, off), addr);
    FA.Mov(At(R8, off + FL.RefType), type);
    FA.MovImm(At(R8, off + FL.RefKeep), 0);
    FA.StoreImm(TWidth::B8, At(R8, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.StoreImm(TWidth::B32, At(R8, off + FL.Aux), 0);
}

// The register at off holds a record of type t no one else holds, else the exit of i.
void TRegionCompiler::ReusableOrExit(int32_t off, const TScriptType* t, uint32_t i) {
    RecordValueOrExit(off, RAX, true, i);
    FA.MovImm(RCX, reinterpret_cast<intptr_t>(t));
    FA.Alu(TAlu::Cmp, RCX, At(RAX, FL.RecType));
    FA.Jcc(TCond::NE, Exit(i));
}

void TRegionCompiler::RecordValueOrExit(int32_t off, TGp to, bool alone, uint32_t i) {
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(to, R(off));
    FA.Test(to, to);
    FA.Jcc(TCond::E, Exit(i));
    if (!alone)
        return;
    FA.LoadS(TWidth::B32, RCX, At(to, FL.Refs));
    FA.AluImm(TAlu::Cmp, RCX, 1);
    FA.Jcc(TCond::NE, Exit(i));
}

// ScriptVm::ReuseResult: the record of the register at from, its fields cleared, moved into the
// cell at off of the frame in R8; the register left empty.
void TRegionCompiler::ReuseRecord(int32_t from, int32_t off, const TScriptType* t) {
    FA.Mov(RAX, R(from));
    int32_t q = 0;
    for (; q + 8 <= static_cast<int32_t>(t->Size); q += 8)
        FA.MovImm(At(RAX, FL.RecBytes + q), 0);
    for (; q < static_cast<int32_t>(t->Size); ++q)
        FA.StoreImm(TWidth::B8, At(RAX, FL.RecBytes + q), 0);
    for (q = 0; q < kCell; q += 8) {
        FA.Mov(RCX, R(from + q));
        FA.Mov(At(R8, off + q), RCX);
    }
    FA.MovImm(R(from), 0);
    FA.StoreImm(TWidth::B8, R(from + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Empty));
}

} // namespace ScriptJit
