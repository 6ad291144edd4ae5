#include "script/engine/jit/jit_compiler_impl.h"

// What an innermost loop of a nest keeps for its own run (TInnerLoop): Double variables in
// registers, and the addresses of elements every round finds again (a[i] in a loop over j).
namespace ScriptJit {

namespace {

// Instructions whose templates find the element C (from D) of the array B as Element(in, ...) does.
bool FindsElement(TOp op) {
    switch (op) {
    case TOp::LdElemFldI32:
    case TOp::LdElemFldF64:
    case TOp::LdElemFldD:
    case TOp::StElemFldI32:
    case TOp::StElemFldF64:
    case TOp::StElemFldD:
    case TOp::LdElemR:
    case TOp::StElemR:
        return true;
    default:
        return false;
    }
}

} // namespace

void TRegionCompiler::PlanInnerLoops() {
    if (FRoutine || FCalls)
        return;
    static constexpr TXmm kRegs[] = {XMM8, XMM9, XMM10, XMM11};
    for (uint32_t back = FHead; back < FBack; ++back) {
        uint32_t head = back + 1;
        ForEachTarget(back, [&](uint32_t t) {
            if (t > FHead && t <= back)
                head = std::min(head, t);
        });
        // innermost first: a loop around one planned already is left alone
        if (head > back || (!FInnerLoops.empty() && FInnerLoops.back().Back >= head) ||
            !ClosedLoop(head, back))
            continue;
        TInnerLoop loop{head, back, {}, {}, {}, {}, {}};
        for (const int32_t off : DoubleHomes(*FCode, head, back))
            if (!FDoubleHome.count(off) && FDoubleHome.size() + loop.Homes.size() < std::size(kRegs))
                loop.Homes.emplace(off, kRegs[FDoubleHome.size() + loop.Homes.size()]);
        PlanAddresses(loop);
        if (loop.Homes.empty() && loop.Addresses.empty() && loop.OwnArrays.empty())
            continue;
        loop.Bail = FA.NewLabel();
        loop.Leave = FA.NewLabel();
        FInnerLoops.push_back(std::move(loop));
    }
}

// Whether no jump leads into head..back from elsewhere nor out of it (its back's own way out is the
// fall-through).
bool TRegionCompiler::ClosedLoop(uint32_t head, uint32_t back) const {
    const auto inside = [&](uint32_t t) { return t >= head && t <= back; };
    for (uint32_t i = FHead; i <= FBack; ++i) {
        bool closed = true;
        ForEachTarget(i, [&](uint32_t t) { closed = closed && inside(t) == inside(i); });
        if (!closed)
            return false;
    }
    return true;
}

// The elements of arrays found by the instructions every round runs (from the head to the first that
// may jump) whose array and index registers nothing in the loop writes: their addresses hold for the
// loop's run, since only a call could resize the arrays. A value array written (static, or an open
// one) is made its variable's own on entry, so that no write in the loop moves it.
void TRegionCompiler::PlanAddresses(TInnerLoop& loop) {
    std::set<std::pair<int32_t, bool>> statics;
    for (uint32_t k = loop.Head; k <= loop.Back; ++k) {
        const TIns& in = FCode->Ins[k];
        if (!WritesOnlyItsRegisters(in.Op))
            return;
        if (Static(in))
            statics.insert({in.B, (in.X & ScriptVm::kRowFlag) != 0});
    }
    for (const auto& [array, row] : statics) {
        bool kept = true;
        for (uint32_t k = loop.Head; kept && k <= loop.Back; ++k)
            kept = !MayWrite(FCode->Ins[k], array);
        if (!kept)
            return;
    }
    loop.OwnArrays = statics;
    std::set<TInnerLoop::TElement> found;
    for (uint32_t k = loop.Head; k <= loop.Back && StraightOp(FCode->Ins[k].Op); ++k) {
        const TIns& in = FCode->Ins[k];
        if (FindsElement(in.Op))
            found.insert({in.B, in.C, in.D, (in.X & ScriptVm::kRowFlag) != 0});
    }
    const size_t free = std::size(kFreeSlots) - FRoundedHome.size();
    for (const TInnerLoop::TElement& e : found) {
        bool kept = loop.Addresses.size() < free;
        for (uint32_t k = loop.Head; kept && k <= loop.Back; ++k)
            kept = !MayWrite(FCode->Ins[k], e.Array) && !MayWrite(FCode->Ins[k], e.Index);
        if (kept)
            loop.Addresses.emplace(e, At(RSP, kFreeSlots[loop.Addresses.size()]));
    }
}

void TRegionCompiler::CrossInnerLoop(uint32_t i) {
    if (FInLoop && i == FInLoop->Back + 1) {
        FA.Bind(FInLoop->Leave);
        StoreHomes(FInLoop->Homes);
        FInLoop = nullptr;
    }
    for (const TInnerLoop& l : FInnerLoops)
        if (l.Head == i) {
            EnterHomes(l.Homes, l.Bail);
            FInLoop = &l;
            // (an element that is not there, or an array still shared, leaves at the head: the first
            // round would have)
            for (const auto& [array, row] : l.OwnArrays)
                OwnOrExit(row ? RowCell(array) : R(array), i);
            for (const auto& [e, slot] : l.Addresses) {
                Element(e.Row ? RowCell(e.Array) : R(e.Array), e.Index, e.Low, false, i);
                FA.Mov(slot, RAX);
            }
        }
}

} // namespace ScriptJit
