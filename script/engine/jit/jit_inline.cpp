#include "script/engine/jit/jit_compiler_impl.h"
#include "script/engine/jit/jit_tier.h"
#include "script/engine/vm/script_vm_reg.h"

#include <atomic>
#include <map>
#include <set>

// Calls of small routines compiled in place. Such a routine (a dot product, a length) only reads
// its parameters and computes into its own cells, so its code runs on the caller's registers where
// the call would pass them, and on cells of the free value stack above the caller's frame for the
// rest. Whatever leaves its code early (a fault, a float that is no finite number, a check) runs the
// call again in the run loop, which finds everything as it was before the call.
namespace ScriptJit {

namespace {

// more instructions than this gain too little from the call they save
constexpr size_t kInlineMost = 24;

std::atomic<uint64_t> gCallsInlined{0};

bool InRange(TOp op, TOp first, TOp last) {
    return op >= first && op <= last;
}

// The register cells of a callee's parameters: the caller's register each one stands for, and
// whether it passes a record (read through RecordBytes) or a plain value.
struct TParamCell {
    int32_t Caller = -1;
    bool Record = false;
};

} // namespace

struct TRegionCompiler::TInlined {
    TCode Code;          // the callee's code with its cells moved (see Move)
    int32_t Bytes = 0;   // the callee's cells above the scratch offset
    size_t Body = 0;     // the instructions run in place; the rest make and return the result
    int32_t Double = -1; // the double the result was made of, taken as one by the caller (TCat::Dbl)
    int32_t Float = -1;  // the result's 80-bit register, taken as such by the caller (TCat::Float)
};

// Whether the call in may run in place, and the callee's code moved for it: each parameter to the
// caller's register it stands for, every other cell c of the callee to kScratchMark + c. Only
// straight code that writes nothing but its own cells, and reads none of them before writing it,
// qualifies.
bool TRegionCompiler::PlanInline(const TIns& in, TInlined& plan) const {
    const auto& call = *static_cast<const ScriptVm::TCallInfo*>(in.P);
    const TScriptRoutine* r = call.R;
    if (in.Op == TOp::CallSR || !r || r == FRoutine || !r->Code || r->Encloses)
        return false;
    const TCode& code = *r->Code;
    const size_t n = code.Ins.size();
    if (n < 2 || n > kInlineMost || code.Ins.back().Op != TOp::RetF || code.Where.size() != n ||
        call.Args.size() != r->Params.size() || r->FrameSize * int64_t{kCell} >= kScratchMark)
        return false;
    std::map<int32_t, TParamCell> params;
    int32_t cell = 0;
    for (const ScriptVm::TCallInfo::TArg& a : call.Args) {
        const bool record = a.Kind == TScriptValueKind::Ref && a.Pass == ScriptFrame::TPass::RecBytes;
        if (!record && a.Kind != TScriptValueKind::Float && a.Kind != TScriptValueKind::Int)
            return false;
        params[cell] = {a.Off, record};
        cell += kCell;
    }
    std::set<int32_t> written, finite; // finite: doubles no arithmetic of the run loop leaves infinite
    const auto read = [&](int32_t& off, bool record) {
        if (const auto p = params.find(off); p != params.end()) {
            off = p->second.Caller;
            return p->second.Record == record;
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
    for (size_t j = 0; j + 1 < n; ++j) {
        TIns t = code.Ins[j];
        const TOp op = t.Op;
        bool ok = false;
        if (op == TOp::LdRecFldD || op == TOp::LdRecFldI32)
            ok = read(t.B, true) && write(t.A, false);
        else if (op == TOp::I2D || op == TOp::F2D)
            ok = read(t.B, false) && write(t.A, true);
        else if (op == TOp::D2F)
            ok = read(t.B, false) && write(t.A, false);
        else if (InRange(op, TOp::AddD, TOp::DivD) || InRange(op, TOp::AddDF, TOp::DivDF))
            ok = read(t.B, false) && read(t.C, false) && write(t.A, true);
        else if (InRange(op, TOp::AddDK, TOp::DivDK))
            ok = read(t.B, false) && write(t.A, true);
        if (!ok)
            return false;
        plan.Code.Ins.push_back(t);
    }
    plan.Code.Where.assign(code.Where.begin(), code.Where.begin() + static_cast<ptrdiff_t>(n - 1));
    plan.Code.TempFrom = code.TempFrom == INT32_MAX ? INT32_MAX : code.TempFrom + kScratchMark;
    plan.Bytes = r->FrameSize * kCell;
    plan.Body = n - 1;
    const int32_t result = code.Ins.back().B;
    if (in.A < 0 || result < 0)
        return true;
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

// The call's own checks first (the steps, the depth and the native stack, room on the value stack for the
// callee's cells), then the callee's code on the moved cells, its result into the caller's
// register, and the step the call takes.
bool TRegionCompiler::EmitInline(const TIns& in, uint32_t i, bool& inlined) {
    TInlined plan;
    inlined = PlanInline(in, plan);
    if (!inlined)
        return true;
    FA.Test(kFuel, kFuel);
    FA.Jcc(TCond::LE, Exit(i));
    CallRoomOrExit(i);
    FrameTop(kScratch);
    FA.Lea(RCX, At(kScratch, plan.Bytes));
    FA.Alu(TAlu::Cmp, RCX, At(kCtx, FCtx.StackEnd));
    FA.Jcc(TCond::A, Exit(i));

    const TCode* code = FCode;
    const uint32_t head = FHead, back = FBack;
    std::vector<bool> keep = std::move(FKeep), target = std::move(FTarget);
    FCode = &plan.Code;
    FHead = 0;
    FBack = static_cast<uint32_t>(plan.Code.Ins.size() - 1);
    FTarget.assign(plan.Code.Ins.size(), false);
    FKeep = FloatsKept(plan.Code, FHead, FBack, FTarget);
    FInlineAt = i;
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
    FCode = code;
    FHead = head;
    FBack = back;
    FKeep = std::move(keep);
    FTarget = std::move(target);
    DropCached();
    return ok;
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
    FA.AluImm(TAlu::Sub, kFuel, 1);
}

} // namespace ScriptJit
