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
            std::none_of(FConv.begin(), FConv.end(), holds)) {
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
    if (const auto it = FConv.find(off); it != FConv.end())
        return it->second;
    TXmm r = XMM1;
    if (FreeXmm(r))
        FConv[off] = r;
    F80ToXmm(r, R(off));
    return r;
}

void TRegionCompiler::LoadF(int32_t off) {
    if (!FStack.empty() && FStack.back() == off) {
        FStack.pop_back();
        return;
    }
    if (InStack(off))
        FlushF();
    FA.FldT(R(off));
}

void TRegionCompiler::LoadF2(int32_t b, TMem right, int32_t c) {
    const size_t n = FStack.size();
    if (c >= 0 && n >= 2 && FStack[n - 2] == b && FStack[n - 1] == c) {
        FStack.resize(n - 2);
        return;
    }
    if (c >= 0 && n >= 1 && FStack[n - 1] == c && !InStack(b)) {
        FStack.pop_back();
        FA.FldT(R(b));
        FA.Fxch();
        return;
    }
    if (InStack(c))
        FlushF();
    LoadF(b);
    FA.FldT(right);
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
