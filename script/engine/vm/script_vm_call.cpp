#include "script/engine/script_frame.h"
#include "script/engine/vm/script_vm.h"

namespace ScriptVm {

namespace {

using VK = TScriptValueKind;

// The result left in the callee's frame, into a register of the category.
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

} // namespace

void CallScript(TScriptContext& c, const TIns& ins, TScriptValue* fp) {
    const TCallInfo& call = *static_cast<const TCallInfo*>(ins.P);
    const TScriptRoutine* r = call.R;
    ScriptFrame::TScope frame(c, r);
    TScriptValue* cell = frame.Base;
    for (const TCallInfo::TArg& a : call.Args) {
        switch (a.Pass) {
        case ScriptFrame::TPass::Int: // the common case inline, as PassValue makes it
            cell->I = Cell(fp, a.Off).I;
            cell->Kind = VK::Int;
            break;
        case ScriptFrame::TPass::Ref: {
            TScriptRef<TScriptHeap> keep;
            const TScriptLoc loc = a.Target->LocKeep(c, keep);
            new (cell) TScriptValue(TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type));
            break;
        }
        default:
            ScriptFrame::PassValue(cell, a.Pass, Cell(fp, a.Off));
        }
        ++cell;
    }
    ScriptFrame::RunBody(c, r, frame.Base);
    if (ins.A >= 0 && r->ResultSlot >= 0)
        TakeResult(frame.Base[r->ResultSlot], Cell(fp, ins.A), static_cast<TCat>(ins.X));
}

} // namespace ScriptVm
