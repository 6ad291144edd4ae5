#include "script/engine/script_frame.h"
#include "script/engine/vm/script_vm.h"

#include <algorithm>

namespace ScriptVm {

using VK = TScriptValueKind;

void TakeResult(TScriptValue& result, TScriptValue& dst, TCat cat) {
    switch (cat) {
    case TCat::Int:
    case TCat::Bool:
        dst.I = result.Kind == VK::Int || result.Kind == VK::Bool ? result.I : result.ToInt();
        break;
    case TCat::Float:
        dst.FX.V = result.Kind == VK::Float ? result.FX.V : result.ToFloat();
        break;
    case TCat::Dbl:
        dst.D = static_cast<double>(result.ToFloat());
        break;
    case TCat::Str:
        if (result.Kind == VK::Str)
            dst.SetStr(std::move(result.S));
        else
            dst.SetStr(result.ToStr());
        break;
    case TCat::Value:
        dst = std::move(result);
        break;
    }
}

void PassRef(TScriptContext& c, TScriptValue* cell, TScriptExpr* target) {
    TScriptRef<TScriptHeap> keep;
    const TScriptLoc loc = target->LocKeep(c, keep);
    new (cell) TScriptValue(TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type));
}

namespace {

// Whether every slot of r that may hold something to release is a var parameter, a record
// parameter its calls may pass as a bare reference (RecBytes), a record result, or a spare slot (a
// record local or a register of the code, which RetF drops, keeping a record for the next call).
bool RefsOnly(const TScriptRoutine& r) {
    if (r.TrivialFrame || r.PlainRefs)
        return true;
    const uint64_t records = RecordParamsByRef(r);
    const auto params = static_cast<int>(std::min<size_t>(r.Params.size(), 64));
    const bool recordResult = r.Result && r.Result->Kind == TScriptTypeKind::Record;
    return std::all_of(r.DropSlots.begin(), r.DropSlots.end(), [&](int i) {
        if (i == r.ResultSlot)
            return recordResult;
        return r.SpareSlot(i) ||
               (i < params && (r.Params[static_cast<size_t>(i)].Refers() || (records >> i & 1)));
    });
}

// A frame CallF and RetF may make and leave without looking at what its cells hold, but for the
// references of its var and record parameters and its record result (a call passing a record by
// copy, or dropping the result, releases it in RetF's run-loop path). One of a routine with nested
// routines goes into the display as well.
bool PlainFrame(const TScriptRoutine* r) {
    return r && r->Code && RefsOnly(*r);
}

// Arguments CallF passes without anything that may fail: a var one names a register; a float is
// copied with its 80 bits (a plain float: a Date's has a kind of its own).
bool PassedPlain(const TCallInfo& call) {
    return std::all_of(call.Args.begin(), call.Args.end(), [](const TCallInfo::TArg& a) {
        return a.Pass == ScriptFrame::TPass::Int || a.Pass == ScriptFrame::TPass::Bool ||
               a.Pass == ScriptFrame::TPass::Float || a.Pass == ScriptFrame::TPass::Cur ||
               a.Pass == ScriptFrame::TPass::RecBytes || (a.Pass == ScriptFrame::TPass::Ref && !a.Target);
    });
}

TScriptValueKind KindOf(ScriptFrame::TPass p) {
    switch (p) {
    case ScriptFrame::TPass::Bool:
        return TScriptValueKind::Bool;
    case ScriptFrame::TPass::Float:
        return TScriptValueKind::Float;
    case ScriptFrame::TPass::Cur:
        return TScriptValueKind::Currency;
    case ScriptFrame::TPass::Ref:
    case ScriptFrame::TPass::RecBytes:
        return TScriptValueKind::Ref;
    default:
        return TScriptValueKind::Int;
    }
}

// The fields a call made as CallF uses, when the callee's frame and the arguments allow it;
// refs: whether some argument is a reference.
bool MakePlain(TCallInfo& call, bool& refs) {
    PassRecordsByRef(call);
    if (!PlainFrame(call.R))
        return false;
    // references that keep nothing, for a callee that frees nothing
    const bool keepsNothing = StaysInFrame(*call.R) || StoresThroughRefsOnly(*call.R);
    if (keepsNothing)
        for (TCallInfo::TArg& a : call.Args)
            if (a.InFrame)
                a.Target = nullptr;
    if (!PassedPlain(call))
        return false;
    const TScriptRoutine& callee = *call.R;
    call.Entry = callee.Code->Ins.data();
    call.Cells = callee.FrameSize + 1;
    call.InitAt = callee.InitFrom;
    call.InitCells = callee.InitTo - callee.InitFrom;
    call.InitSrc = callee.FrameInit.data() + callee.InitFrom;
    refs = false;
    for (TCallInfo::TArg& a : call.Args) {
        a.Kind = KindOf(a.Pass);
        a.Bare = keepsNothing && a.Pass == ScriptFrame::TPass::Ref && a.PassOn;
        refs = refs || a.Kind == TScriptValueKind::Ref;
    }
    return true;
}

} // namespace

void TCode::Resolve(const TScriptRoutine* r) {
    const void* const* table = Handlers();
    const bool plain = PlainFrame(r);
    for (TIns& i : Ins) {
        bool refs = false;
        if (i.Op == TOp::CallSR) { // stays CallSR: Entry tells the run loop its frame is plain
            MakePlain(*static_cast<TCallInfo*>(i.P), refs);
            continue;
        }
        if (i.Op == TOp::CallS) {
            if (!MakePlain(*static_cast<TCallInfo*>(i.P), refs))
                continue;
            i.Op = refs ? TOp::CallFR : TOp::CallF;
        } else if (i.Op == TOp::Ret && plain) {
            i.Op = TOp::RetF;
            i.B = r->ResultSlot >= 0 ? r->ResultSlot * static_cast<int32_t>(sizeof(TScriptValue)) : -1;
            const bool intResult =
                r->Result && (r->Result->IsInteger() || r->Result->Kind == TScriptTypeKind::Boolean);
            i.X = static_cast<uint16_t>((intResult ? kIntResult : 0) | (r->TrivialFrame ? 0 : kDropRefs) |
                                        (r->Encloses ? kDisplay : 0));
        } else {
            continue;
        }
        i.H = table[static_cast<size_t>(i.Op)];
    }
}

void CallScript(TScriptContext& c, const TIns& ins, TScriptValue* fp) {
    const TCallInfo& call = *static_cast<const TCallInfo*>(ins.P);
    const TScriptRoutine* r = call.R;
    ScriptFrame::TScope frame(c, r);
    PassArgs(c, call, frame.Base, fp);
    ScriptFrame::RunBody(c, r, frame.Base);
    if (ins.A >= 0 && r->ResultSlot >= 0)
        TakeResult(frame.Base[r->ResultSlot], Cell(fp, ins.A), static_cast<TCat>(ins.X));
}

} // namespace ScriptVm

namespace ScriptVm {

namespace {

// An argument's register as the value the host routine takes, as the tree evaluates it; what a
// temporary holds is taken from it.
TScriptValue HostArg(TScriptValue& r, const THostCall::TArg& a) {
    switch (a.Cat) {
    case TCat::Int:
        return TScriptValue::Int(r.I);
    case TCat::Bool:
        return TScriptValue::Bool(r.I != 0);
    case TCat::Float:
        return TScriptValue::Float(r.FX.V, a.Date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
    case TCat::Dbl:
        return TScriptValue::Float(r.D);
    case TCat::Str:
        return TScriptValue::Str(a.Take ? std::move(r.S) : r.S);
    case TCat::Value:
        break;
    }
    return a.Take ? std::move(r) : r;
}

} // namespace

TScriptCall::TFailure* CallHost(TScriptContext& c, const TIns& ins, TScriptValue* fp) {
    const auto& h = *static_cast<const THostCall*>(ins.P);
    TScriptCall call;
    call.Class = h.Cls;
    if (h.SelfOff >= 0) {
        const TScriptValue& s = Cell(fp, h.SelfOff);
        TScriptValue held;
        if (!ScriptFrame::BindSelf(call, h.R, s.Kind == VK::Ref ? (held = s.Deref()) : s))
            return nullptr;
    }
    // the argument values live on the script's value stack, not the native one
    const int n = static_cast<int>(h.Args.size());
    ScriptFrame::TArgs args(c, n);
    for (int i = 0; i < n; ++i) {
        const THostCall::TArg& a = h.Args[static_cast<size_t>(i)];
        args.Base[i] = HostArg(Cell(fp, a.Off), a);
    }
    call.Args = args.Ptrs;
    call.ArgCount = n;
    TScriptValue result = ScriptFrame::CallNativeKeepFailure(c, h.R, call);
    if (call.Failure) [[unlikely]]
        return call.Failure.release();
    if (ins.A >= 0)
        TakeResult(result, Cell(fp, ins.A), static_cast<TCat>(ins.X));
    return nullptr;
}

} // namespace ScriptVm
