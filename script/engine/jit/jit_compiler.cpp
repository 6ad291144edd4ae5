#include "script/engine/jit/jit_compiler.h"

#include "script/engine/jit/jit_assembler.h"
#include "script/engine/jit/jit_layout.h"
#include "script/engine/jit/jit_tier.h"
#include "script/engine/script_expr_nodes.h"
#include "script/engine/script_nodes.h"
#include "script/engine/vm/script_vm.h"
#include "script/engine/vm/script_vm_reg.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

// Each instruction's template does what its handler in the run loop (script_vm.cpp) does, on the
// frame's cells in memory: the frame in RDI, the context in RSI, the context's steps left (Fuel) in
// R11 until the code returns, scratch in RAX, RCX, RDX, R8, R9 and XMM0..XMM2, an element's address
// in R10, the red zone below RSP as a spill slot. A check the handler would fail leaves through an
// exit that returns that instruction and the frame, with nothing changed yet.
//
// Code that calls (a routine, or a loop holding calls of routines) keeps no cell in a register:
// its entry saves R12 and pushes the routine running in the frame (the loop's third argument), and
// R12 keeps the stack pointer from then on. A call pushes the callee's frame as the run loop does
// and calls the callee's code natively; its return pops it and returns, with the instruction after
// the call and the caller's frame in RAX and RDX for an entry from the run loop. An exit anywhere,
// however deep in such calls, puts the stack pointer back from R12 and returns to the run loop,
// which finds every frame pushed so far in the value stack with its link and goes on in the
// innermost one.
namespace ScriptJit {

namespace {

using ScriptNodes::Op;
using ScriptVm::TCaseTable;
using ScriptVm::TCode;
using ScriptVm::TIns;
using ScriptVm::TMaskInfo;
using ScriptVm::TOp;

constexpr TGp kFp = RDI, kCtx = RSI, kFuel = R11;
constexpr int32_t kCell = static_cast<int32_t>(sizeof(TScriptValue));
// the registers that hold cells while a loop runs (saved and restored around it)
constexpr TGp kHomes[] = {RBX, R12, R13, R14, R15, RBP};
const TMem kSpill = At(RSP, -8);

bool FitsImm32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The conditions of signed integer comparisons, in the order of Eq, Ne, Lt, Le, Gt, Ge (of Op and of
// the JxxI and JxxIK instructions).
constexpr TCond kIntConds[] = {TCond::E, TCond::NE, TCond::L, TCond::LE, TCond::G, TCond::GE};

bool IntCond(Op op, TCond& out) {
    const auto k = static_cast<size_t>(op) - static_cast<size_t>(Op::Eq);
    if (op < Op::Eq || k >= std::size(kIntConds))
        return false;
    out = kIntConds[k];
    return true;
}

// How WrapToType narrows to an integer kind: the width and whether it sign-extends.
struct TWrap {
    TWidth Width = TWidth::B64;
    bool Signed = true;
};
TWrap WrapOf(TScriptTypeKind k) {
    switch (k) {
    case TScriptTypeKind::Integer:
        return {TWidth::B32, true};
    case TScriptTypeKind::Byte:
        return {TWidth::B8, false};
    case TScriptTypeKind::ShortInt:
        return {TWidth::B8, true};
    case TScriptTypeKind::Word:
    case TScriptTypeKind::Char:
        return {TWidth::B16, false};
    case TScriptTypeKind::SmallInt:
        return {TWidth::B16, true};
    case TScriptTypeKind::Cardinal:
        return {TWidth::B32, false};
    default:
        return {};
    }
}

// The context's fields the call templates read and write, by their offsets.
struct TContextAt {
    int32_t Top, StackEnd, StackLimit, Frame, Depth, NextDepthCheck;
    explicit TContextAt(const TScriptContext& c)
        : Top(TLayout::ContextOffset(c, &c.Top)), StackEnd(TLayout::ContextOffset(c, &c.StackEnd)),
          StackLimit(TLayout::ContextOffset(c, &c.StackLimit)), Frame(TLayout::ContextOffset(c, &c.Frame)),
          Depth(TLayout::ContextOffset(c, &c.Depth)),
          NextDepthCheck(TLayout::ContextOffset(c, &c.NextDepthCheck)) {}
};

// A call's link, in the cell below the callee's frame (ScriptVm::TLink's fields).
constexpr int32_t kLinkCall = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, Call));
constexpr int32_t kLinkCallerFp = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, CallerFp));
constexpr int32_t kLinkCaller = -kCell + static_cast<int32_t>(offsetof(ScriptVm::TLink, Caller));

bool IsCall(TOp op) {
    return op == TOp::CallF || op == TOp::CallFR || op == TOp::CallSR;
}

// The record type of r's result when machine code may make and return it: simple fields only (a
// reused record is cleared as bytes).
const TScriptType* PlainRecordResult(const TScriptRoutine* r) {
    const TScriptType* t = r ? r->Result : nullptr;
    return t && t->Kind == TScriptTypeKind::Record && t->Plain && r->ResultSlot >= 0 ? t : nullptr;
}

class TRegionCompiler {
public:
    // routine: the whole code of that routine; else the loop from head to back, calls is whether it
    // holds any
    TRegionCompiler(const TCode& code, uint32_t head, uint32_t back, const TScriptContext& c,
                    const TScriptRoutine* routine, bool calls)
        : FCode(code), FHead(head), FBack(back), FL(TLayout::Get()), FFuel(TLayout::FuelOffset(c)),
          FGlobals(TLayout::GlobalsOffset(c)), FCtx(c), FRoutine(routine), FCalls(calls || routine) {}

    // The region's code, or empty with refusedAt set when an instruction has no template; bodyAt: where
    // a routine's compiled calls enter.
    std::vector<uint8_t> Assemble(uint32_t& refusedAt, size_t* bodyAt = nullptr) {
        for (uint32_t i = FHead; i <= FBack; ++i)
            FAt.push_back(FA.NewLabel());
        MarkTargets();
        if (FCalls) {
            FA.Push(R12);
            FA.Push(RDX);
            FA.Mov(R12, RSP);
        }
        for (const auto& [off, reg] : FHome)
            FA.Push(reg);
        for (const auto& [off, reg] : FHome)
            FA.Mov(reg, At(kFp, off));
        FA.Mov(kFuel, At(kCtx, FFuel));
        if (FRoutine) { // the run loop's entry: the body called, its return leaves through the exit's end
            FA.CallLabel(FAt[0]);
            FA.Mov(At(kCtx, FFuel), kFuel);
            FA.Pop(RCX);
            FA.Pop(R12);
            FA.Ret();
            if (bodyAt)
                *bodyAt = FA.Size();
        }
        for (uint32_t i = FHead; i <= FBack; ++i) {
            FA.Bind(FAt[i - FHead]);
            if (FTarget[i - FHead])
                FCached.Valid = false;
            const TIns& in = FCode.Ins[i];
            if (!Emit(in, i)) {
                refusedAt = i;
                return {};
            }
            Written(in);
        }
        if (!FRoutine)
            FA.Jmp(To(FBack + 1));
        for (const auto& [index, label] : FExits) {
            FA.Bind(label);
            for (const auto& [off, reg] : FHome)
                FA.Mov(At(kFp, off), reg);
            FA.Mov(At(kCtx, FFuel), kFuel);
            FA.MovImm(RAX, reinterpret_cast<intptr_t>(FCode.Ins.data() + index));
            FA.Mov(RDX, kFp);
            if (FCalls) { // out of every native call made since the entry
                FA.Mov(RSP, R12);
                FA.Pop(RCX);
                FA.Pop(R12);
            }
            for (auto it = FHome.rbegin(); it != FHome.rend(); ++it)
                FA.Pop(it->second);
            FA.Ret();
        }
        return FA.Finish();
    }

    // Cells the loop uses only as whole 64-bit integers, with how often, and cells it uses otherwise.
    struct TUses {
        std::map<int32_t, int> Int;
        std::set<int32_t> Raw;
        bool Globals = false; // the loop reads or writes globals by index
    };
    TUses* FRecord = nullptr;     // the first pass, which records the uses
    std::map<int32_t, TGp> FHome; // cells kept in registers while the code runs

private:
    const TCode& FCode;
    const uint32_t FHead, FBack;
    const TLayout& FL;
    const int32_t FFuel, FGlobals;
    const TContextAt FCtx;
    const TScriptRoutine* const FRoutine;
    const bool FCalls;
    TAssembler FA;
    std::vector<TAsmLabel> FAt; // each instruction of the region
    std::vector<bool> FTarget;  // instructions of the region that jumps reach
    // The element address R10 holds on a straight run of code: array register, index register and
    // lowest index it was found for, and whether the array was made the frame's own to write.
    struct {
        bool Valid = false, Own = false;
        int32_t Array = 0, Index = 0;
        int64_t Low = 0;
    } FCached;
    std::map<uint32_t, TAsmLabel> FExits; // returns of each instruction the run loop goes on with

    // A cell's bytes in memory, as the templates of values other than integers use them.
    TMem R(int32_t off) {
        if (FRecord)
            FRecord->Raw.insert(off - off % kCell);
        return At(kFp, off);
    }
    // A cell used as a 64-bit integer: in its register when it has one, else in memory.
    const TGp* Home(int32_t off) const {
        const auto it = FHome.find(off);
        return it == FHome.end() ? nullptr : &it->second;
    }
    TMem IntCell(int32_t off) {
        if (FRecord) {
            if (off % kCell != 0)
                FRecord->Raw.insert(off - off % kCell);
            else
                ++FRecord->Int[off];
        }
        return At(kFp, off);
    }
    void LoadI(TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Mov(dst, *h);
        else
            FA.Mov(dst, IntCell(off));
    }
    void StoreI(int32_t off, TGp src) {
        if (const TGp* h = Home(off))
            FA.Mov(*h, src);
        else
            FA.Mov(IntCell(off), src);
    }
    void AluI(TAlu op, TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Alu(op, dst, *h);
        else
            FA.Alu(op, dst, IntCell(off));
    }
    void ImulI(TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Imul(dst, *h);
        else
            FA.Imul(dst, IntCell(off));
    }
    void AluImmI(TAlu op, int32_t off, int32_t v) {
        if (const TGp* h = Home(off))
            FA.AluImm(op, *h, v);
        else
            FA.AluImm(op, IntCell(off), v);
    }
    // The integer as a memory operand (a register's value through the spill slot).
    TMem IntIn(int32_t off) {
        if (const TGp* h = Home(off)) {
            FA.Mov(kSpill, *h);
            return kSpill;
        }
        return IntCell(off);
    }

    // The instruction at index inside the region, or the exit to it.
    TAsmLabel To(uint32_t index) {
        if (index >= FHead && index <= FBack)
            return FAt[index - FHead];
        return Exit(index);
    }
    TAsmLabel Exit(uint32_t index) {
        auto it = FExits.find(index);
        if (it == FExits.end())
            it = FExits.emplace(index, FA.NewLabel()).first;
        return it->second;
    }
    static uint32_t Rel(uint32_t i, int32_t rel) {
        return static_cast<uint32_t>(static_cast<int64_t>(i) + rel);
    }

    void MarkTargets() {
        FTarget.assign(FBack - FHead + 1, false);
        FTarget[0] = true;
        auto mark = [&](uint32_t i, int32_t rel) {
            const uint32_t t = Rel(i, rel);
            if (t >= FHead && t <= FBack)
                FTarget[t - FHead] = true;
        };
        for (uint32_t i = FHead; i <= FBack; ++i) {
            const TIns& in = FCode.Ins[i];
            if (in.Op == TOp::CaseI) {
                const auto* t = static_cast<const TCaseTable*>(in.P);
                for (const int32_t d : t->Dense)
                    mark(i, d);
                mark(i, t->Else);
            } else if (ScriptVm::TargetInB(in.Op)) {
                mark(i, in.B);
            } else if ((in.Op >= TOp::Jmp && in.Op <= TOp::Jf) ||
                       (in.Op >= TOp::ForPrep && in.Op <= TOp::ForNextDown) ||
                       (in.Op >= TOp::JEqI && in.Op <= TOp::JGeI)) {
                mark(i, in.C);
            }
        }
    }
    // The cached element address is dropped when its array or index register is written.
    void Written(const TIns& in) {
        auto hits = [&](int32_t off) { return off == FCached.Array || off == FCached.Index; };
        const bool twoRegs = in.Op == TOp::ForNext || in.Op == TOp::ForNextDown;
        if (hits(in.A) || (twoRegs && hits(in.D)) || (in.Op == TOp::SwapV && hits(in.B)) ||
            in.Op == TOp::SetGI || in.Op == TOp::SetGF)
            FCached.Valid = false;
    }
    // STEP(): when the steps have run out, the instruction i runs in the run loop, which polls.
    void Step(uint32_t i) {
        FA.Test(kFuel, kFuel);
        FA.Jcc(TCond::LE, Exit(i));
        FA.AluImm(TAlu::Sub, kFuel, 1);
    }
    // The flags of the 80-bit floats in a and b compared for op, and the condition that holds when
    // a op b does: Lt and Le as b above a, so that unordered operands (NaN) meet none but Ne.
    bool FloatCompare(Op op, int32_t a, int32_t b, TCond& cond) {
        const bool swap = op == Op::Lt || op == Op::Le;
        switch (op) {
        case Op::Eq:
            cond = TCond::E;
            break;
        case Op::Ne:
            cond = TCond::NE;
            break;
        case Op::Gt:
        case Op::Lt:
            cond = TCond::A;
            break;
        case Op::Ge:
        case Op::Le:
            cond = TCond::AE;
            break;
        default:
            return false;
        }
        FA.FldT(R(swap ? a : b));
        FA.FldT(R(swap ? b : a));
        FA.Fucomip();
        FA.FstpSt0();
        return true;
    }
    // A jump when the flags meet cond (step: a counted round), else on to i + 1.
    void JumpIf(TCond cond, bool step, uint32_t i, uint32_t target) {
        if (!step) {
            FA.Jcc(cond, To(target));
            return;
        }
        FA.Jcc(Negate(cond), To(i + 1));
        Step(i);
        FA.Jmp(To(target));
    }
    // RAX := the integer register or constant operand combined by op.
    void AluK(TAlu op, int64_t k) {
        if (FitsImm32(k)) {
            FA.AluImm(op, RAX, static_cast<int32_t>(k));
        } else {
            FA.MovImm(RCX, k);
            FA.Alu(op, RAX, RCX);
        }
    }
    // R(A).I := RAX narrowed to 32 bits and sign-extended (W32) or whole (W64).
    void StoreInt(const TIns& in, bool w32) {
        if (w32)
            FA.ExtendS(TWidth::B32, RAX);
        StoreI(in.A, RAX);
    }
    // The 80-bit float at src copied to dst.
    void CopyF80(TMem dst, TMem src) {
        FA.Mov(RCX, src);
        FA.Mov(dst, RCX);
        src.Disp += 8;
        dst.Disp += 8;
        FA.LoadZ(TWidth::B16, RCX, src);
        FA.Store(TWidth::B16, dst, RCX);
    }
    // XMM := static_cast<double>(the 80-bit float at src)
    void F80ToXmm(TXmm x, TMem src) {
        FA.FldT(src);
        FA.FstpQ(kSpill);
        FA.Movsd(x, kSpill);
    }
    // the 80-bit float at dst := XMM widened
    void XmmToF80(TMem dst, TXmm x) {
        FA.Movsd(kSpill, x);
        FA.FldQ(kSpill);
        FA.FstpT(dst);
    }
    // ElementAt(cell, R(idx).I, low) (ElementToWrite when isStatic): the element's address in RAX, or
    // the exit of instruction i for a nil array, an index out of range, or a static array still
    // shared (the run loop makes it its own). cell's base is none of RAX, RCX, R9.
    // The same for the array of the instruction in (rows: ARR(), else R(B)), its address kept in R10
    // for later instructions on the same element.
    void Element(const TIns& in, int32_t idx, int64_t low, bool isStatic, uint32_t i, bool rows = true) {
        if (rows && (in.X & ScriptVm::kRowFlag)) {
            Element(Array(in), idx, low, isStatic, i);
            return;
        }
        if (FCached.Valid && FCached.Array == in.B && FCached.Index == idx && FCached.Low == low &&
            (FCached.Own || !isStatic)) {
            FA.Mov(RAX, R10);
            return;
        }
        Element(R(in.B), idx, low, isStatic, i);
        FA.Mov(R10, RAX);
        FCached = {true, isStatic, in.B, idx, low};
    }
    void Element(TMem cell, int32_t idx, int64_t low, bool isStatic, uint32_t i) {
        TMem kind = cell;
        kind.Disp += FL.Kind;
        CmpByte(kind, static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(R9, cell);
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, Exit(i));
        if (isStatic) {
            const TAsmLabel own = FA.NewLabel();
            TMem sub = cell;
            sub.Disp += FL.Sub;
            CmpByte(sub, 0);
            FA.Jcc(TCond::E, own);
            FA.LoadS(TWidth::B32, RCX, At(R9, FL.Refs));
            FA.AluImm(TAlu::Cmp, RCX, 1);
            FA.Jcc(TCond::G, Exit(i));
            FA.Bind(own);
        }
        LoadI(RAX, idx);
        if (low != 0)
            AluK(TAlu::Sub, low);
        FA.Alu(TAlu::Cmp, RAX, At(R9, FL.ArrCount));
        FA.Jcc(TCond::AE, Exit(i));
        FA.Imul(RAX, At(R9, FL.ArrSize));
        FA.Alu(TAlu::Add, RAX, At(R9, FL.ArrData));
    }
    void CmpByte(TMem m, uint8_t v) {
        FA.LoadZ(TWidth::B8, RCX, m);
        FA.AluImm(TAlu::Cmp, RCX, v);
    }
    // ARR(): the array in B, or with kRowFlag in the cell whose address B holds (into R8).
    TMem Array(const TIns& in) {
        if (!(in.X & ScriptVm::kRowFlag))
            return R(in.B);
        LoadI(R8, in.B);
        return At(R8);
    }
    // RecordBytes(R(B), write) into RAX: a record value's fields (made the frame's own to write), or
    // the record a reference to an inline record names; anything else in the run loop.
    void RecordBytes(const TIns& in, bool write, uint32_t i) {
        const TAsmLabel value = FA.NewLabel(), done = FA.NewLabel();
        CmpByte(R(in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, value);
        CmpByte(R(in.B + FL.Sub), static_cast<uint8_t>(TScriptStore::Rec));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(RAX, R(in.B)); // To.Addr
        FA.Jmp(done);
        FA.Bind(value);
        CmpByte(R(in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(RAX, R(in.B));
        FA.Test(RAX, RAX);
        FA.Jcc(TCond::E, Exit(i));
        if (write) {
            FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
            FA.AluImm(TAlu::Cmp, RCX, 1);
            FA.Jcc(TCond::G, Exit(i));
        }
        FA.AluImm(TAlu::Add, RAX, FL.RecBytes);
        FA.Bind(done);
    }
    // R(B).I / R(C).I into RAX and RDX (remainder); a divisor of 0 or -1 goes to the run loop, which
    // raises or wraps.
    void Divide(const TIns& in, uint32_t i) {
        LoadI(RCX, in.C);
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::E, Exit(i));
        FA.AluImm(TAlu::Cmp, RCX, -1);
        FA.Jcc(TCond::E, Exit(i));
        LoadI(RAX, in.B);
        FA.Cqo();
        FA.Idiv(RCX);
    }
    bool Static(const TIns& in) const { return (in.X & ScriptVm::kStaticFlag) != 0; }
    // the address of a field: R(B).I + off, into RAX
    void Field(const TIns& in) { LoadI(RAX, in.B); }

    bool Emit(const TIns& in, uint32_t i);
    bool EmitDouble(const TIns& in, uint32_t i);
    bool EmitIntOp(const TIns& in, uint32_t i);
    void Wrap(TScriptTypeKind kind) {
        const TWrap w = WrapOf(kind);
        if (w.Signed)
            FA.ExtendS(w.Width, RAX);
        else
            FA.ExtendZ(w.Width, RAX);
    }
    bool EmitMemory(const TIns& in, uint32_t i);
    void EmitCase(const TCaseTable& t, const TIns& in, uint32_t i);
    bool EmitCall(const TIns& in, uint32_t i);
    // TakeResult of a float result (R(B), of the call in RAX) into the caller's register at R8 + RCX
    // when that is a float register; anything else in the run loop.
    void FloatResult(const TIns& in, uint32_t i) {
        FA.Lea(R9, At(R8, RCX, 0)); // RCX is scratch from here on
        CmpByte(At(kFp, in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Float));
        FA.Jcc(TCond::NE, Exit(i));
        FA.LoadZ(TWidth::B16, RDX, At(RAX, static_cast<int32_t>(offsetof(TIns, X))));
        FA.AluImm(TAlu::Cmp, RDX, static_cast<int32_t>(ScriptVm::TCat::Float));
        FA.Jcc(TCond::NE, Exit(i));
        CopyF80(At(R9), At(kFp, in.B));
    }
    // The reference in the cell at off holds nothing alive and pins nothing, else the exit of i.
    void BareRefOrExit(int32_t off, uint32_t i) {
        FA.Mov(RCX, At(kFp, off + FL.RefKeep));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::NE, Exit(i));
        FA.LoadS(TWidth::B32, RCX, At(kFp, off + FL.Aux));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::NE, Exit(i));
    }
    // PassRegRef into the cell at off of the frame in R8: the bare reference the register holds
    // copied (Bare: any, keeping nothing), or a reference to the register.
    void PassRef(const ScriptVm::TCallInfo::TArg& a, int32_t off) {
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
    void RecordOrExit(int32_t off, uint32_t i) {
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
    void PassRecordBytes(int32_t from, int32_t off) {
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
    void CopyBareRef(int32_t from, int32_t off) {
        FA.Mov(RAX, R(from));
        FA.Mov(RCX, R(from + FL.RefType));
        BareRef(off, RAX, RCX);
        FA.LoadZ(TWidth::B8, RCX, R(from + FL.Sub));
        FA.Store(TWidth::B8, At(R8, off + FL.Sub), RCX);
    }
    // A reference to addr of the type into the cell at off of the frame in R8, keeping nothing
    // (its store left to the caller).
    void BareRef(int32_t off, TGp addr, TGp type) {
        FA.Mov(At(R8, off), addr);
        FA.Mov(At(R8, off + FL.RefType), type);
        FA.MovImm(At(R8, off + FL.RefKeep), 0);
        FA.StoreImm(TWidth::B8, At(R8, off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.StoreImm(TWidth::B32, At(R8, off + FL.Aux), 0);
    }
    // The register at off holds a record of type t no one else holds, else the exit of i.
    void ReusableOrExit(int32_t off, const TScriptType* t, uint32_t i) {
        CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(RAX, R(off));
        FA.Test(RAX, RAX);
        FA.Jcc(TCond::E, Exit(i));
        FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
        FA.AluImm(TAlu::Cmp, RCX, 1);
        FA.Jcc(TCond::NE, Exit(i));
        FA.MovImm(RCX, reinterpret_cast<intptr_t>(t));
        FA.Alu(TAlu::Cmp, RCX, At(RAX, FL.RecType));
        FA.Jcc(TCond::NE, Exit(i));
    }
    // ScriptVm::ReuseResult: the record of the register at from, its fields cleared, moved into the
    // cell at off of the frame in R8; the register left empty.
    void ReuseRecord(int32_t from, int32_t off, const TScriptType* t) {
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
    bool EmitReturn(const TIns& in, uint32_t i);
};

// The templates, each beside its handler's statement.
bool TRegionCompiler::Emit(const TIns& in, uint32_t i) {
    TCond cond{};
    switch (in.Op) {
    // ---- control ----
    case TOp::Nop:
        return true;
    case TOp::Jmp: // JUMP(C)
        FA.Jmp(To(Rel(i, in.C)));
        return true;
    case TOp::JmpStep: // STEP(); JUMP(C)
        Step(i);
        FA.Jmp(To(Rel(i, in.C)));
        return true;
    case TOp::Jt: // if (R(A).I != 0) { if (X) STEP(); JUMP(C); }
    case TOp::Jf: // if (R(A).I == 0) ...
        AluImmI(TAlu::Cmp, in.A, 0);
        JumpIf(in.Op == TOp::Jt ? TCond::NE : TCond::E, in.X != 0, i, Rel(i, in.C));
        return true;
    case TOp::Step: // STEP()
        Step(i);
        return true;
    case TOp::ForPrep:     // if (R(A).I > R(B).I) JUMP(C)
    case TOp::ForPrepDown: // if (R(A).I < R(B).I) JUMP(C)
        LoadI(RAX, in.A);
        AluI(TAlu::Cmp, RAX, in.B);
        FA.Jcc(in.Op == TOp::ForPrep ? TCond::G : TCond::L, To(Rel(i, in.C)));
        return true;
    case TOp::ForLoop: // if (R(A).I != R(B).I) { ++R(A).I; JUMP(C); }
    case TOp::ForLoopDown:
        LoadI(RAX, in.A);
        AluI(TAlu::Cmp, RAX, in.B);
        FA.Jcc(TCond::E, To(i + 1));
        AluImmI(in.Op == TOp::ForLoop ? TAlu::Add : TAlu::Sub, in.A, 1);
        FA.Jmp(To(Rel(i, in.C)));
        return true;
    case TOp::ForNext: // if (R(A).I != R(B).I) { R(D).I = ++R(A).I; STEP(); JUMP(C); }
    case TOp::ForNextDown:
        LoadI(RAX, in.A);
        AluI(TAlu::Cmp, RAX, in.B);
        FA.Jcc(TCond::E, To(i + 1));
        Step(i); // before the counter moves, so that the run loop can run the instruction again
        FA.AluImm(in.Op == TOp::ForNext ? TAlu::Add : TAlu::Sub, RAX, 1);
        StoreI(in.A, RAX);
        StoreI(in.D, RAX);
        FA.Jmp(To(Rel(i, in.C)));
        return true;
    case TOp::SetI: // R(A).I = K
        FA.MovImm(RAX, in.K);
        StoreI(in.A, RAX);
        return true;
    case TOp::CaseI: { // JUMP(Find(R(A).I)), for tables of few values
        const auto* t = static_cast<const TCaseTable*>(in.P);
        if (t->Dense.empty())
            return false;
        EmitCase(*t, in, i);
        return true;
    }

    // ---- moves, constants, globals ----
    case TOp::MovI: // R(A).I = R(B).I
        LoadI(RAX, in.B);
        StoreI(in.A, RAX);
        return true;
    case TOp::MovF: // R(A).FX.V = R(B).FX.V
        CopyF80(R(in.A), R(in.B));
        return true;
    case TOp::LdF: // R(A).FX.V = P->FX.V
        FA.MovImm(RDX, reinterpret_cast<intptr_t>(in.P));
        CopyF80(R(in.A), At(RDX));
        return true;
    case TOp::GetGI: // R(A).I = c.Globals[K].I
    case TOp::SetGI: // c.Globals[K].I = R(A).I
    case TOp::GetGF:
    case TOp::SetGF: {
        const int64_t off = in.K * static_cast<int64_t>(sizeof(TScriptValue));
        if (in.K < 0 || !FitsImm32(off))
            return false;
        if (FRecord) // the globals may be the frame itself (the main block's): no cell in a register
            FRecord->Globals = true;
        FA.Mov(RDX, At(kCtx, FGlobals));
        const TMem g = At(RDX, static_cast<int32_t>(off));
        if (in.Op == TOp::GetGF || in.Op == TOp::SetGF) {
            if (in.Op == TOp::GetGF)
                CopyF80(R(in.A), g);
            else
                CopyF80(g, R(in.A));
        } else if (in.Op == TOp::GetGI) {
            FA.Mov(RAX, g);
            StoreI(in.A, RAX);
        } else {
            LoadI(RAX, in.A);
            FA.Mov(g, RAX);
        }
        return true;
    }

    // ---- integers: W32(a op b) or W64(a op b), with a register (C) or a constant (K) ----
    case TOp::AddI32: // in the order of TOp: Add, Sub, Mul; with C, then with K; 32 bits, then 64
    case TOp::SubI32:
    case TOp::MulI32:
    case TOp::AddI32K:
    case TOp::SubI32K:
    case TOp::MulI32K:
    case TOp::AddI64:
    case TOp::SubI64:
    case TOp::MulI64:
    case TOp::AddI64K:
    case TOp::SubI64K:
    case TOp::MulI64K: {
        const auto k = static_cast<size_t>(in.Op) - static_cast<size_t>(TOp::AddI32);
        const size_t op = k % 3;
        LoadI(RAX, in.B);
        if (k % 6 < 3) { // a register
            if (op == 2)
                ImulI(RAX, in.C);
            else
                AluI(op == 0 ? TAlu::Add : TAlu::Sub, RAX, in.C);
        } else if (op != 2) {
            AluK(op == 0 ? TAlu::Add : TAlu::Sub, in.K);
        } else if (FitsImm32(in.K)) {
            FA.ImulImm(RAX, RAX, static_cast<int32_t>(in.K));
        } else {
            FA.MovImm(RCX, in.K);
            FA.Imul(RAX, RCX);
        }
        StoreInt(in, k < 6);
        return true;
    }
    case TOp::DivI: // b == 0 || b == -1: the general path
    case TOp::ModI:
        Divide(in, i);
        StoreI(in.A, in.Op == TOp::DivI ? RAX : RDX);
        return true;
    case TOp::DivIK: // R(A).I = R(B).I / K
    case TOp::ModIK: // R(A).I = R(B).I % K
        if (in.K == 0 || in.K == -1)
            return false;
        FA.MovImm(RCX, in.K);
        LoadI(RAX, in.B);
        FA.Cqo();
        FA.Idiv(RCX);
        StoreI(in.A, in.Op == TOp::DivIK ? RAX : RDX);
        return true;
    case TOp::WrapI:  // WrapToType(R(B).I, X)
    case TOp::NegI:   // WrapToType(0 - R(B).I, X)
    case TOp::NotI: { // WrapToType(~R(B).I, X)
        LoadI(RAX, in.B);
        if (in.Op == TOp::NegI)
            FA.Neg(RAX);
        else if (in.Op == TOp::NotI)
            FA.Not(RAX);
        Wrap(static_cast<TScriptTypeKind>(in.X));
        StoreI(in.A, RAX);
        return true;
    }
    case TOp::IntOp: // IntOp(D, R(B).I, R(C).I, X): the operation, then WrapToType
        return EmitIntOp(in, i);
    case TOp::CmpI:  // Compare(X, R(B).I, R(C).I)
    case TOp::CmpIK: // Compare(X, R(B).I, K)
        if (!IntCond(static_cast<Op>(in.X), cond))
            return false;
        LoadI(RAX, in.B);
        if (in.Op == TOp::CmpI)
            AluI(TAlu::Cmp, RAX, in.C);
        else
            AluK(TAlu::Cmp, in.K);
        FA.Set(cond, RAX);
        StoreI(in.A, RAX);
        return true;
    // JUMP_IF(JxxI, R(A).I xx R(B).I, C) and JUMP_IF(JxxIK, R(A).I xx K, B)
    case TOp::JEqI:
    case TOp::JNeI:
    case TOp::JLtI:
    case TOp::JLeI:
    case TOp::JGtI:
    case TOp::JGeI:
    case TOp::JEqIK:
    case TOp::JNeIK:
    case TOp::JLtIK:
    case TOp::JLeIK:
    case TOp::JGtIK:
    case TOp::JGeIK: {
        const bool k = ScriptVm::TargetInB(in.Op);
        const auto first = k ? TOp::JEqIK : TOp::JEqI;
        LoadI(RAX, in.A);
        if (k)
            AluK(TAlu::Cmp, in.K);
        else
            AluI(TAlu::Cmp, RAX, in.B);
        JumpIf(kIntConds[static_cast<size_t>(in.Op) - static_cast<size_t>(first)], in.X != 0, i,
               Rel(i, k ? in.B : in.C));
        return true;
    }
    case TOp::JMask: { // the value among the constants (bits from Base) == X & 1: jump; X & 2: a step
        const auto* m = static_cast<const TMaskInfo*>(in.P);
        const TAsmLabel done = FA.NewLabel();
        FA.MovImm(RDX, 0);
        LoadI(RAX, in.A);
        AluK(TAlu::Sub, m->Base);
        FA.AluImm(TAlu::Cmp, RAX, 64);
        FA.Jcc(TCond::AE, done);
        FA.MovImm(RCX, static_cast<int64_t>(m->Mask));
        FA.Bt(RCX, RAX);
        FA.Set(TCond::B, RDX);
        FA.Bind(done);
        FA.Test(RDX, RDX);
        JumpIf((in.X & 1) ? TCond::NE : TCond::E, (in.X & 2) != 0, i, Rel(i, in.B));
        return true;
    }

    // ---- Booleans ----
    case TOp::NotB: // R(B).I == 0 ? 1 : 0
        AluImmI(TAlu::Cmp, in.B, 0);
        FA.Set(TCond::E, RAX);
        StoreI(in.A, RAX);
        return true;
    case TOp::AndB: // R(B).I & R(C).I, and | and ^ alike
    case TOp::OrB:
    case TOp::XorB:
        LoadI(RAX, in.B);
        AluI(in.Op == TOp::AndB ? TAlu::And : in.Op == TOp::OrB ? TAlu::Or : TAlu::Xor, RAX, in.C);
        StoreI(in.A, RAX);
        return true;

    // ---- floats (80-bit); X: round the result to a double ----
    case TOp::AddF: // FLOAT_OUT(R(B).FX.V + R(C).FX.V), - * and FloatDivide alike
    case TOp::SubF:
    case TOp::MulF:
    case TOp::DivF:
    case TOp::AddFK: // the same with P's constant
    case TOp::SubFK:
    case TOp::MulFK:
    case TOp::DivFK: {
        const bool k = in.Op >= TOp::AddFK && in.Op <= TOp::DivFK;
        const auto kind = static_cast<size_t>(in.Op) - static_cast<size_t>(k ? TOp::AddFK : TOp::AddF);
        TMem right = R(in.C);
        if (k) {
            FA.MovImm(RDX, reinterpret_cast<intptr_t>(in.P));
            right = At(RDX);
        }
        if (kind == 3) { // by zero: FloatDivide raises, in the run loop
            const TAsmLabel divide = FA.NewLabel();
            FA.FldT(right);
            FA.Fldz();
            FA.Fucomip();
            FA.FstpSt0();
            FA.Jcc(TCond::P, divide);
            FA.Jcc(TCond::E, Exit(i));
            FA.Bind(divide);
        }
        FA.FldT(R(in.B));
        FA.FldT(right);
        static constexpr void (TAssembler::*kOps[])() = {&TAssembler::Faddp, &TAssembler::Fsubp,
                                                         &TAssembler::Fmulp, &TAssembler::Fdivp};
        (FA.*kOps[kind])();
        if (in.X) {
            FA.FstpQ(kSpill);
            FA.FldQ(kSpill);
        }
        FA.FstpT(R(in.A));
        return true;
    }
    case TOp::CmpF: { // Compare(X, R(B).FX.V, R(C).FX.V)
        const auto op = static_cast<Op>(in.X);
        if (!FloatCompare(op, in.B, in.C, cond))
            return false;
        FA.Set(cond, RAX);
        if (op == Op::Eq || op == Op::Ne) { // unordered: not equal
            FA.Set(op == Op::Eq ? TCond::NP : TCond::P, RCX);
            FA.Alu(op == Op::Eq ? TAlu::And : TAlu::Or, RAX, RCX);
        }
        StoreI(in.A, RAX);
        return true;
    }
    case TOp::JCmpF: { // JUMP_IF(JCmpF, Compare(D, R(A).FX.V, R(B).FX.V), C)
        const auto op = static_cast<Op>(in.D);
        if (!FloatCompare(op, in.A, in.B, cond))
            return false;
        const uint32_t target = Rel(i, in.C);
        if (op == Op::Eq) {
            FA.Jcc(TCond::P, To(i + 1));
        } else if (op == Op::Ne) {
            const TAsmLabel taken = FA.NewLabel();
            FA.Jcc(TCond::P, taken);
            FA.Jcc(TCond::NE, taken);
            FA.Jmp(To(i + 1));
            FA.Bind(taken);
            if (in.X)
                Step(i);
            FA.Jmp(To(target));
            return true;
        }
        JumpIf(cond, in.X != 0, i, target);
        return true;
    }
    case TOp::I2F: // R(A).FX.V = R(B).I
        FA.FildQ(IntIn(in.B));
        FA.FstpT(R(in.A));
        return true;
    case TOp::NarrowD: // R(A).FX.V = static_cast<double>(R(B).FX.V)
        FA.FldT(R(in.B));
        FA.FstpQ(kSpill);
        FA.FldQ(kSpill);
        FA.FstpT(R(in.A));
        return true;

    // ---- strings ----
    case TOp::LenS: // R(B).S.size()
        if (!FL.StrKnown)
            return false;
        FA.Mov(RAX, R(in.B + FL.StrSize));
        StoreI(in.A, RAX);
        return true;
    case TOp::CharAt: // 1 <= i <= size, else the range error; then s[i - 1]
        if (!FL.StrKnown)
            return false;
        LoadI(RCX, in.C);
        FA.AluImm(TAlu::Sub, RCX, 1);
        FA.Alu(TAlu::Cmp, RCX, R(in.B + FL.StrSize));
        FA.Jcc(TCond::AE, Exit(i));
        FA.Mov(RDX, R(in.B + FL.StrData));
        FA.LoadZ(TWidth::B16, RAX, At(RDX, RCX, 1));
        StoreI(in.A, RAX);
        return true;
    // ---- through references: an Integer variable named by a var parameter, else the run loop ----
    case TOp::LdRefI: // R(A).I = IntCellOf(R(B))->I
    case TOp::StRefI: // IntCellOf(R(B))->I = R(A).I
        if (FRecord)  // the cell may be one of this frame's: none kept in a register
            FRecord->Globals = true;
        CmpByte(R(in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, Exit(i));
        CmpByte(R(in.B + FL.Sub), static_cast<uint8_t>(TScriptStore::Value));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(RDX, R(in.B));
        CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Int));
        FA.Jcc(TCond::NE, Exit(i));
        if (in.Op == TOp::LdRefI) {
            FA.Mov(RAX, At(RDX));
            StoreI(in.A, RAX);
        } else {
            LoadI(RAX, in.A);
            FA.Mov(At(RDX), RAX);
        }
        return true;
    case TOp::SwapV: // std::swap(R(A), R(B))
        for (int32_t q = 0; q < kCell; q += 8) {
            FA.Mov(RAX, R(in.A + q));
            FA.Mov(RCX, R(in.B + q));
            FA.Mov(R(in.A + q), RCX);
            FA.Mov(R(in.B + q), RAX);
        }
        return true;
    case TOp::CallF:
    case TOp::CallFR:
    case TOp::CallSR:
        return EmitCall(in, i);
    case TOp::RetF:
        return EmitReturn(in, i);
    default:
        return EmitDouble(in, i) || EmitMemory(in, i);
    }
}

// PushPlainFrame, then the callee's machine code called natively. Every check comes first, leaving
// the call to the run loop with nothing changed: the steps run out, the next depth check (memory),
// the value stack full, the native stack near its limit, a callee without machine code (yet).
bool TRegionCompiler::EmitCall(const TIns& in, uint32_t i) {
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
            if (k != resultAt && !call.InitSrc[k].Trivial())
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
    FA.LoadS(TWidth::B32, R10, At(kCtx, FCtx.Depth)); // the depth after the call, kept in R10
    FA.AluImm(TAlu::Add, R10, 1);
    FA.LoadS(TWidth::B32, RCX, At(kCtx, FCtx.NextDepthCheck));
    FA.Alu(TAlu::Cmp, R10, RCX);
    FA.Jcc(TCond::GE, Exit(i));
    FA.Alu(TAlu::Cmp, RSP, At(kCtx, FCtx.StackLimit));
    FA.Jcc(TCond::BE, Exit(i));
    const bool self = callee == FRoutine;
    if (!self) {
        FA.MovImm(RAX, reinterpret_cast<intptr_t>(tier->NativeSlot()));
        FA.Mov(R9, At(RAX));
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, Exit(i));
    }
    FA.Mov(RAX, At(kCtx, FCtx.Top));
    FA.Lea(RCX, At(RAX, call.Cells * kCell));
    FA.Alu(TAlu::Cmp, RCX, At(kCtx, FCtx.StackEnd));
    FA.Jcc(TCond::A, Exit(i));
    // from here on the call is made: the step, the cells, the frame's start, the depth
    FA.Mov(At(kCtx, FCtx.Top), RCX);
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
        if (q / kCell == resultAt || at < params || at >= initEnd)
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
    FA.Store(TWidth::B32, At(kCtx, FCtx.Depth), R10);
    if (record)
        ReuseRecord(in.A, callee->ResultSlot * kCell, record);
    int32_t cell = 0;
    for (const ScriptVm::TCallInfo::TArg& a : call.Args) {
        if (a.Pass == ScriptFrame::TPass::RecBytes)
            PassRecordBytes(a.Off, cell);
        else if (a.Kind == TScriptValueKind::Ref)
            PassRef(a, cell);
        else {
            FA.Mov(RCX, At(kFp, a.Off));
            FA.Mov(At(R8, cell), RCX);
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
        FA.Mov(RAX, At(R12)); // the loop's routine, pushed at the entry
    FA.Mov(At(R8, kLinkCaller), RAX);
    FA.Mov(At(kCtx, FCtx.Frame), R8);
    FA.Mov(kFp, R8);
    if (self)
        FA.CallLabel(FAt[0]);
    else
        FA.CallReg(R9);
    FCached.Valid = false; // R10 is the callee's
    return true;
}

// RetF's handler, then a native return; in a loop, the run loop returns from the frame it runs in.
// The result into the caller's register when it is an integer (else the run loop takes it), var
// parameters' references released in the run loop.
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
            if (record && slot * kCell == in.B)
                continue;
            const TAsmLabel done = FA.NewLabel();
            CmpByte(At(kFp, slot * kCell + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
            FA.Jcc(TCond::B, done);
            CmpByte(At(kFp, slot * kCell + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
            FA.Jcc(TCond::NE, Exit(i));
            BareRefOrExit(slot * kCell, i);
            FA.Bind(done);
        }
    FA.Mov(RAX, At(kFp, kLinkCall));
    FA.Mov(R8, At(kFp, kLinkCallerFp));
    if (in.B >= 0) {
        const TAsmLabel none = FA.NewLabel();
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
    FA.AluImm(TAlu::Sub, At(kCtx, FCtx.Depth), 1, false);
    FA.Lea(RCX, At(kFp, -kCell));
    FA.Mov(At(kCtx, FCtx.Top), RCX);
    FA.Mov(kFp, R8);
    FA.Mov(At(kCtx, FCtx.Frame), kFp);
    FA.AluImm(TAlu::Add, RAX, static_cast<int32_t>(sizeof(TIns)));
    FA.Mov(RDX, kFp);
    FA.Ret();
    return true;
}

// ScriptOps::IntOp: division by 0 or -1 (a raise, or the lowest value's overflow) in the run loop.
bool TRegionCompiler::EmitIntOp(const TIns& in, uint32_t i) {
    const auto kind = static_cast<TScriptTypeKind>(in.X);
    const auto op = static_cast<Op>(in.D);
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::And:
    case Op::Or:
    case Op::Xor:
        LoadI(RAX, in.B);
        if (op == Op::Mul)
            ImulI(RAX, in.C);
        else
            AluI(op == Op::Add   ? TAlu::Add
                 : op == Op::Sub ? TAlu::Sub
                 : op == Op::And ? TAlu::And
                 : op == Op::Or  ? TAlu::Or
                                 : TAlu::Xor,
                 RAX, in.C);
        break;
    case Op::IntDiv:
    case Op::Mod:
        Divide(in, i);
        if (op == Op::Mod)
            FA.Mov(RAX, RDX);
        break;
    case Op::Shl: // the count masked to the operand's size, as the processor does
    case Op::Shr:
        LoadI(RCX, in.C);
        LoadI(RAX, in.B);
        FA.ShiftCl(op == Op::Shl, kind == TScriptTypeKind::Int64, RAX);
        break;
    default:
        return false;
    }
    Wrap(kind);
    StoreI(in.A, RAX);
    return true;
}

// Double arithmetic: DOUBLE_OP(name, left, right, out, a op b); division by zero in the run loop.
bool TRegionCompiler::EmitDouble(const TIns& in, uint32_t i) {
    const auto op = static_cast<size_t>(in.Op);
    const auto first = static_cast<size_t>(TOp::AddD);
    if (op >= first && op < first + 16) {
        const size_t family = (op - first) / 4; // D, DK, DF, DFW
        static constexpr TSse kOps[] = {TSse::Add, TSse::Sub, TSse::Mul, TSse::Div};
        const TSse sse = kOps[(op - first) % 4];
        FA.Movsd(XMM0, R(in.B));
        if (family == 1) {
            FA.MovImm(RAX, in.K);
            FA.Movq(XMM1, RAX);
        } else if (family == 0) {
            FA.Movsd(XMM1, R(in.C));
        } else {
            F80ToXmm(XMM1, R(in.C));
        }
        if (sse == TSse::Div) { // b != 0 ? a / b : FloatDivide(a, b), which the run loop does
            const TAsmLabel divide = FA.NewLabel();
            FA.Xorpd(XMM2, XMM2);
            FA.Ucomisd(XMM1, XMM2);
            FA.Jcc(TCond::P, divide);
            FA.Jcc(TCond::E, Exit(i));
            FA.Bind(divide);
        }
        FA.Sd(sse, XMM0, XMM1);
        if (family == 3)
            XmmToF80(R(in.A), XMM0);
        else
            FA.Movsd(R(in.A), XMM0);
        return true;
    }
    switch (in.Op) {
    case TOp::I2D: // R(A).D = R(B).I
        FA.Cvtsi2sd(XMM0, IntIn(in.B));
        FA.Movsd(R(in.A), XMM0);
        return true;
    case TOp::F2D: // R(A).D = static_cast<double>(R(B).FX.V)
        FA.FldT(R(in.B));
        FA.FstpQ(R(in.A));
        return true;
    case TOp::D2F: // R(A).FX.V = R(B).D
        FA.FldQ(R(in.B));
        FA.FstpT(R(in.A));
        return true;
    default:
        return false;
    }
}

// Elements and fields: ElementAt's checks, then the load or store of the handler.
bool TRegionCompiler::EmitMemory(const TIns& in, uint32_t i) {
    switch (in.Op) {
    case TOp::LenA: { // (d ? d->Count() : 0) - X
        const TAsmLabel none = FA.NewLabel(), done = FA.NewLabel();
        CmpByte(R(in.B + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, none);
        LoadI(R9, in.B);
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, none);
        FA.Mov(RAX, At(R9, FL.ArrCount));
        FA.Jmp(done);
        FA.Bind(none);
        FA.MovImm(RAX, 0);
        FA.Bind(done);
        FA.AluImm(TAlu::Sub, RAX, in.X);
        StoreI(in.A, RAX);
        return true;
    }
    case TOp::ElemRef: { // the reference in A already into the same array: only its address changes
        Element(in, in.C, in.D, false, i, false);
        CmpByte(R(in.A + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(R9, R(in.B));
        FA.Alu(TAlu::Cmp, R9, R(in.A + FL.RefKeep));
        FA.Jcc(TCond::NE, Exit(i));
        FA.LoadS(TWidth::B32, RCX, R(in.A + FL.Aux));
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::NE, Exit(i));
        CmpByte(R(in.A + FL.Sub), static_cast<uint8_t>(in.X & 0xFF));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(R(in.A), RAX);
        return true;
    }
    case TOp::ElemAddr: // R(A).I = ElementToWrite(R(B), R(C).I, D, static)
        Element(in, in.C, in.D, Static(in), i, false);
        StoreI(in.A, RAX);
        return true;
    case TOp::LdElemU8: // ReadAs<uint8_t>(ElementAt(ARR(), R(C).I, D)), uint16_t and int32_t alike
    case TOp::LdElemU16:
    case TOp::LdElemI32:
        Element(in, in.C, in.D, false, i);
        if (in.Op == TOp::LdElemI32)
            FA.LoadS(TWidth::B32, RCX, At(RAX));
        else
            FA.LoadZ(in.Op == TOp::LdElemU8 ? TWidth::B8 : TWidth::B16, RCX, At(RAX));
        StoreI(in.A, RCX);
        return true;
    case TOp::LdElemF64: // R(A).FX.V = ReadAs<double>(...)
        Element(in, in.C, in.D, false, i);
        FA.FldQ(At(RAX));
        FA.FstpT(R(in.A));
        return true;
    case TOp::LdElemD: // R(A).D = ReadAs<double>(...)
        Element(in, in.C, in.D, false, i);
        FA.Movsd(XMM0, At(RAX));
        FA.Movsd(R(in.A), XMM0);
        return true;
    case TOp::LdElem2D: { // the row R(E).I of B from 0, then its element R(C).I from D
        Element(R(in.B), in.E, 0, false, i);
        FA.Mov(R8, RAX);
        Element(At(R8), in.C, in.D, false, i);
        FA.Movsd(XMM0, At(RAX));
        FA.Movsd(R(in.A), XMM0);
        return true;
    }
    case TOp::StElemU8: { // WriteAs<uint8_t>(ElementToWrite(...), Bool ? R(A).I != 0 : uint8_t(R(A).I))
        Element(in, in.C, in.D, Static(in), i);
        if (ScriptVm::StoreOf(in.X) == TScriptStore::Bool) {
            AluImmI(TAlu::Cmp, in.A, 0);
            FA.Set(TCond::NE, RCX);
        } else {
            LoadI(RCX, in.A);
        }
        FA.Store(TWidth::B8, At(RAX), RCX);
        return true;
    }
    case TOp::StElemU8K: // the constant E, as a Boolean or a byte
        Element(in, in.C, in.D, Static(in), i);
        FA.StoreImm(TWidth::B8, At(RAX),
                    ScriptVm::StoreOf(in.X) == TScriptStore::Bool ? in.E != 0 : static_cast<uint8_t>(in.E));
        return true;
    case TOp::StElemI32K: // WriteAs<int32_t>(..., E)
        Element(in, in.C, in.D, Static(in), i);
        FA.StoreImm(TWidth::B32, At(RAX), in.E);
        return true;
    case TOp::StElemI32: // WriteAs<int32_t>(..., int32_t(R(A).I))
        Element(in, in.C, in.D, Static(in), i);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX), RCX);
        return true;
    case TOp::StElemF64: // WriteAs<double>(..., double(R(A).FX.V))
        Element(in, in.C, in.D, Static(in), i);
        FA.FldT(R(in.A));
        FA.FstpQ(At(RAX));
        return true;
    case TOp::StElemD: // WriteAs<double>(..., R(A).D)
        Element(in, in.C, in.D, Static(in), i);
        FA.Movsd(XMM0, R(in.A));
        FA.Movsd(At(RAX), XMM0);
        return true;
    // a field at E of a record element
    case TOp::LdElemFldI32:
        Element(in, in.C, in.D, false, i, false);
        FA.LoadS(TWidth::B32, RCX, At(RAX, in.E));
        StoreI(in.A, RCX);
        return true;
    case TOp::LdElemFldF64:
        Element(in, in.C, in.D, false, i, false);
        FA.FldQ(At(RAX, in.E));
        FA.FstpT(R(in.A));
        return true;
    case TOp::LdElemFldD:
        Element(in, in.C, in.D, false, i, false);
        FA.Movsd(XMM0, At(RAX, in.E));
        FA.Movsd(R(in.A), XMM0);
        return true;
    case TOp::StElemFldI32:
        Element(in, in.C, in.D, Static(in), i, false);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX, in.E), RCX);
        return true;
    case TOp::StElemFldF64:
        Element(in, in.C, in.D, Static(in), i, false);
        FA.FldT(R(in.A));
        FA.FstpQ(At(RAX, in.E));
        return true;
    case TOp::StElemFldD:
        Element(in, in.C, in.D, Static(in), i, false);
        FA.Movsd(XMM0, R(in.A));
        FA.Movsd(At(RAX, in.E), XMM0);
        return true;
    // a field at C of the record in B
    case TOp::RecAddr: // R(A).I = RecordBytes(R(B), X != 0)
        RecordBytes(in, in.X != 0, i);
        StoreI(in.A, RAX);
        return true;
    case TOp::LdRecFldI32: // ReadAs<int32_t>(RecordBytes(R(B), false) + C)
        RecordBytes(in, false, i);
        FA.LoadS(TWidth::B32, RCX, At(RAX, in.C));
        StoreI(in.A, RCX);
        return true;
    case TOp::LdRecFldF64:
        RecordBytes(in, false, i);
        FA.FldQ(At(RAX, in.C));
        FA.FstpT(R(in.A));
        return true;
    case TOp::LdRecFldD:
        RecordBytes(in, false, i);
        FA.Movsd(XMM0, At(RAX, in.C));
        FA.Movsd(R(in.A), XMM0);
        return true;
    case TOp::StRecFldI32: // WriteAs<int32_t>(RecordBytes(R(B), true) + C, int32_t(R(A).I))
        RecordBytes(in, true, i);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX, in.C), RCX);
        return true;
    case TOp::StRecFldF64:
        RecordBytes(in, true, i);
        FA.FldT(R(in.A));
        FA.FstpQ(At(RAX, in.C));
        return true;
    case TOp::StRecFldD:
        RecordBytes(in, true, i);
        FA.Movsd(XMM0, R(in.A));
        FA.Movsd(At(RAX, in.C), XMM0);
        return true;
    // a field at C of the record whose address B holds
    case TOp::LdFldI32: // R(A).I = ReadAs<int32_t>(FIELD(C))
        Field(in);
        FA.LoadS(TWidth::B32, RCX, At(RAX, in.C));
        StoreI(in.A, RCX);
        return true;
    case TOp::LdFldF64: // R(A).FX.V = ReadAs<double>(FIELD(C))
        Field(in);
        FA.FldQ(At(RAX, in.C));
        FA.FstpT(R(in.A));
        return true;
    case TOp::LdFldD: // R(A).D = ReadAs<double>(FIELD(C))
        Field(in);
        FA.Movsd(XMM0, At(RAX, in.C));
        FA.Movsd(R(in.A), XMM0);
        return true;
    case TOp::StFldI32: // WriteAs<int32_t>(FIELD(C), int32_t(R(A).I))
        Field(in);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX, in.C), RCX);
        return true;
    case TOp::StFldF64: // WriteAs<double>(FIELD(C), double(R(A).FX.V))
        Field(in);
        FA.FldT(R(in.A));
        FA.FstpQ(At(RAX, in.C));
        return true;
    case TOp::StFldD: // WriteAs<double>(FIELD(C), R(A).D)
        Field(in);
        FA.Movsd(XMM0, R(in.A));
        FA.Movsd(At(RAX, in.C), XMM0);
        return true;
    default:
        return false;
    }
}

// TCaseTable::Find through its dense table: a table of distances from the table to each target.
void TRegionCompiler::EmitCase(const TCaseTable& t, const TIns& in, uint32_t i) {
    const TAsmLabel table = FA.NewLabel();
    LoadI(RAX, in.A);
    AluK(TAlu::Sub, t.DenseLow);
    FA.AluImm(TAlu::Cmp, RAX, static_cast<int32_t>(t.Dense.size()));
    FA.Jcc(TCond::AE, To(Rel(i, t.Else)));
    FA.LeaLabel(RCX, table);
    FA.LoadS(TWidth::B32, RAX, At(RCX, RAX, 2));
    FA.Alu(TAlu::Add, RAX, RCX);
    FA.JmpReg(RAX);
    FA.Bind(table);
    for (const int32_t target : t.Dense)
        FA.Offset32(To(Rel(i, target)), table);
}

} // namespace

TCompiled CompileRegion(const TCode& code, uint32_t head, uint32_t back, const TScriptContext& c) {
    TCompiled out;
    const bool calls = std::any_of(code.Ins.begin() + head, code.Ins.begin() + back + 1,
                                   [](const TIns& in) { return IsCall(in.Op); });
    if (calls) { // nothing in registers across calls
        TRegionCompiler only(code, head, back, c, nullptr, true);
        std::vector<uint8_t> bytes = only.Assemble(out.RefusedAt);
        if (!bytes.empty())
            out.Memory = std::make_unique<TExecMemory>(bytes);
        return out;
    }
    // the first pass finds the cells used only as integers; the most used get registers
    TRegionCompiler::TUses uses;
    {
        TRegionCompiler first(code, head, back, c, nullptr, false);
        first.FRecord = &uses;
        if (first.Assemble(out.RefusedAt).empty())
            return out;
    }
    std::vector<std::pair<int, int32_t>> byUse;
    for (const auto& [off, n] : uses.Int)
        if (!uses.Raw.count(off) && !uses.Globals)
            byUse.emplace_back(-n, off);
    std::sort(byUse.begin(), byUse.end());
    TRegionCompiler second(code, head, back, c, nullptr, false);
    for (size_t k = 0; k < byUse.size() && k < std::size(kHomes); ++k)
        second.FHome.emplace(byUse[k].second, kHomes[k]);
    out.Memory = std::make_unique<TExecMemory>(second.Assemble(out.RefusedAt));
    return out;
}

TCompiled CompileRoutine(const TCode& code, const TScriptRoutine* r, const TScriptContext& c) {
    TCompiled out;
    out.RefusedAt = static_cast<uint32_t>(code.Ins.size());
    if (code.Ins.empty() || code.Ins.back().Op != TOp::RetF)
        return out;
    TRegionCompiler only(code, 0, static_cast<uint32_t>(code.Ins.size() - 1), c, r, true);
    std::vector<uint8_t> bytes = only.Assemble(out.RefusedAt, &out.BodyAt);
    if (!bytes.empty())
        out.Memory = std::make_unique<TExecMemory>(bytes);
    return out;
}

} // namespace ScriptJit
