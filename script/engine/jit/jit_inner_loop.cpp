#include "script/engine/jit/jit_compiler_impl.h"
#include "script/engine/script_heap.h"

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

// Instructions whose templates find the element C of the array B as Element(in, ...) does, and
// whether they write it.
bool FindsElementOf(TOp op, bool& writes) {
    switch (op) {
    case TOp::ElemAddr:
    case TOp::StElemU8:
    case TOp::StElemU8K:
    case TOp::StElemI32:
    case TOp::StElemI32K:
    case TOp::StElemF64:
    case TOp::StElemD:
    case TOp::StElemFldI32:
    case TOp::StElemFldF64:
    case TOp::StElemFldD:
    case TOp::StElemR:
        writes = true;
        return true;
    case TOp::LdElemU8:
    case TOp::LdElemU16:
    case TOp::LdElemI32:
    case TOp::LdElemF64:
    case TOp::LdElemD:
    case TOp::LdElemFldI32:
    case TOp::LdElemFldF64:
    case TOp::LdElemFldD:
    case TOp::LdElemR:
    case TOp::LdElem2D: // (its array of rows)
    case TOp::ElemRef:  // (a reference to write through is bare, for a value array its own)
        writes = false;
        return true;
    default:
        return false;
    }
}

// Instructions whose templates find the fields of the record B as RecordBytes does, and whether to
// write them.
bool FindsRecordOf(const TIns& in, bool& writes) {
    switch (in.Op) {
    case TOp::RecAddr:
        writes = in.X != 0;
        return true;
    case TOp::StRecFldI32:
    case TOp::StRecFldF64:
    case TOp::StRecFldD:
        writes = true;
        return true;
    case TOp::LdRecFldI32:
    case TOp::LdRecFldF64:
    case TOp::LdRecFldD:
        writes = false;
        return true;
    default:
        return false;
    }
}

// An array of no elements: every index is out of its range.
const TScriptArrayData* NoElements() {
    static const TScriptArrayData none{size_t{0}};
    return &none;
}

} // namespace

bool TRegionCompiler::WritesRegister(const TIns& in, int32_t off) {
    switch (in.Op) {
    case TOp::Nop:
    case TOp::Jmp:
    case TOp::JmpStep:
    case TOp::Jt:
    case TOp::Jf:
    case TOp::Step:
    case TOp::CaseI:
    case TOp::ForPrep:
    case TOp::ForPrepDown:
    case TOp::JCmpF:
    case TOp::JMask:
    case TOp::StElemU8:
    case TOp::StElemU8K:
    case TOp::StElemI32:
    case TOp::StElemI32K:
    case TOp::StElemF64:
    case TOp::StElemD:
    case TOp::StElemFldI32:
    case TOp::StElemFldF64:
    case TOp::StElemFldD:
    case TOp::StElemR:
    case TOp::StRecFldI32:
    case TOp::StRecFldF64:
    case TOp::StRecFldD:
    case TOp::StFldI32:
    case TOp::StFldF64:
    case TOp::StFldD:
    case TOp::CopyR:
        return false;
    case TOp::ForNext:
    case TOp::ForNextDown:
        return in.A == off || in.D == off;
    default:
        return !(in.Op >= TOp::JEqI && in.Op <= TOp::JGeIK) && MayWrite(in, off);
    }
}

// Whether the call i runs in place (jit_inline.cpp), writing nothing but its own cells and the
// fields of its var records.
bool TRegionCompiler::RunsInPlace(const TIns& in, uint32_t i) const {
    int32_t size = 0;
    return IsCall(in.Op) && (ExchangeCall(in, size) || InlineRoom(in, i) >= 0);
}

void TRegionCompiler::PlanHoisted() {
    if (FRoutine)
        return;
    // a reference to an element counts its array's holders, so that a value array is no longer its
    // variable's own to write
    bool counted = false;
    std::set<THoist> wanted;
    for (uint32_t k = FHead; k <= FBack; ++k) {
        const TIns& in = FCode->Ins[k];
        counted = counted || in.Op == TOp::ElemRef;
        if (!WritesOnlyItsRegisters(in.Op) && in.Op != TOp::ElemRef && !RunsInPlace(in, k))
            return;
        bool writes = false;
        if (FindsElementOf(in.Op, writes)) {
            const bool row = (in.X & ScriptVm::kRowFlag) != 0;
            wanted.insert({in.B, row, false, false});
            if (writes && Static(in)) // a value array is made its variable's own to write
                wanted.insert({in.B, row, true, false});
        } else if (FindsRecordOf(in, writes)) {
            wanted.insert({in.B, false, writes, true});
        }
    }
    // a record is loaded into (LdElemR) in place, which keeps its address
    const auto replaces = [&](const TIns& in, const THoist& h) {
        return WritesRegister(in, h.Reg) && !(h.Record && in.Op == TOp::LdElemR && in.A == h.Reg);
    };
    static constexpr size_t kMost = 8;
    for (const THoist& h : wanted) {
        bool kept = FHoisted.size() < kMost && !(counted && h.Write && !h.Record);
        for (uint32_t k = FHead; kept && k <= FBack; ++k)
            kept = !replaces(FCode->Ins[k], h);
        if (kept)
            FHoisted.emplace(h, NewHoistSlot());
    }
}

void TRegionCompiler::EnterHoisted() {
    // (the entry's reads give no cell a claim to a register: the loop is what they are kept for)
    TUses* const record = FRecord;
    FRecord = nullptr;
    for (const auto& [h, slot] : FHoisted) {
        const TAsmLabel none = FA.NewLabel(), done = FA.NewLabel();
        if (h.Record) {
            FindRecordBytes(h.Reg, h.Write, none);
            FA.Jmp(done);
            FA.Bind(none);
            FA.MovImm(RAX, 0);
            FA.Bind(done);
            FA.Mov(slot, RAX);
            continue;
        }
        const TMem cell = h.Row ? RowCell(h.Reg) : R(h.Reg);
        TMem kind = cell, sub = cell;
        kind.Disp += FL.Kind;
        sub.Disp += FL.Sub;
        CmpByte(kind, static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, none);
        FA.Mov(RAX, cell);
        FA.Test(RAX, RAX);
        FA.Jcc(TCond::E, none);
        if (h.Write) { // a value array others hold too is made its own by the run loop
            CmpByte(sub, 0);
            FA.Jcc(TCond::E, done);
            FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
            FA.AluImm(TAlu::Cmp, RCX, 1);
            FA.Jcc(TCond::LE, done);
        } else {
            FA.Jmp(done);
        }
        FA.Bind(none);
        FA.MovImm(RAX, reinterpret_cast<intptr_t>(NoElements()));
        FA.Bind(done);
        FA.Mov(slot, RAX);
    }
    FRecord = record;
}

void TRegionCompiler::PlanKeptFields() {
    if (FHoisted.empty() || FCalls)
        return;
    std::set<std::pair<int32_t, int32_t>> wanted;
    for (uint32_t k = FHead; k <= FBack; ++k) {
        const TIns& in = FCode->Ins[k];
        if (IsCall(in.Op))
            return;
        if (in.Op == TOp::LdRecFldI32 && HoistedRecord(in.B, false))
            wanted.insert({in.B, in.C});
    }
    // (its address taken may be written through; a field's store may overlap the Integer)
    const auto writes = [&](const TIns& in, int32_t record) {
        bool store = false;
        return in.B == record && (FindsRecordOf(in, store) ? store || in.Op == TOp::RecAddr : false);
    };
    // only records a whole record is loaded into: values of their own, as the load needs them (a
    // var or const parameter, which would send every entry to the run loop, keeps its fields found)
    const auto loaded = [&](int32_t record) {
        for (uint32_t k = FHead; k <= FBack; ++k)
            if (FCode->Ins[k].Op == TOp::LdElemR && FCode->Ins[k].A == record)
                return true;
        return false;
    };
    static constexpr size_t kMost = 4;
    for (const auto& field : wanted) {
        bool kept = FKeptFields.size() < kMost && loaded(field.first);
        for (uint32_t k = FHead; kept && k <= FBack; ++k)
            kept = !writes(FCode->Ins[k], field.first);
        if (kept)
            FKeptFields.emplace(field, NewHoistSlot());
    }
}

// Only a record value's own fields are kept: a reference's may be an element others write.
void TRegionCompiler::EnterKeptFields() {
    for (const auto& [field, slot] : FKeptFields) {
        CmpByte(R(field.first + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, FBail);
        FA.Mov(RAX, *HoistedRecord(field.first, false));
        FA.Test(RAX, RAX);
        FA.Jcc(TCond::E, FBail);
        FA.LoadS(TWidth::B32, RCX, At(RAX, field.second));
        FA.Mov(slot, RCX);
    }
}

// After a whole record is loaded into a record whose fields are kept (in place: its address holds).
void TRegionCompiler::ReloadKeptFields(const TIns& in) {
    if (in.Op != TOp::LdElemR)
        return;
    for (const auto& [field, slot] : FKeptFields)
        if (field.first == in.A) {
            FA.Mov(RAX, *HoistedRecord(field.first, false));
            FA.LoadS(TWidth::B32, RCX, At(RAX, field.second));
            FA.Mov(slot, RCX);
        }
}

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
        TInnerLoop loop{head, back, {}, {}, {}, {}, {}, {}};
        for (const int32_t off : DoubleHomes(*FCode, head, back))
            if (!FDoubleHome.count(off) && FDoubleHome.size() + loop.Homes.size() < std::size(kRegs))
                loop.Homes.emplace(off, kRegs[FDoubleHome.size() + loop.Homes.size()]);
        PlanAddresses(loop);
        if (loop.Homes.empty() && loop.Addresses.empty() && loop.OwnArrays.empty() && loop.Rows.empty())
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
    for (uint32_t k = loop.Head; k <= loop.Back; ++k) {
        const TIns& in = FCode->Ins[k];
        bool kept = in.Op == TOp::LdElem2D && !loop.Rows.count({in.B, in.E});
        for (uint32_t w = loop.Head; kept && w <= loop.Back; ++w)
            kept = !WritesRegister(FCode->Ins[w], in.B) && !WritesRegister(FCode->Ins[w], in.E);
        if (kept)
            loop.Rows.emplace(std::pair{in.B, in.E}, NewHoistSlot());
    }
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
            for (const auto& [row, slot] : l.Rows)
                EnterRow(row.first, row.second, slot);
            for (const auto& [e, slot] : l.Addresses) {
                Element(e.Row ? RowCell(e.Array) : R(e.Array), e.Index, e.Low, false, i);
                FA.Mov(slot, RAX);
            }
        }
}

// The slot of an inner loop's row: the data of the row R(index).I of the array R(array), or an array of
// no elements when either is none or the index is out of range.
void TRegionCompiler::EnterRow(int32_t array, int32_t index, TMem slot) {
    const TAsmLabel none = FA.NewLabel(), done = FA.NewLabel();
    CmpByte(R(array + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Array));
    FA.Jcc(TCond::NE, none);
    FA.Mov(R9, R(array));
    FA.Test(R9, R9);
    FA.Jcc(TCond::E, none);
    LoadI(RAX, index);
    FA.Alu(TAlu::Cmp, RAX, At(R9, FL.ArrCount));
    FA.Jcc(TCond::AE, none);
    FA.Imul(RAX, At(R9, FL.ArrSize));
    FA.Alu(TAlu::Add, RAX, At(R9, FL.ArrData));
    CmpByte(At(RAX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Array));
    FA.Jcc(TCond::NE, none);
    FA.Mov(RAX, At(RAX));
    FA.Test(RAX, RAX);
    FA.Jcc(TCond::NE, done);
    FA.Bind(none);
    FA.MovImm(RAX, reinterpret_cast<intptr_t>(NoElements()));
    FA.Bind(done);
    FA.Mov(slot, RAX);
}

} // namespace ScriptJit
