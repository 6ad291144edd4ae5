#include "script/engine/jit/jit_compiler_impl.h"
#include "script/engine/jit/jit_tier.h"
#include "script/engine/vm/script_vm_reg.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace ScriptJit {

std::vector<uint8_t> TRegionCompiler::Assemble(uint32_t& refusedAt, size_t* bodyAt) {
    for (uint32_t i = FHead; i <= FBack; ++i)
        FAt.push_back(FA.NewLabel());
    MarkTargets();
    FKeep = FloatsKept(*FCode, FHead, FBack, FTarget);
    PlanCallsInPlace();
    PlanDoubleHomes();
    PlanRoundedHomes();
    PlanInnerLoops();
    PlanHoisted();
    PlanKeptFields();
    if (FInlineRoom >= 0 || !FDoubleHome.empty() || !FRoundedHome.empty() || !FKeptFields.empty())
        FBail = FA.NewLabel();
    if (FCalls)
        EnterCalls();
    for (const auto& [off, reg] : FHome)
        FA.Push(reg);
    if (FHoistBytes > 0)
        FA.AluImm(TAlu::Sub, RSP, FHoistBytes);
    for (const auto& [off, reg] : FHome)
        FA.Mov(reg, At(kFp, off));
    FA.Mov(kFuel, At(kCtx, FFuel));
    EnterCallsInPlace();
    EnterHomes(FDoubleHome, FBail);
    EnterRoundedHomes();
    if (!FCalls)
        ConvertInvariants();
    EnterHoisted();
    EnterKeptFields();
    if (FRoutine) { // the run loop's entry: the body called, its return leaves through the exit's end
        FA.CallLabel(FAt[0]);
        ReturnToRunLoop();
        if (bodyAt)
            *bodyAt = FA.Size();
    }
    for (uint32_t i = FHead; i <= FBack; ++i) {
        const TIns& in = FCode->Ins[i];
        if (FJumpTaken[i - FHead]) { // taken by the jump before
            FA.Bind(FAt[i - FHead]);
            continue;
        }
        const size_t keptBefore = FXmm.size() + FStack.size();
        Settle(in, FTarget[i - FHead]);
        TrackClean(in, i, keptBefore);
        CrossInnerLoop(i);
        FA.Bind(FAt[i - FHead]);
        // a record found before a call or jump may have moved since
        if (FTarget[i - FHead] || !StraightOp(in.Op))
            FSecond.Valid = false;
        // (an element found through a cell's address stays found while nothing writes memory, over
        // a conditional jump too)
        if (FTarget[i - FHead] || (FCached.Record && !StraightOp(in.Op)) ||
            (FCached.Row && !WritesOnlyItsRegisters(in.Op)))
            FCached.Valid = false;
        if (FTarget[i - FHead]) {
            FUp.Valid = false;
            FRecRefs.clear();
        }
        if (in.Op == TOp::GetUI && FUp.Holds(in)) { // the register holds that cell's bits already
            KeepData(in, i, FA.Size());
            continue;
        }
        DropRecordsOk(in, FTarget[i - FHead]);
        const size_t start = FA.Size();
        if (!Emit(in, i)) {
            refusedAt = i;
            return {};
        }
        Written(in);
        KeepRecRefs(in);
        KeepData(in, i, start);
        KeepRefOk(in, i);
        TrackClean(in, i, SIZE_MAX);
        ReloadKeptFields(in);
        if (in.Op == TOp::GetUI)
            FUp = {true, in.A, in.X, in.C};
        else if (MayWrite(in, FUp.Reg) || in.Op == TOp::SetUI || !StraightOp(in.Op))
            FUp.Valid = false;
    }
    FlushF();
    FlushD();
    if (!FRoutine)
        FA.Jmp(To(FBack + 1));
    for (size_t k = 0; k < FStubs.size(); ++k) {
        FA.Bind(FStubs[k].Label);
        for (const auto& [off, x] : FStubs[k].Doubles)
            FA.Movsd(R(off), x);
        for (auto it = FStubs[k].Cells.rbegin(); it != FStubs[k].Cells.rend(); ++it)
            FA.FstpT(R(*it));
        FA.Jmp(Exit(FStubs[k].Index));
    }
    EmitStepStubs();
    EmitUndoStubs();
    for (const auto& [index, label] : FExits) {
        FA.Bind(label);
        EmitExit(index, true);
    }
    if (FBail.Id >= 0) {
        FA.Bind(FBail);
        EmitExit(FHead, false);
    }
    for (const TInnerLoop& l : FInnerLoops)
        if (!l.Homes.empty()) {
            FA.Bind(l.Bail);
            EmitExit(l.Head, true, false);
        }
    return FA.Finish();
}

void TRegionCompiler::EmitExit(uint32_t index, bool homes, bool loop) {
    if (homes) {
        StoreHomes(FDoubleHome);
        StoreRoundedHomes();
    }
    if (const TInnerLoop* l = InnerLoopAt(index); homes && loop && l)
        StoreHomes(l->Homes);
    for (const auto& [off, reg] : FHome)
        FA.Mov(At(kFp, off), reg);
    FA.Mov(At(kCtx, FFuel), kFuel);
    FA.MovImm(RAX, reinterpret_cast<intptr_t>(FCode->Ins.data() + index));
    if (FCalls) { // out of every native call made since the entry
        LeaveCalls();
        return;
    }
    FA.Mov(RDX, kFp);
    if (FHoistBytes > 0)
        FA.AluImm(TAlu::Add, RSP, FHoistBytes);
    for (auto it = FHome.rbegin(); it != FHome.rend(); ++it)
        FA.Pop(it->second);
    FA.Ret();
}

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
    case TOp::ForNextDown: {
        const TGp* home = Home(in.A); // counted where it is kept
        const TGp counter = home ? *home : RAX;
        if (!home)
            LoadI(RAX, in.A);
        AluI(TAlu::Cmp, counter, in.B);
        FA.Jcc(TCond::E, To(i + 1));
        Step(i); // before the counter moves, so that the run loop can run the instruction again
        FA.AluImm(in.Op == TOp::ForNext ? TAlu::Add : TAlu::Sub, counter, 1);
        if (!home)
            StoreI(in.A, RAX);
        StoreI(in.D, counter);
        FA.Jmp(To(Rel(i, in.C)));
        return true;
    }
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
        if (FKeep[i - FHead]) {
            FA.FldT(At(RDX));
            ResultF(in, i);
        } else {
            CopyF80(R(in.A), At(RDX));
        }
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

    // ---- a cell of an enclosing routine's frame (the display's level X, at the byte offset C) ----
    case TOp::GetUI:
    case TOp::SetUI:
    case TOp::UpAddr: {
        if (in.X >= TScriptContext::kMaxLevels)
            return false;
        FA.Mov(RDX, At(kCtx, FCtx.Display + in.X * static_cast<int32_t>(sizeof(TScriptValue*))));
        const TMem cell = At(RDX, in.C);
        if (in.Op == TOp::GetUI) {
            FA.Mov(RAX, cell);
            StoreI(in.A, RAX);
        } else if (in.Op == TOp::SetUI) {
            LoadI(RAX, in.A);
            FA.Mov(cell, RAX);
        } else {
            FA.Lea(RAX, cell);
            StoreI(in.A, RAX);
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
        const bool reg = k % 6 < 3;
        // computed in the register that keeps A, when it has one that C is not read from afterwards
        const TGp* home = Home(in.A);
        const TGp dst = home && (!reg || in.A == in.B || in.A != in.C) ? *home : RAX;
        if (dst == RAX || in.A != in.B)
            LoadI(dst, in.B);
        if (reg) {
            if (op == 2)
                ImulI(dst, in.C);
            else
                AluI(op == 0 ? TAlu::Add : TAlu::Sub, dst, in.C);
        } else if (!FitsImm32(in.K)) {
            FA.MovImm(RCX, in.K);
            if (op == 2)
                FA.Imul(dst, RCX);
            else
                FA.Alu(op == 0 ? TAlu::Add : TAlu::Sub, dst, RCX);
        } else if (op != 2) {
            FA.AluImm(op == 0 ? TAlu::Add : TAlu::Sub, dst, static_cast<int32_t>(in.K));
        } else {
            FA.ImulImm(dst, dst, static_cast<int32_t>(in.K));
        }
        if (dst != RAX) {
            if (k < 6)
                FA.ExtendS(TWidth::B32, dst);
            return true;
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
        const TGp* home = Home(in.A); // compared where it is kept
        const TGp a = home && (!k || FitsImm32(in.K)) ? *home : RAX;
        if (a == RAX)
            LoadI(RAX, in.A);
        if (k && FitsImm32(in.K))
            FA.AluImm(TAlu::Cmp, a, static_cast<int32_t>(in.K));
        else if (k)
            AluK(TAlu::Cmp, in.K);
        else
            AluI(TAlu::Cmp, a, in.B);
        const TCond c = kIntConds[static_cast<size_t>(in.Op) - static_cast<size_t>(first)];
        if (TakesJump(i))
            FA.Jcc(Negate(c), To(Rel(i + 1, FCode->Ins[i + 1].C)));
        else
            JumpIf(c, in.X != 0, i, Rel(i, k ? in.B : in.C));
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
    case TOp::DivFK:
        if (!FixedFloat(in, i))
            EmitFloatOp(in, i);
        return true;
    case TOp::CmpF: { // Compare(X, R(B).FX.V, R(C).FX.V)
        const auto op = static_cast<Op>(in.X);
        if (!FloatCompare(op, in.B, in.C, cond, true))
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
        ResultF(in, i);
        return true;
    case TOp::NarrowD: // R(A).FX.V = Narrowed<double>(R(B).FX.V)
        NarrowToSpill(in.B, i);
        FA.FldQ(kSpill);
        ResultF(in, i);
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
    // ---- through references: an integer or float variable or element named by a var parameter ----
    case TOp::LdRefI: // R(A).I = IntCellOf(R(B))->I, or the Integer or Int64 it names
    case TOp::StRefI: // IntCellOf(R(B))->I = R(A).I, or the same
        EmitRefInt(in, i);
        return true;
    case TOp::LdRefF: // R(A).FX.V = the float cell, or the Double, R(B) names
    case TOp::StRefF: // PutFloatAt(RefTarget(R(B)), R(A).FX.V, X)
        EmitRefFloat(in, i);
        return true;
    case TOp::SwapV:
        EmitSwap(in);
        return true;
    case TOp::CallF:
    case TOp::CallFR:
    case TOp::CallSR:
        return EmitCall(in, i);
    case TOp::RetF:
        return EmitReturn(in, i);
    default:
        return EmitDouble(in, i) || EmitMemory(in, i) || EmitCurrency(in, i);
    }
}

// LdRefI and StRefI: an integer cell (64 bits), an Int64 (64) or an Integer (32, sign-extended) the
// reference names; anything else in the run loop.
void TRegionCompiler::EmitRefInt(const TIns& in, uint32_t i) {
    if (FRecord) // the cell may be one of this frame's: none kept in a register
        FRecord->Globals = true;
    const TAsmLabel wide = FA.NewLabel(), done = FA.NewLabel();
    if (in.Op == TOp::StRefI) // the value first: both ways below store it
        LoadI(RAX, in.A);
    const bool checked =
        FInlineAt < 0 ? FRefOk.Holds(in.B, i) && !FTarget[i - FHead] : FRefsChecked.count(in.B) > 0;
    if (checked) { // just before, or before an inlined callee's body
        FA.Mov(RDX, R(in.B));
        CmpByte(R(in.B + FL.Sub), static_cast<uint8_t>(TScriptStore::I32));
        FA.Jcc(TCond::NE, wide);
    } else {
        IntRefOrExit(in.B, i, &wide);
    }
    FRefOk = {true, in.B, i};
    if (in.Op == TOp::LdRefI) {
        FA.LoadS(TWidth::B32, RAX, At(RDX));
        FA.Jmp(done);
        FA.Bind(wide);
        FA.Mov(RAX, At(RDX));
        FA.Bind(done);
        StoreI(in.A, RAX);
    } else {
        FA.Store(TWidth::B32, At(RDX), RAX);
        FA.Jmp(done);
        FA.Bind(wide);
        FA.Mov(At(RDX), RAX);
        FA.Bind(done);
    }
}

// The reference in the register at off names an integer cell, an Int64 or an Integer (RDX: its
// address; wide, when given, where the 64-bit ones go on), else the exit of i.
void TRegionCompiler::IntRefOrExit(int32_t off, uint32_t i, const TAsmLabel* wide) {
    const TAsmLabel stores = FA.NewLabel(), done = FA.NewLabel();
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RDX, R(off));
    CmpByte(R(off + FL.Sub), static_cast<uint8_t>(TScriptStore::Value));
    FA.Jcc(TCond::NE, stores);
    CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Int));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Jmp(wide ? *wide : done);
    FA.Bind(stores);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptStore::I64)); // the store, still in RCX
    FA.Jcc(TCond::E, wide ? *wide : done);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptStore::I32));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Bind(done);
}

// The reference in the register at off names a float cell (RDX: the cell) or a Double (dbl, when
// given, where those go on), else the exit of i.
void TRegionCompiler::FloatRefOrExit(int32_t off, uint32_t i, const TAsmLabel* dbl) {
    const TAsmLabel done = FA.NewLabel();
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::NE, Exit(i));
    CmpByte(R(off + FL.Sub), static_cast<uint8_t>(TScriptStore::F64));
    FA.Jcc(TCond::E, dbl ? *dbl : done);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptStore::Value)); // the store, still in RCX
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RDX, R(off));
    CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Float));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Bind(done);
}

// LdRefF and StRefF: a float cell (80 bits; one written keeps its kind, Date when X) or a Double the
// reference names; anything else in the run loop. Nothing kept in the processor comes here (the
// instructions are no straight ones).
void TRegionCompiler::EmitRefFloat(const TIns& in, uint32_t i) {
    if (FRecord)
        FRecord->Globals = true;
    const TAsmLabel dbl = FA.NewLabel(), done = FA.NewLabel();
    if (FInlineAt >= 0 && FRefsChecked.count(in.B)) { // before an inlined callee's body
        CmpByte(R(in.B + FL.Sub), static_cast<uint8_t>(TScriptStore::F64));
        FA.Jcc(TCond::E, dbl);
        FA.Mov(RDX, R(in.B));
    } else {
        FloatRefOrExit(in.B, i, &dbl);
    }
    if (in.Op == TOp::LdRefF) {
        FA.FldT(At(RDX));
        FA.Jmp(done);
        FA.Bind(dbl);
        FA.Mov(RDX, R(in.B));
        FA.FldQ(At(RDX));
        FA.Bind(done);
        ResultF(in, i);
        return;
    }
    CopyF80(At(RDX), R(in.A));
    FA.StoreImm(TWidth::B8, At(RDX, FL.Sub),
                static_cast<uint8_t>(in.X ? TScriptFloatKind::Date : TScriptFloatKind::Plain));
    FA.Jmp(done);
    FA.Bind(dbl);
    NarrowToSpill(in.A, i);
    FA.Mov(RDX, R(in.B));
    FA.Mov(RCX, kSpill);
    FA.Mov(At(RDX), RCX);
    FA.Bind(done);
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
        const TXmm left = UseD(in.B, XMM0); // a kept operand is computed on in its register
        TXmm right = XMM1;
        if (family == 1) {
            FA.MovImm(RAX, in.K);
            FA.Movq(XMM1, RAX);
        } else if (family == 0) {
            right = UseD(in.C, XMM1);
        } else {
            right = Converted(in.C);
        }
        // b != 0 ? a / b : FloatDivide(a, b), which the run loop does (a constant other than zero
        // needs no test)
        const double k = std::bit_cast<double>(in.K);
        if (sse == TSse::Div && !(family == 1 && k == k && k != 0)) {
            const TAsmLabel divide = FA.NewLabel();
            FA.Xorpd(XMM2, XMM2);
            FA.Ucomisd(right, XMM2);
            FA.Jcc(TCond::P, divide);
            FA.Jcc(TCond::E, Exit(i));
            FA.Bind(divide);
        }
        // a result that is no finite number leaves the operands to the run loop, which raises or goes on
        // (or runs again from where nothing was written yet, when a check before was left to this one)
        // (a call compiled in place runs again whole: no operand to keep for the run loop)
        const bool defer = DeferCheck(in, i, left), rewinds = FRewindTo >= 0 || FInlineAt >= 0;
        if (!defer && !rewinds)
            FA.Sd(TSse::Mov, XMM2, left);
        FA.Sd(sse, left, right);
        if (!defer) {
            const TAsmLabel finite = FA.NewLabel();
            FA.Movq(RAX, left);
            JumpIfFinite(RAX, RCX, finite);
            if (!rewinds)
                FA.Sd(TSse::Mov, left, XMM2);
            FA.Jmp(Exit(i));
            FA.Bind(finite);
        }
        FRewindTo = defer && FInlineAt < 0 ? FCleanFrom : -1;
        FXmm.erase(in.B);
        if (family == 0)
            FXmm.erase(in.C);
        if (family == 3) {
            if (const TXmm* home = DoubleHome(in.A))
                FA.Sd(TSse::Mov, *home, left);
            else
                XmmToF80(R(in.A), left);
            FConv.erase(in.A); // converted above when A is also the operand C (x := x * 0.5 + x)
        } else {
            ResultD(in, i, left);
        }
        return true;
    }
    switch (in.Op) {
    case TOp::I2D: // R(A).D = R(B).I
        FA.Cvtsi2sd(XMM0, IntIn(in.B));
        ResultD(in, i, XMM0);
        return true;
    case TOp::F2D: {                               // R(A).D = Narrowed<double>(R(B).FX.V)
        if (const TXmm* home = DoubleHome(in.B)) { // a double already
            FA.Sd(TSse::Mov, XMM0, *home);
            ResultD(in, i, XMM0);
            return true;
        }
        // one a double holds exactly needs no rounding nor check, the others go through the x87
        const TAsmLabel slow = FA.NewLabel(), done = FA.NewLabel();
        const bool inMemory = !InStack(in.B);
        if (inMemory) {
            ExactF80ToBits(R(in.B), slow);
            FA.Mov(kSpill, RAX);
            FA.Jmp(done);
        }
        FA.Bind(slow);
        NarrowToSpill(in.B, i);
        FA.Bind(done);
        if (FKeep[i - FHead]) {
            LoadD(in, i, kSpill);
        } else {
            FA.Mov(RCX, kSpill);
            FA.Mov(R(in.A), RCX);
        }
        return true;
    }
    case TOp::D2F: { // R(A).FX.V = R(B).D
        if (const TXmm* home = DoubleHome(in.A)) {
            FA.Sd(TSse::Mov, *home, UseD(in.B, XMM0));
            FXmm.erase(in.B);
            return true;
        }
        // kept on the stack as ResultF keeps it
        const bool keep = FKeep[i - FHead] && FStack.size() < 4;
        if (const auto it = FXmm.find(in.B); it != FXmm.end()) {
            if (i + 1 <= FBack && DoubleMadeBefore(FCode->Ins[i + 1], i + 1) == in.B)
                FA.Movsd(R(in.B), it->second); // the return takes the double from there
            FA.Movq(RAX, it->second);
            FXmm.erase(it);
        } else {
            FA.Mov(RAX, R(in.B));
        }
        if (keep) {
            FA.Mov(kSpill, RAX);
            FA.FldQ(kSpill);
            ResultF(in, i);
        } else {
            BitsToF80(R(in.A));
        }
        return true;
    }
    default:
        return false;
    }
}

// Elements and fields: ElementAt's checks, then the load or store of the handler.
bool TRegionCompiler::EmitMemory(const TIns& in, uint32_t i) {
    TGp e = RAX; // the element's address
    switch (in.Op) {
    case TOp::LenA: { // (d ? d->Count() : 0) - (X & 1), d of ARR()
        const TAsmLabel none = FA.NewLabel(), done = FA.NewLabel();
        const TMem cell = Array(in);
        TMem kind = cell;
        kind.Disp += FL.Kind;
        CmpByte(kind, static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, none);
        FA.Mov(R9, cell);
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, none);
        FA.Mov(RAX, At(R9, FL.ArrCount));
        FA.Jmp(done);
        FA.Bind(none);
        FA.MovImm(RAX, 0);
        FA.Bind(done);
        FA.AluImm(TAlu::Sub, RAX, in.X & 1);
        StoreI(in.A, RAX);
        return true;
    }
    case TOp::ElemRef: {                  // RefTo(ElementAt(ARR(), R(C).I, D), X, d, false, d->RecordType())
        if (in.X & ScriptVm::kBareFlag) { // a reference keeping nothing, the element written to
            e = Element(in, in.C, in.D, Static(in), i);
            ArrayData(in, R9);
            FA.Mov(R9, At(R9, FL.ArrRecord));
            BareRefInto(in.A, e, R9, static_cast<uint8_t>(in.X & 0xFF), i);
            return true;
        }
        e = Element(in, in.C, in.D, false, i);
        ArrayData(in, R9);
        CountedElementRef(in.A, e, static_cast<uint8_t>(in.X & 0xFF), i);
        return true;
    }
    case TOp::ElemAddr: // R(A).I = ElementToWrite(R(B), R(C).I, D, static)
        e = Element(in, in.C, in.D, Static(in), i);
        StoreI(in.A, e);
        return true;
    case TOp::LdElemU8: // ReadAs<uint8_t>(ElementAt(ARR(), R(C).I, D)), uint16_t and int32_t alike
    case TOp::LdElemU16:
    case TOp::LdElemI32:
        e = Element(in, in.C, in.D, false, i);
        if (in.Op == TOp::LdElemI32) {
            LoadI32(in.A, At(e));
            return true;
        }
        FA.LoadZ(in.Op == TOp::LdElemU8 ? TWidth::B8 : TWidth::B16, RCX, At(e));
        StoreI(in.A, RCX);
        return true;
    case TOp::LdElemF64: // R(A).FX.V = ReadAs<double>(...)
        e = Element(in, in.C, in.D, false, i);
        FA.FldQ(At(e));
        ResultF(in, i);
        return true;
    case TOp::LdElemD: // R(A).D = ReadAs<double>(...)
        e = Element(in, in.C, in.D, false, i);
        LoadD(in, i, At(e));
        return true;
    case TOp::LdElem2D: { // the row R(E).I of B from 0, then its element R(C).I from D
        if (const TMem* row = HeldRow(in.B, in.E)) {
            FA.Mov(R9, *row);
            ElementOfData(in.C, in.D, i);
        } else {
            if (const TMem* data = HoistedData(in.B, false, false)) {
                FA.Mov(R9, *data);
                ElementOfData(in.E, 0, i);
            } else {
                Element(R(in.B), in.E, 0, false, i);
            }
            Element(At(RAX), in.C, in.D, false, i); // (the row's cell read before RAX is reused)
        }
        LoadD(in, i, At(RAX));
        return true;
    }
    case TOp::StElemU8: { // WriteAs<uint8_t>(ElementToWrite(...), Bool ? R(A).I != 0 : uint8_t(R(A).I))
        e = Element(in, in.C, in.D, Static(in), i);
        if (ScriptVm::StoreOf(in.X) == TScriptStore::Bool) {
            AluImmI(TAlu::Cmp, in.A, 0);
            FA.Set(TCond::NE, RCX);
        } else {
            LoadI(RCX, in.A);
        }
        FA.Store(TWidth::B8, At(e), RCX);
        return true;
    }
    case TOp::StElemU8K: // the constant E, as a Boolean or a byte
        e = Element(in, in.C, in.D, Static(in), i);
        FA.StoreImm(TWidth::B8, At(e),
                    ScriptVm::StoreOf(in.X) == TScriptStore::Bool ? in.E != 0 : static_cast<uint8_t>(in.E));
        return true;
    case TOp::StElemI32K: // WriteAs<int32_t>(..., E)
        e = Element(in, in.C, in.D, Static(in), i);
        FA.StoreImm(TWidth::B32, At(e), in.E);
        return true;
    case TOp::StElemI32: // WriteAs<int32_t>(..., int32_t(R(A).I))
        e = Element(in, in.C, in.D, Static(in), i);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(e), RCX);
        return true;
    case TOp::StElemF64: // WriteAs<double>(..., double(R(A).FX.V))
        e = Element(in, in.C, in.D, Static(in), i);
        NarrowToSpill(in.A, i);
        FA.Mov(RCX, kSpill);
        FA.Mov(At(e), RCX);
        return true;
    case TOp::StElemD: // WriteAs<double>(..., R(A).D)
        e = Element(in, in.C, in.D, Static(in), i);
        StoreD(in.A, At(e));
        return true;
    // a field at E of a record element
    case TOp::LdElemFldI32:
        e = Element(in, in.C, in.D, false, i);
        LoadI32(in.A, At(e, in.E));
        return true;
    case TOp::LdElemFldF64:
        e = Element(in, in.C, in.D, false, i);
        FA.FldQ(At(e, in.E));
        ResultF(in, i);
        return true;
    case TOp::LdElemFldD:
        e = Element(in, in.C, in.D, false, i);
        LoadD(in, i, At(e, in.E));
        return true;
    case TOp::StElemFldI32:
        e = Element(in, in.C, in.D, Static(in), i);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(e, in.E), RCX);
        return true;
    case TOp::StElemFldF64:
        e = Element(in, in.C, in.D, Static(in), i);
        NarrowToSpill(in.A, i);
        FA.Mov(RCX, kSpill);
        FA.Mov(At(e, in.E), RCX);
        return true;
    case TOp::StElemFldD:
        e = Element(in, in.C, in.D, Static(in), i);
        StoreD(in.A, At(e, in.E));
        return true;
    // whole records of simple fields, as bytes; others in the run loop alone
    case TOp::LdElemR:   // into the record R(A) holds alone, of the elements' type
    case TOp::StElemR: { // from the record R(A) holds, of the elements' type
        if (!(in.X & ScriptVm::kPlainFlag))
            return false;
        const bool load = in.Op == TOp::LdElemR;
        e = Element(in, in.C, in.D, !load && Static(in), i);
        const bool dataInR9 = FDataInR9;
        if (RecordOk(in, load)) { // checked before in this straight run
            FA.Mov(RDX, R(in.A));
        } else {
            RecordValueOrExit(in.A, RDX, load, i);
            if (!dataInR9)
                ArrayData(in, R9);
            FA.Mov(RCX, At(R9, FL.ArrRecord));
            FA.Alu(TAlu::Cmp, RCX, At(RDX, FL.RecType));
            FA.Jcc(TCond::NE, Exit(i));
            FRecordsOk.push_back({in.A, in.B, (in.X & ScriptVm::kRowFlag) != 0, load});
        }
        if (load)
            CopyBytes(At(RDX, FL.RecBytes), At(e), in.E);
        else
            CopyBytes(At(e), At(RDX, FL.RecBytes), in.E);
        return true;
    }
    case TOp::RefAt: // R(A) = RefTo(R(B).I + E, X, nullptr, false, P)
        LoadI(RAX, in.B);
        FA.Lea(RAX, At(RAX, in.E));
        FA.MovImm(R9, reinterpret_cast<intptr_t>(in.P));
        BareRefInto(in.A, RAX, R9, static_cast<uint8_t>(in.X & 0xFF), i);
        return true;
    case TOp::CopyR: { // memmove(R(A).I, R(B).I, E), through the addresses where they are kept
        const TGp* to = Home(in.A);
        const TGp* from = Home(in.B);
        if (!to)
            LoadI(RAX, in.A);
        if (!from)
            LoadI(RDX, in.B);
        CopyBytes(At(to ? *to : RAX), At(from ? *from : RDX), in.E);
        return true;
    }
    // a field at C of the record in B
    case TOp::RecAddr: // R(A).I = RecordBytes(R(B), X != 0)
        RecordBytes(in, in.X != 0, i);
        StoreI(in.A, RAX);
        return true;
    case TOp::LdRecFldI32: // ReadAs<int32_t>(RecordBytes(R(B), false) + C)
        if (const TMem* kept = KeptField(in.B, in.C)) {
            if (const TGp* h = Home(in.A)) {
                FA.Mov(*h, *kept);
            } else {
                FA.Mov(RCX, *kept);
                StoreI(in.A, RCX);
            }
            return true;
        }
        RecordBytes(in, false, i);
        LoadI32(in.A, At(RAX, in.C));
        return true;
    case TOp::LdRecFldF64:
        RecordBytes(in, false, i);
        FA.FldQ(At(RAX, in.C));
        ResultF(in, i);
        return true;
    case TOp::LdRecFldD:
        RecordBytes(in, false, i);
        LoadD(in, i, At(RAX, in.C));
        return true;
    case TOp::StRecFldI32: // WriteAs<int32_t>(RecordBytes(R(B), true) + C, int32_t(R(A).I))
        RecordBytes(in, true, i);
        SaveForUndo(TWidth::B32, in.C);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX, in.C), RCX);
        return true;
    case TOp::StRecFldF64:
        RecordBytes(in, true, i);
        NarrowToSpill(in.A, i);
        FA.Mov(RCX, kSpill);
        FA.Mov(At(RAX, in.C), RCX);
        return true;
    case TOp::StRecFldD:
        RecordBytes(in, true, i);
        SaveForUndo(TWidth::B64, in.C);
        StoreD(in.A, At(RAX, in.C));
        return true;
    // a field at C of the record whose address B holds
    case TOp::LdFldI32: // R(A).I = ReadAs<int32_t>(FIELD(C))
        Field(in);
        LoadI32(in.A, At(RAX, in.C));
        return true;
    case TOp::LdFldF64: // R(A).FX.V = ReadAs<double>(FIELD(C))
        Field(in);
        FA.FldQ(At(RAX, in.C));
        ResultF(in, i);
        return true;
    case TOp::LdFldD: // R(A).D = ReadAs<double>(FIELD(C))
        Field(in);
        LoadD(in, i, At(RAX, in.C));
        return true;
    case TOp::StFldI32: // WriteAs<int32_t>(FIELD(C), int32_t(R(A).I))
        Field(in);
        LoadI(RCX, in.A);
        FA.Store(TWidth::B32, At(RAX, in.C), RCX);
        return true;
    case TOp::StFldF64: // WriteAs<double>(FIELD(C), double(R(A).FX.V))
        Field(in);
        NarrowToSpill(in.A, i);
        FA.Mov(RCX, kSpill);
        FA.Mov(At(RAX, in.C), RCX);
        return true;
    case TOp::StFldD: // WriteAs<double>(FIELD(C), R(A).D)
        Field(in);
        StoreD(in.A, At(RAX, in.C));
        return true;
    default:
        return false;
    }
}

// The register at off lets go of what it holds, to be written: a simple value, a reference keeping
// nothing, or one keeping what others keep too (the count taken down); same, when given, is where
// a reference keeping what R9 holds goes instead. Anything else (what letting go would free, a
// pinning reference) leaves i to the run loop.
void TRegionCompiler::LetGoOrExit(int32_t off, uint32_t i, const TAsmLabel* same) {
    const TAsmLabel other = FA.NewLabel(), done = FA.NewLabel();
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::NE, other);
    FA.LoadS(TWidth::B32, RCX, R(off + FL.Aux));
    FA.Test(RCX, RCX);
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RDX, R(off + FL.RefKeep));
    if (same) {
        FA.Alu(TAlu::Cmp, RDX, R9);
        FA.Jcc(TCond::E, *same);
    }
    FA.Test(RDX, RDX);
    FA.Jcc(TCond::E, done);
    FA.LoadS(TWidth::B32, RCX, At(RDX, FL.Refs));
    FA.AluImm(TAlu::Cmp, RCX, 1);
    FA.Jcc(TCond::LE, Exit(i));
    FA.AluImm(TAlu::Sub, At(RDX, FL.Refs), 1, false);
    FA.Jmp(done);
    FA.Bind(other);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptValueKind::Str)); // the kind, still in RCX
    FA.Jcc(TCond::AE, Exit(i));
    FA.Bind(done);
}

// R(off) := a reference to addr (neither RCX nor RDX) of the store that keeps the array whose data R9
// holds, as RefTo makes it; where the register holds one into that array already only the address
// changes.
void TRegionCompiler::CountedElementRef(int32_t off, TGp addr, uint8_t store, uint32_t i) {
    const TAsmLabel same = FA.NewLabel();
    LetGoOrExit(off, i, &same);
    FA.AluImm(TAlu::Add, At(R9, FL.Refs), 1, false);
    FA.Mov(R(off + FL.RefKeep), R9);
    FA.Mov(RCX, At(R9, FL.ArrRecord));
    FA.Mov(R(off + FL.RefType), RCX);
    FA.StoreImm(TWidth::B8, R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.StoreImm(TWidth::B32, R(off + FL.Aux), 0);
    FA.Bind(same);
    FA.StoreImm(TWidth::B8, R(off + FL.Sub), store);
    FA.Mov(R(off), addr);
}

// R(off) := a reference keeping nothing to addr of the store and type (neither register RCX nor RDX).
void TRegionCompiler::BareRefInto(int32_t off, TGp addr, TGp type, uint8_t store, uint32_t i) {
    LetGoOrExit(off, i, nullptr);
    FA.Mov(R(off), addr);
    FA.Mov(R(off + FL.RefType), type);
    FA.MovImm(R(off + FL.RefKeep), 0);
    FA.StoreImm(TWidth::B8, R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.StoreImm(TWidth::B8, R(off + FL.Sub), store);
    FA.StoreImm(TWidth::B32, R(off + FL.Aux), 0);
}

// size bytes from src to dst, through RCX.
void TRegionCompiler::CopyBytes(TMem dst, TMem src, int32_t size) {
    static constexpr struct {
        int32_t Bytes;
        TWidth Width;
    } kParts[] = {{4, TWidth::B32}, {2, TWidth::B16}, {1, TWidth::B8}};
    const auto at = [](TMem m, int32_t q) {
        m.Disp += q;
        return m;
    };
    int32_t q = 0;
    for (; q + 8 <= size; q += 8) {
        FA.Mov(RCX, at(src, q));
        FA.Mov(at(dst, q), RCX);
    }
    for (const auto& part : kParts)
        if (size - q >= part.Bytes) {
            FA.LoadZ(part.Width, RCX, at(src, q));
            FA.Store(part.Width, at(dst, q), RCX);
            q += part.Bytes;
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