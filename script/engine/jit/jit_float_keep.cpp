#include "script/engine/jit/jit_compiler_impl.h"

// How the templates keep float results in the processor between the instructions of a statement
// (see FloatsKept): 80-bit ones on the x87 stack, doubles in the SSE registers XMM3..XMM7.
namespace ScriptJit {

bool TRegionCompiler::InStack(int32_t off) const {
    return std::find(FStack.begin(), FStack.end(), off) != FStack.end();
}

void TRegionCompiler::FlushF() {
    for (; !FStack.empty(); FStack.pop_back())
        FA.FstpT(R(FStack.back()));
}

void TRegionCompiler::Settle(const TIns& in, bool target) {
    const bool all = target || !StraightOp(in.Op);
    const auto other = [&](int32_t off, TFloatUnit unit) {
        const TFloatInputs from = FloatInputs(in, unit);
        return all || (Mentions(in, off) && off != from.First && off != from.Second);
    };
    if (std::any_of(FStack.begin(), FStack.end(), [&](int32_t off) { return other(off, TFloatUnit::X87); }))
        FlushF();
    for (auto it = FXmm.begin(); it != FXmm.end();)
        if (other(it->first, TFloatUnit::Sse)) {
            FA.Movsd(R(it->first), it->second);
            it = FXmm.erase(it);
        } else {
            ++it;
        }
    const bool converts = in.Op >= TOp::AddDF && in.Op <= TOp::DivDFW;
    for (auto it = FConv.begin(); it != FConv.end();) {
        const int32_t off = it->first;
        const bool onlyRead =
            converts && in.C == off && in.A != off && in.B != off && in.D != off && in.E != off;
        it = all || (Mentions(in, off) && !onlyRead) ? FConv.erase(it) : std::next(it);
    }
}

void TRegionCompiler::FlushD() {
    for (const auto& [off, x] : FXmm)
        FA.Movsd(R(off), x);
    FXmm.clear();
}

bool TRegionCompiler::FreeXmm(TXmm& out) const {
    for (const TXmm x : {XMM3, XMM4, XMM5, XMM6, XMM7}) {
        const auto holds = [x](const auto& kept) { return kept.second == x; };
        if (std::none_of(FXmm.begin(), FXmm.end(), holds) &&
            std::none_of(FConv.begin(), FConv.end(), holds) &&
            std::none_of(FFixed.begin(), FFixed.end(), holds)) {
            out = x;
            return true;
        }
    }
    return false;
}

TXmm TRegionCompiler::UseD(int32_t off, TXmm scratch) {
    if (const auto it = FXmm.find(off); it != FXmm.end())
        return it->second;
    FA.Movsd(scratch, R(off));
    return scratch;
}

void TRegionCompiler::ResultD(const TIns& in, uint32_t i, TXmm x) {
    TXmm r = x;
    if (FKeep[i - FHead] && (x >= XMM3 || FreeXmm(r))) {
        if (r != x)
            FA.Sd(TSse::Mov, r, x);
        FXmm[in.A] = r;
        return;
    }
    FA.Movsd(R(in.A), x);
}

void TRegionCompiler::LoadD(const TIns& in, uint32_t i, TMem src) {
    TXmm r = XMM0;
    if (FKeep[i - FHead] && FreeXmm(r)) {
        FA.Movsd(r, src);
        FXmm[in.A] = r;
        return;
    }
    FA.Movsd(XMM0, src);
    FA.Movsd(R(in.A), XMM0);
}

void TRegionCompiler::StoreD(int32_t off, TMem dst) {
    const TXmm x = UseD(off, XMM0);
    FA.Movsd(dst, x);
    FXmm.erase(off);
}

TXmm TRegionCompiler::Converted(int32_t off) {
    if (const TXmm* home = DoubleHome(off))
        return *home;
    if (const auto it = FFixed.find(off); it != FFixed.end())
        return it->second;
    if (const auto it = FConv.find(off); it != FConv.end())
        return it->second;
    TXmm r = XMM1;
    if (FreeXmm(r))
        FConv[off] = r;
    F80ToXmm(r, R(off));
    return r;
}

namespace {

bool ConvertsFloat(TOp op) {
    return op >= TOp::AddDF && op <= TOp::DivDFW;
}

} // namespace

void TRegionCompiler::PlanDoubleHomes() {
    if (FRoutine || (FCalls && FInlineRoom < 0)) // a call made keeps nothing in these registers
        return;
    static constexpr TXmm kRegs[] = {XMM8, XMM9, XMM10, XMM11};
    for (const int32_t off : DoubleHomes(*FCode, FHead, FBack))
        if (FDoubleHome.size() < std::size(kRegs))
            FDoubleHome.emplace(off, kRegs[FDoubleHome.size()]);
}

// The float at src rounded to a double into dst, which must widen back to the same value (else a
// jump to bail).
void TRegionCompiler::RoundExactly(TMem src, TMem dst, TAsmLabel bail) {
    FA.FldT(src);
    FA.FstpQ(dst);
    FA.FldQ(dst);
    FA.FldT(src);
    FA.Fucomip();
    FA.FstpSt0();
    FA.Jcc(TCond::P, bail);
    FA.Jcc(TCond::NE, bail);
}

void TRegionCompiler::EnterHomes(const std::map<int32_t, TXmm>& homes, TAsmLabel bail) {
    for (const auto& [off, x] : homes) {
        RoundExactly(R(off), kSpill, bail);
        FA.Movsd(x, kSpill);
    }
}

void TRegionCompiler::StoreHomes(const std::map<int32_t, TXmm>& homes) {
    for (const auto& [off, x] : homes) {
        FA.Movq(RAX, x);
        BitsToF80(R(off));
    }
}

void TRegionCompiler::PlanRoundedHomes() {
    if (FRoutine || FCalls)
        return;
    // three at most, so that two slots stay for the addresses an inner loop holds
    for (const int32_t off : RoundedHomes(*FCode, FHead, FBack))
        if (FRoundedHome.size() < 3)
            FRoundedHome.emplace(off, At(RSP, kFreeSlots[std::size(kFreeSlots) - 1 - FRoundedHome.size()]));
}

void TRegionCompiler::EnterRoundedHomes() {
    for (const auto& [off, home] : FRoundedHome)
        RoundExactly(R(off), home, FBail);
}

void TRegionCompiler::StoreRoundedHomes() {
    for (const auto& [off, home] : FRoundedHome) {
        FA.Mov(RAX, home);
        BitsToF80(R(off));
    }
}

void TRegionCompiler::ConvertInvariants() {
    const auto cellOf = [](int32_t off) { return off - off % kCell; };
    std::map<int32_t, int> reads; // the float operands converted, with how often
    std::set<int32_t> written;
    for (uint32_t i = FHead; i <= FBack; ++i) {
        const TIns& in = FCode->Ins[i];
        if (!WritesOnlyItsRegisters(in.Op))
            return;
        written.insert(cellOf(in.A));
        if (in.Op == TOp::ForNext || in.Op == TOp::ForNextDown)
            written.insert(cellOf(in.D));
        if (ConvertsFloat(in.Op) && in.C % kCell == 0)
            ++reads[in.C];
    }
    // the red zone below the spill and record slots: a float and its flag 16 bytes on
    static constexpr int32_t kSlots[] = {-40, -72, -104};
    for (uint32_t i = FHead; i <= FBack && FFixedF.size() < std::size(kSlots); ++i) {
        const TIns& in = FCode->Ins[i];
        if (in.Op >= TOp::AddFK && in.Op <= TOp::MulFK && in.B % kCell == 0 && !written.count(in.B)) {
            const TMem slot = At(RSP, kSlots[FFixedF.size()]);
            ComputeInvariant(in, i, slot);
        }
    }
    std::vector<std::pair<int, int32_t>> byUse;
    for (const auto& [off, n] : reads)
        if (!written.count(off))
            byUse.emplace_back(-n, off);
    std::sort(byUse.begin(), byUse.end());
    // two at most, so that three registers of the pool stay for the doubles of statements
    const TXmm regs[] = {XMM7, XMM6};
    for (size_t k = 0; k < byUse.size() && k < std::size(regs); ++k) {
        F80ToXmm(regs[k], R(byUse[k].second));
        FFixed[byUse[k].second] = regs[k];
    }
}

void TRegionCompiler::ComputeInvariant(const TIns& in, uint32_t i, TMem slot) {
    static constexpr TSse kOps[] = {TSse::Add, TSse::Sub, TSse::Mul};
    TMem flag = slot;
    flag.Disp += 16;
    FA.MovImm(RDX, reinterpret_cast<intptr_t>(in.P));
    FA.FldT(At(RDX));
    FA.FldT(R(in.B));
    FA.FopSt0(kOps[static_cast<size_t>(in.Op) - static_cast<size_t>(TOp::AddFK)], 1);
    FA.FstpSt(1);
    if (in.X) {
        FA.FstpQ(kSpill);
        FA.FldQ(kSpill);
    }
    const TAsmLabel finite = FA.NewLabel(), done = FA.NewLabel();
    FA.FxamToAx();
    FA.TestAh(1);
    FA.Jcc(TCond::E, finite);
    FA.FstpSt0();
    FA.MovImm(flag, 1);
    FA.Jmp(done);
    FA.Bind(finite);
    FA.FstpT(slot);
    FA.MovImm(flag, 0);
    FA.Bind(done);
    FFixedF.emplace(i, slot);
}

bool TRegionCompiler::FixedFloat(const TIns& in, uint32_t i) {
    const auto it = FFixedF.find(i);
    if (it == FFixedF.end())
        return false;
    TMem flag = it->second;
    flag.Disp += 16;
    FA.AluImm(TAlu::Cmp, flag, 0);
    FA.Jcc(TCond::NE, Exit(i)); // the run loop raises
    FA.FldT(it->second);
    if (const TMem* home = RoundedHome(in.A))
        FA.FstpQ(*home); // rounded when it was worked out
    else
        ResultF(in, i);
    return true;
}

namespace {

// Instructions that write nothing but their double result, which may be kept in the processor.
bool WritesOnlyADouble(TOp op) {
    switch (op) {
    case TOp::LdElemFldD:
    case TOp::LdRecFldD:
    case TOp::LdElemD:
    case TOp::LdElem2D:
    case TOp::LdFldD:
        return true;
    default:
        return op >= TOp::AddD && op <= TOp::DivDF;
    }
}

// An addition, subtraction or multiplication of doubles: a non-finite operand gives a non-finite result.
bool KeepsNonFinite(TOp op) {
    if (op < TOp::AddD || op > TOp::DivDFW)
        return false;
    const auto k = (static_cast<size_t>(op) - static_cast<size_t>(TOp::AddD)) % 4;
    return k != 3; // division: x / inf is 0
}

} // namespace

void TRegionCompiler::TrackClean(const TIns& in, uint32_t i, size_t keptBefore) {
    if (keptBefore == SIZE_MAX) { // after the instruction
        if (!WritesOnlyADouble(in.Op) || !FXmm.count(in.A))
            FCleanFrom = -1;
        return;
    }
    if (FXmm.size() + FStack.size() < keptBefore) // kept ones were stored before i
        FCleanFrom = -1;
    if (FXmm.empty() && FStack.empty())
        FCleanFrom = i;
}

// In a call compiled in place every exit runs the whole call again, so a double that the first
// instruction naming it after i carries on as no finite number into its own result needs no check of
// its own: the last of such a chain is checked (what a non-finite one met on the way wrote is undone).
bool TRegionCompiler::InlineDefer(const TIns& in, uint32_t i) const {
    for (uint32_t k = i + 1; k <= FBack; ++k) {
        const TIns& next = FCode->Ins[k];
        if (Mentions(next, in.A))
            return KeepsNonFinite(next.Op) && next.Op <= TOp::DivDF &&
                   (next.B == in.A || (next.Op <= TOp::DivD && next.C == in.A));
    }
    return false;
}

bool TRegionCompiler::DeferCheck(const TIns& in, uint32_t i, TXmm left) const {
    if (FInlineAt >= 0)
        return in.Op <= TOp::DivDF && InlineDefer(in, i);
    // (a result widened into a float register is written, so it is checked first)
    if (in.Op > TOp::DivDF || FCalls || FCleanFrom < 0 || i >= FBack || FTarget[i + 1 - FHead] ||
        !FKeep[i - FHead] || !FStack.empty())
        return false;
    const bool sameRegs = in.Op <= TOp::DivD;
    TXmm r = left;
    if (left < XMM3 && !FreeXmm(r)) // the result would not stay in the processor
        return false;
    const TIns& next = FCode->Ins[i + 1];
    const bool nextSameRegs = next.Op <= TOp::DivD;
    if (!KeepsNonFinite(next.Op) || !(next.B == in.A || (nextSameRegs && next.C == in.A)))
        return false;
    // nothing kept is stored before the next instruction (see Settle)
    const TFloatInputs from = FloatInputs(next, TFloatUnit::Sse);
    const auto storedBefore = [&](int32_t off) {
        return Mentions(next, off) && off != from.First && off != from.Second;
    };
    for (const auto& kept : FXmm)
        if (kept.first != in.B && !(sameRegs && kept.first == in.C) && storedBefore(kept.first))
            return false;
    return !storedBefore(in.A);
}

namespace {

// Whether the constant of a division by one is a number other than zero: no check for zero is made.
bool NonZeroDivisor(const TIns& in) {
    if (in.Op != TOp::DivFK)
        return false;
    const long double v = static_cast<const TScriptValue*>(in.P)->FX.V;
    return v == v && v != 0;
}

} // namespace

void TRegionCompiler::EmitFloatOp(const TIns& in, uint32_t i) {
    const bool k = in.Op >= TOp::AddFK && in.Op <= TOp::DivFK;
    const auto kind = static_cast<size_t>(in.Op) - static_cast<size_t>(k ? TOp::AddFK : TOp::AddF);
    if (k)
        FA.MovImm(RDX, reinterpret_cast<intptr_t>(in.P));
    const TFloatIn right = k ? TFloatIn{At(RDX), false} : FloatIn(in.C);
    if (kind == 3 && !NonZeroDivisor(in)) { // by zero: FloatDivide raises, in the run loop
        if (!k && InStack(in.C))
            FlushF();
        const TAsmLabel divide = FA.NewLabel();
        Fld(right);
        FA.Fldz();
        FA.Fucomip();
        FA.FstpSt0();
        FA.Jcc(TCond::P, divide);
        FA.Jcc(TCond::E, Exit(i));
        FA.Bind(divide);
    }
    LoadF2(in.B, right, k ? -1 : in.C);
    // on a copy of the left operand, so that a result that is no finite number (an overflow, an
    // invalid operation, or an infinity or NaN operand) leaves the operands to the run loop
    static constexpr TSse kOps[] = {TSse::Add, TSse::Sub, TSse::Mul, TSse::Div};
    FA.FldSt(1);
    FA.FopSt0(kOps[kind], 1);
    const TAsmLabel finite = FA.NewLabel();
    const TMem* home = RoundedHome(in.A);
    if (home) { // rounded into its home, the old double in RCX until the result proves finite
        FA.Mov(RCX, *home);
        FA.FstpQ(*home);
        FA.Mov(RAX, *home);
        JumpIfFinite(RAX, RDX, finite);
        FA.Mov(*home, RCX);
    } else {
        if (in.X) {
            FA.FstpQ(kSpill);
            FA.FldQ(kSpill);
        }
        FA.FxamToAx();
        FA.TestAh(1);
        FA.Jcc(TCond::E, finite);
        FA.FstpSt0();
    }
    if (k)
        FA.FstpSt0();
    else
        FA.FstpT(R(in.C));
    FA.FstpT(R(in.B));
    FA.Jmp(Exit(i));
    FA.Bind(finite);
    if (home) {
        FA.FstpSt0();
        FA.FstpSt0();
        return;
    }
    FA.FstpSt(2);
    FA.FstpSt0();
    ResultF(in, i);
}

TRegionCompiler::TFloatIn TRegionCompiler::FloatIn(int32_t off) {
    if (const TMem* home = RoundedHome(off))
        return {*home, true};
    return {R(off), false};
}

void TRegionCompiler::Fld(const TFloatIn& src) {
    if (src.Double)
        FA.FldQ(src.At);
    else
        FA.FldT(src.At);
}

void TRegionCompiler::LoadF(int32_t off) {
    if (!FStack.empty() && FStack.back() == off) {
        FStack.pop_back();
        return;
    }
    if (InStack(off))
        FlushF();
    Fld(FloatIn(off));
}

void TRegionCompiler::LoadF2(int32_t b, const TFloatIn& right, int32_t c) {
    const size_t n = FStack.size();
    if (c >= 0 && n >= 2 && FStack[n - 2] == b && FStack[n - 1] == c) {
        FStack.resize(n - 2);
        return;
    }
    if (c >= 0 && n >= 1 && FStack[n - 1] == c && !InStack(b)) {
        FStack.pop_back();
        Fld(FloatIn(b));
        FA.Fxch();
        return;
    }
    if (InStack(c))
        FlushF();
    LoadF(b);
    Fld(right);
}

void TRegionCompiler::ResultF(const TIns& in, uint32_t i) {
    if (FKeep[i - FHead] && FStack.size() < 4)
        FStack.push_back(in.A);
    else
        FA.FstpT(R(in.A));
}

void TRegionCompiler::JumpIfFinite(TGp bits, TGp scratch, TAsmLabel finite) {
    // all exponent bits set: an infinity or a NaN
    FA.MovImm(scratch, kDoubleExponent);
    FA.Alu(TAlu::And, bits, scratch);
    FA.Alu(TAlu::Cmp, bits, scratch);
    FA.Jcc(TCond::NE, finite);
}

void TRegionCompiler::NarrowToSpill(int32_t off, uint32_t i) {
    LoadF(off);
    FA.FldSt(0);
    FA.FstpQ(kSpill);
    const TAsmLabel finite = FA.NewLabel();
    FA.Mov(RCX, kSpill);
    JumpIfFinite(RCX, RDX, finite);
    FA.FstpT(R(off));
    FA.Jmp(Exit(i));
    FA.Bind(finite);
    FA.FstpSt0();
}

} // namespace ScriptJit
