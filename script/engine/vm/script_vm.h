#pragma once

#include "script/engine/script_frame.h"
#include "script/engine/script_heap.h"
#include "script/engine/vm/script_record_pass.h"
#include "script/engine/vm/script_vm_code.h"

namespace ScriptVm {

// Runs code in the frame fp (a routine's cells, or the globals for the main block) until it
// returns. The frame is the caller's to make and release.
void Run(TScriptContext& c, const TCode& code, TScriptValue* fp);

// The call instruction ins (a CallS) of code running in the frame fp: the script routine's frame
// made from the arguments, its body run, its result into the register A (none when negative).
void CallScript(TScriptContext& c, const TIns& ins, TScriptValue* fp);

// The call instruction ins (a CallH) of code running in the frame fp: the host routine called with
// the arguments in its registers, its result into the register A. A failure the routine returns
// comes back (the caller's to raise and release); null when it went well.
TScriptCall::TFailure* CallHost(TScriptContext& c, const TIns& ins, TScriptValue* fp);

// The cell at byte offset off of the frame fp.
inline TScriptValue& Cell(TScriptValue* fp, int32_t off) {
    return *reinterpret_cast<TScriptValue*>(reinterpret_cast<char*>(fp) + off);
}

// The handler of each operation, in the order of TOp.
const void* const* Handlers();

// A call of a script routine made within the run loop keeps this in the cell below the callee's
// frame, to go back to its caller: the run loop stays the same and nothing native is nested.
struct TLink {
    const TIns* Call;             // the call instruction, in the caller's code
    TScriptValue* CallerFp;       // the caller's frame
    const TScriptRoutine* Caller; // null: the code the run loop was entered with
    TScriptValue* Display;        // the display entry of the callee's level it replaced, if it has one
};
static_assert(sizeof(TLink) <= sizeof(TScriptValue));

inline TLink& LinkOf(TScriptValue* fp) {
    return *reinterpret_cast<TLink*>(fp - 1);
}

// A var argument: a reference to what its expression names, into the parameter's cell.
void PassRef(TScriptContext& c, TScriptValue* cell, TScriptExpr* target);

// A var argument naming a register of fp: a reference to it, or the reference it holds passed on.
[[gnu::always_inline]] inline void PassRegRef(TScriptValue* cell, const TCallInfo::TArg& a,
                                              TScriptValue* fp) {
    TScriptValue& v = Cell(fp, a.Off);
    if (a.PassOn && v.Kind == TScriptValueKind::Ref) // the same reference, keeping and pinning
        ScriptFrame::CopyRef(cell, v);
    else
        new (cell) TScriptValue(TScriptValue::RefTo(&v, TScriptStore::Value, nullptr));
}

// A record for a callee that changes nothing outside its frame: a reference to its bytes where the
// register holds it, the register's reference (an element's) where it holds one. The register
// keeps what it refers to until the call is over: the reference keeps nothing.
[[gnu::always_inline]] inline void PassRecordBytes(TScriptValue* cell, TScriptValue& v) {
    void* addr = &v;
    const TScriptType* type = nullptr;
    auto store = TScriptStore::Value;
    if (v.Kind == TScriptValueKind::Ref) {
        addr = v.To.Addr;
        type = v.To.Type;
        store = static_cast<TScriptStore>(v.Sub);
    } else if (TScriptRecordData* d = v.RecordData()) {
        addr = d->Bytes();
        type = d->Type();
        store = TScriptStore::Rec;
    }
    auto* ref = new (cell) TScriptValue(); // a bare reference, as RefTo makes it
    ref->To.Addr = addr;
    ref->To.Keep = nullptr;
    ref->To.Type = type;
    ref->Kind = TScriptValueKind::Ref;
    ref->Sub = static_cast<uint8_t>(store);
}

// The arguments of the call from the registers of fp into the parameters' cells at base, which
// hold nothing yet.
[[gnu::always_inline]] inline void PassArgs(TScriptContext& c, const TCallInfo& call, TScriptValue* base,
                                            TScriptValue* fp) {
    TScriptValue* cell = base;
    for (const TCallInfo::TArg& a : call.Args) {
        switch (a.Pass) {
        case ScriptFrame::TPass::Int: // the common case inline, as PassValue makes it
            cell->I = Cell(fp, a.Off).I;
            cell->Kind = TScriptValueKind::Int;
            break;
        case ScriptFrame::TPass::Ref:
            if (a.Target)
                PassRef(c, cell, a.Target);
            else
                PassRegRef(cell, a, fp);
            break;
        case ScriptFrame::TPass::RecBytes:
            PassRecordBytes(cell, Cell(fp, a.Off));
            break;
        case ScriptFrame::TPass::Value:
        case ScriptFrame::TPass::Copy:
            if (a.PassOn)
                PassCopyOfRef(cell, a.Pass, Cell(fp, a.Off));
            else
                ScriptFrame::PassValue(cell, a.Pass, Cell(fp, a.Off));
            break;
        default:
            ScriptFrame::PassValue(cell, a.Pass, Cell(fp, a.Off));
        }
        ++cell;
    }
}

// The frame of a call within the run loop, its link cell below it, made and given its arguments;
// nothing is left behind when passing them fails. Returns the frame.
[[gnu::always_inline]] inline TScriptValue* PushFrame(TScriptContext& c, const TIns* ins, TScriptValue* fp,
                                                      const TScriptRoutine* caller) {
    const TCallInfo& call = *static_cast<const TCallInfo*>(ins->P);
    const TScriptRoutine* r = call.R;
    c.CheckDepth();
    TScriptValue* base = c.AllocCells(r->FrameSize + 1) + 1;
    ScriptFrame::Init(r, base);
    ++c.Depth;
    try {
        PassArgs(c, call, base, fp);
    } catch (...) {
        --c.Depth;
        ScriptFrame::Drop(r, base);
        c.Release(base - 1, r->FrameSize + 1, true);
        throw;
    }
    TLink& link = LinkOf(base);
    link.Call = ins;
    link.CallerFp = fp;
    link.Caller = caller;
    if (r->Encloses) {
        link.Display = c.Display[r->Level];
        c.Display[r->Level] = base;
    }
    c.Frame = base;
    return base;
}

// The frame of a CallF (Refs: a CallFR, with var or record arguments) made from the call's own fields, its
// arguments copied (integers, Booleans, floats), nothing among them that may fail; put into the display
// when its routine has nested routines. Returns the frame.
template <bool Refs>
[[gnu::always_inline]] inline TScriptValue* PushPlainFrame(TScriptContext& c, const TIns* ins,
                                                           TScriptValue* fp, const TScriptRoutine* caller) {
    const auto& call = *static_cast<const TCallInfo*>(ins->P);
    c.CheckDepth();
    TScriptValue* base = c.AllocCells(call.Cells) + 1;
    if (call.InitCells == 1) // mostly the result
        std::memcpy(static_cast<void*>(base + call.InitAt), call.InitSrc, sizeof(TScriptValue));
    else
        ScriptFrame::Init(call.R, base);
    ++c.Depth;
    TScriptValue* cell = base;
    for (const TCallInfo::TArg& a : call.Args) {
        if (Refs && a.Kind == TScriptValueKind::Ref) {
            TScriptValue& v = Cell(fp, a.Off);
            if (a.Pass == ScriptFrame::TPass::RecBytes || (a.Bare && v.Kind == TScriptValueKind::Ref))
                PassRecordBytes(cell, v);
            else
                PassRegRef(cell, a, fp);
        } else if (a.Kind == TScriptValueKind::Float) {
            std::memcpy(static_cast<void*>(cell), &Cell(fp, a.Off), sizeof(TScriptF80));
            cell->Kind = TScriptValueKind::Float;
            cell->Sub = static_cast<uint8_t>(TScriptFloatKind::Plain);
        } else {
            cell->I = Cell(fp, a.Off).I;
            cell->Kind = a.Kind;
        }
        ++cell;
    }
    TLink& link = LinkOf(base);
    link.Call = ins;
    link.CallerFp = fp;
    link.Caller = caller;
    if (call.R->Encloses) {
        link.Display = c.Display[call.R->Level];
        c.Display[call.R->Level] = base;
    }
    c.Frame = base;
    return base;
}

// Leaves the frame fp of a call within the run loop, of routine r: its cells released, the
// caller's frame running again. Returns the link to the caller.
[[gnu::always_inline]] inline TLink PopFrame(TScriptContext& c, const TScriptRoutine* r, TScriptValue* fp) {
    const TLink link = LinkOf(fp);
    if (r->Encloses)
        c.Display[r->Level] = link.Display;
    --c.Depth;
    ScriptFrame::Drop(r, fp);
    c.Release(fp - 1, r->FrameSize + 1, true);
    c.Frame = link.CallerFp;
    return link;
}

// The result left in the callee's frame, into a register of the category.
void TakeResult(TScriptValue& result, TScriptValue& dst, TCat cat);
[[gnu::always_inline]] inline void TakeResultInline(TScriptValue& result, TScriptValue& dst, TCat cat) {
    if (cat <= TCat::Bool && result.Kind == TScriptValueKind::Int)
        dst.I = result.I;
    else
        TakeResult(result, dst, cat);
}

} // namespace ScriptVm
