#include "script/engine/jit/jit_float_plan.h"

#include <algorithm>
#include <map>
#include <set>

namespace ScriptJit {

namespace {

using ScriptVm::TCode;
using ScriptVm::TIns;
using ScriptVm::TOp;

constexpr int32_t kPlanCell = static_cast<int32_t>(sizeof(TScriptValue));

bool Between(TOp op, TOp first, TOp last) {
    return op >= first && op <= last;
}

} // namespace

// The code of a statement made only of such instructions runs straight through, and its
// temporaries die with it.
bool StraightOp(TOp op) {
    switch (op) {
    case TOp::MovI:
    case TOp::MovF:
    case TOp::LdF:
    case TOp::GetGI:
    case TOp::GetGF:
    case TOp::SetGI:
    case TOp::SetGF:
    case TOp::SetI:
    case TOp::DivI:
    case TOp::ModI:
    case TOp::DivIK:
    case TOp::ModIK:
    case TOp::IntOp:
    case TOp::WrapI:
    case TOp::NegI:
    case TOp::NotI:
    case TOp::CmpI:
    case TOp::CmpIK:
    case TOp::CmpF:
    case TOp::I2F:
    case TOp::NarrowD:
    case TOp::NotB:
    case TOp::AndB:
    case TOp::OrB:
    case TOp::XorB:
    case TOp::LenS:
    case TOp::CharAt:
    case TOp::I2D:
    case TOp::F2D:
    case TOp::D2F:
    case TOp::LenA:
    case TOp::ElemAddr:
    case TOp::RecAddr:
    case TOp::LdElemU8:
    case TOp::LdElemU16:
    case TOp::LdElemI32:
    case TOp::LdElemF64:
    case TOp::LdElemD:
    case TOp::LdElem2D:
    case TOp::StElemU8:
    case TOp::StElemU8K:
    case TOp::StElemI32:
    case TOp::StElemI32K:
    case TOp::StElemF64:
    case TOp::StElemD:
    case TOp::LdElemFldI32:
    case TOp::LdElemFldF64:
    case TOp::LdElemFldD:
    case TOp::StElemFldI32:
    case TOp::StElemFldF64:
    case TOp::StElemFldD:
    case TOp::LdElemR:
    case TOp::StElemR:
    case TOp::LdRecFldI32:
    case TOp::LdRecFldF64:
    case TOp::LdRecFldD:
    case TOp::StRecFldI32:
    case TOp::StRecFldF64:
    case TOp::StRecFldD:
    case TOp::LdFldI32:
    case TOp::LdFldF64:
    case TOp::LdFldD:
    case TOp::StFldI32:
    case TOp::StFldF64:
    case TOp::StFldD:
    case TOp::GetUI:
    case TOp::SetUI:
    case TOp::UpAddr:
    case TOp::CopyR:
        return true;
    default:
        return Between(op, TOp::AddI32, TOp::MulI64K) || Between(op, TOp::AddF, TOp::DivFK) ||
               Between(op, TOp::AddD, TOp::DivDFW);
    }
}

bool WritesOnlyItsRegisters(TOp op) {
    switch (op) {
    case TOp::SetGI: // globals by index, which may be the frame's own cells
    case TOp::SetGF:
    case TOp::SetUI:    // a cell of another frame
    case TOp::StFldI32: // through an address a register holds
    case TOp::StFldF64:
    case TOp::StFldD:
        return false;
    case TOp::Nop:
    case TOp::Jmp:
    case TOp::JmpStep:
    case TOp::Jt:
    case TOp::Jf:
    case TOp::Step:
    case TOp::CaseI:
    case TOp::ForPrep:
    case TOp::ForLoop:
    case TOp::ForPrepDown:
    case TOp::ForLoopDown:
    case TOp::ForNext:
    case TOp::ForNextDown:
    case TOp::JMask:
        return true;
    default:
        return StraightOp(op) || (op >= TOp::JEqI && op <= TOp::JGeIK);
    }
}

namespace {

bool IsReturn(TOp op) {
    return op == TOp::Ret || op == TOp::RetF;
}

bool StraightRun(const TCode& code, uint32_t first, uint32_t last) {
    for (uint32_t k = first; k <= last; ++k)
        if (!StraightOp(code.Ins[k].Op))
            return false;
    return true;
}

bool IsStore(TOp op) {
    switch (op) {
    case TOp::SetGI:
    case TOp::SetGF:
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
    case TOp::CopyR:
    case TOp::StRecFldI32:
    case TOp::StRecFldF64:
    case TOp::StRecFldD:
    case TOp::StFldI32:
    case TOp::StFldF64:
    case TOp::StFldD:
        return true;
    default:
        return false;
    }
}

// What an instruction's template may take from a unit: its role and the operands it takes.
enum class TTaken : uint8_t { None, A, B, BC };
struct TUse {
    TFloatRole Role = TFloatRole::None;
    TTaken Taken = TTaken::None;
};

TUse X87Use(TOp op) {
    switch (op) {
    case TOp::LdF:
    case TOp::I2F:
    case TOp::D2F:
    case TOp::LdElemF64:
    case TOp::LdElemFldF64:
    case TOp::LdRecFldF64:
    case TOp::LdFldF64:
        return {TFloatRole::Producer, TTaken::None};
    case TOp::F2D:
        return {TFloatRole::Consumer, TTaken::B};
    case TOp::CmpF:
        return {TFloatRole::Consumer, TTaken::BC};
    case TOp::StElemF64:
    case TOp::StElemFldF64:
    case TOp::StRecFldF64:
    case TOp::StFldF64:
        return {TFloatRole::Consumer, TTaken::A};
    case TOp::NarrowD:
        return {TFloatRole::Both, TTaken::B};
    default:
        if (Between(op, TOp::AddF, TOp::DivF))
            return {TFloatRole::Both, TTaken::BC};
        if (Between(op, TOp::AddFK, TOp::DivFK))
            return {TFloatRole::Both, TTaken::B};
        return {};
    }
}

TUse SseUse(TOp op) {
    switch (op) {
    case TOp::I2D:
    case TOp::F2D:
    case TOp::LdElemD:
    case TOp::LdElem2D:
    case TOp::LdElemFldD:
    case TOp::LdRecFldD:
    case TOp::LdFldD:
        return {TFloatRole::Producer, TTaken::None};
    case TOp::D2F:
        return {TFloatRole::Consumer, TTaken::B};
    case TOp::StElemD:
    case TOp::StElemFldD:
    case TOp::StRecFldD:
    case TOp::StFldD:
        return {TFloatRole::Consumer, TTaken::A};
    default:
        if (Between(op, TOp::AddD, TOp::DivD))
            return {TFloatRole::Both, TTaken::BC};
        if (Between(op, TOp::AddDK, TOp::DivDF))
            return {TFloatRole::Both, TTaken::B};
        if (Between(op, TOp::AddDFW, TOp::DivDFW)) // writes an 80-bit float
            return {TFloatRole::Consumer, TTaken::B};
        return {};
    }
}

TUse Use(TOp op, TFloatUnit unit) {
    return unit == TFloatUnit::Sse ? SseUse(op) : X87Use(op);
}

// How many of the instruction's operands name the register at off.
int Count(const TIns& in, int32_t off) {
    const bool global =
        in.Op == TOp::GetGI || in.Op == TOp::GetGF || in.Op == TOp::SetGI || in.Op == TOp::SetGF;
    // the main block's frame is its globals
    return (global && in.K * kPlanCell == off) + (in.A == off) + (in.B == off) + (in.C == off) +
           (in.D == off) + (in.E == off);
}

// Whether the register at off is read again, from after instruction `from` to the end of the
// statement at `end`, before an instruction writes it without reading it.
bool ReadLater(const TCode& code, uint32_t from, uint32_t end, int32_t off) {
    for (uint32_t k = from + 1; k <= end; ++k) {
        const TIns& in = code.Ins[k];
        if (Mentions(in, off))
            return !(in.A == off && !IsStore(in.Op) && Count(in, off) == 1);
    }
    return false;
}

// Whether the float the instruction j writes into its temporary may stay on the stack: the next
// instruction of the statement (which ends at end) naming it takes it from there, and names it nowhere
// else but as what it writes itself; nothing after it reads it.
bool Keepable(const TCode& code, uint32_t j, uint32_t end, TFloatUnit unit) {
    const int32_t t = code.Ins[j].A;
    uint32_t c = j + 1;
    while (c <= end && !Mentions(code.Ins[c], t))
        ++c;
    if (c > end)
        return false;
    const TIns& user = code.Ins[c];
    const TFloatInputs from = FloatInputs(user, unit);
    if ((from.First == t) == (from.Second == t)) // not taken, or taken twice
        return false;
    const bool rewrites = user.A == t && FloatRole(user.Op, unit) == TFloatRole::Both;
    if (Count(user, t) != 1 + rewrites)
        return false;
    return rewrites || !ReadLater(code, c, end, t);
}

} // namespace

TFloatRole FloatRole(TOp op, TFloatUnit unit) {
    return Use(op, unit).Role;
}

TFloatInputs FloatInputs(const TIns& in, TFloatUnit unit) {
    switch (Use(in.Op, unit).Taken) {
    case TTaken::A:
        return {in.A, -1};
    case TTaken::B:
        return {in.B, -1};
    case TTaken::BC:
        return {in.B, in.C};
    default:
        return {};
    }
}

bool Mentions(const TIns& in, int32_t off) {
    return Count(in, off) > 0;
}

namespace {

// How many of the instruction's operands name the register at off as a double does (-1: one
// names it otherwise).
int DoubleUses(const TIns& in, int32_t off) {
    switch (in.Op) {
    case TOp::F2D:
        return in.B == off && in.A != off;
    case TOp::D2F:
        return in.A == off && in.B != off;
    default:
        if (Between(in.Op, TOp::AddDF, TOp::DivDF))
            return in.C == off && in.A != off && in.B != off;
        if (Between(in.Op, TOp::AddDFW, TOp::DivDFW))
            return in.B == off ? -1 : (in.A == off) + (in.C == off);
        return 0;
    }
}

bool PassedToCall(const TIns& in, int32_t off) {
    if (in.Op != TOp::CallF && in.Op != TOp::CallFR && in.Op != TOp::CallSR)
        return false;
    const auto& args = static_cast<const ScriptVm::TCallInfo*>(in.P)->Args;
    return std::any_of(args.begin(), args.end(), [off](const auto& a) { return a.Off == off; });
}

// How many of the instruction's operands name the register at off as RoundedHomes allows.
int RoundedUses(const TIns& in, int32_t off) {
    if (Between(in.Op, TOp::AddF, TOp::DivF))
        return (in.A == off && in.X) + (in.B == off) + (in.C == off);
    if (Between(in.Op, TOp::AddFK, TOp::DivFK))
        return (in.A == off && in.X) + (in.B == off);
    return 0;
}

// The variables written by the instructions head..back that every instruction names only as uses
// counts them.
template <class FWrites, class FUses>
std::vector<int32_t> VariablesUsedOnly(const TCode& code, uint32_t head, uint32_t back, FWrites writes,
                                       FUses uses) {
    std::set<int32_t> written;
    for (uint32_t k = head; k <= back; ++k) {
        const TOp op = code.Ins[k].Op;
        if (op == TOp::LdRefF || op == TOp::StRefF) // a float reached through a reference may be any
            return {};
        if (writes(code.Ins[k]))
            written.insert(code.Ins[k].A);
    }
    std::vector<int32_t> out;
    for (const int32_t off : written) {
        bool only = off < code.TempFrom && off % kPlanCell == 0;
        for (uint32_t k = head; only && k <= back; ++k)
            only = uses(code.Ins[k], off) == Count(code.Ins[k], off) && !PassedToCall(code.Ins[k], off);
        if (only)
            out.push_back(off);
    }
    return out;
}

} // namespace

std::vector<int32_t> DoubleHomes(const TCode& code, uint32_t head, uint32_t back) {
    return VariablesUsedOnly(
        code, head, back,
        [](const TIns& in) { return in.Op == TOp::D2F || Between(in.Op, TOp::AddDFW, TOp::DivDFW); },
        DoubleUses);
}

std::vector<int32_t> RoundedHomes(const TCode& code, uint32_t head, uint32_t back) {
    return VariablesUsedOnly(
        code, head, back, [](const TIns& in) { return Between(in.Op, TOp::AddF, TOp::DivFK) && in.X; },
        RoundedUses);
}

std::vector<bool> FloatsKept(const TCode& code, uint32_t head, uint32_t back,
                             const std::vector<bool>& targets) {
    std::vector<bool> kept(back - head + 1, false);
    if (code.Part.size() != code.Ins.size())
        return kept;
    // where each statement's code begins and ends: a loop or branch is split around its bodies
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> span;
    for (uint32_t k = 0; k < code.Part.size(); ++k) {
        const auto [it, added] = span.try_emplace(code.Part[k], k, k);
        it->second.second = k;
    }
    uint32_t start = head;
    while (start <= back) {
        // one statement's code, all of it within the region and straight
        const uint32_t part = code.Part[start];
        uint32_t end = start;
        bool straight = part != 0 && StraightOp(code.Ins[start].Op);
        while (end + 1 <= back && code.Part[end + 1] == part && !targets[end + 1 - head]) {
            ++end;
            straight = straight && StraightOp(code.Ins[end].Op);
        }
        const bool whole = span.at(part) == std::make_pair(start, end);
        // a routine's return closing its last statement ends the temporaries too (its template
        // takes everything kept out of the processor first)
        uint32_t last = end;
        while (!straight && last > start && IsReturn(code.Ins[last].Op)) {
            --last;
            straight = part != 0 && StraightRun(code, start, last);
        }
        // a condition's code closed by its jump on a Boolean: the temporaries die before the jump,
        // whose template takes everything kept out of the processor first
        const TOp close = code.Ins[last].Op;
        const bool test = !straight && part != 0 && last > start && (close == TOp::Jt || close == TOp::Jf) &&
                          StraightRun(code, start, last - 1);
        if (test) {
            --last;
            straight = true;
        }
        // else the straight run after its last call or jump: temporaries made there die there too
        uint32_t from = part != 0 ? start : last + 1;
        if (!straight && part != 0) {
            from = last + 1;
            while (from > start && StraightOp(code.Ins[from - 1].Op))
                --from;
        }
        for (uint32_t j = from; whole && j <= last; ++j) {
            const TIns& in = code.Ins[j];
            for (const TFloatUnit unit : {TFloatUnit::X87, TFloatUnit::Sse}) {
                const TFloatRole role = FloatRole(in.Op, unit);
                if ((role == TFloatRole::Producer || role == TFloatRole::Both) && in.A >= code.TempFrom &&
                    Keepable(code, j, last, unit) && !(test && Mentions(code.Ins[last + 1], in.A)))
                    kept[j - head] = true;
            }
        }
        start = end + 1;
    }
    return kept;
}

} // namespace ScriptJit
