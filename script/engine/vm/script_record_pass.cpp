#include "script/engine/vm/script_record_pass.h"

#include "script/engine/script_frame.h"
#include "script/engine/vm/script_vm.h"

#include <algorithm>
#include <array>

namespace ScriptVm {

namespace {

// The operations whose effects stay within the running frame: no calls, no tree nodes, no
// writes to globals, through references or into arrays. Anything not listed (new operations
// included) counts as reaching out.
// clang-format off
#define SCRIPT_VM_LOCAL_OPS(X) \
    X(Nop) X(Jmp) X(JmpStep) X(Jt) X(Jf) X(Step) X(Ret) X(CaseI) X(CaseS) X(ForPrep) X(ForLoop) X(ForPrepDown) \
    X(ForLoopDown) X(ForNext) X(ForNextDown) X(SetI) X(PopExc) X(Raise) X(SetJump) X(EndFin) X(LeaveFin) \
    X(MovI) X(MovF) X(MovS) X(MovV) X(LdF) X(LdS) X(LdV) X(GetGI) X(GetGF) X(GetGS) X(GetGV) \
    X(LdRefI) X(LdRefF) X(LdRefS) X(LdRefV) \
    X(AddI32) X(SubI32) X(MulI32) X(AddI32K) X(SubI32K) X(MulI32K) X(AddI64) X(SubI64) X(MulI64) X(AddI64K) \
    X(SubI64K) X(MulI64K) X(DivI) X(ModI) X(DivIK) X(ModIK) X(IntOp) X(WrapI) X(NegI) X(NotI) X(CmpI) X(CmpIK) \
    X(JEqI) X(JNeI) X(JLtI) X(JLeI) X(JGtI) X(JGeI) X(JEqIK) X(JNeIK) X(JLtIK) X(JLeIK) X(JGtIK) X(JGeIK) \
    X(JMask) \
    X(AddF) X(SubF) X(MulF) X(DivF) X(AddFK) X(SubFK) X(MulFK) X(DivFK) X(NegF) X(I2F) X(NarrowD) X(NarrowS) \
    X(CmpF) X(JCmpF) X(NotB) X(AndB) X(OrB) X(XorB) X(Concat) X(Append) X(CmpS) X(JCmpS) X(LenS) X(CharAt) \
    X(ChrS) \
    X(LenA) X(LdElemU8) X(LdElemU16) X(LdElemI32) X(LdElemF64) X(LdElemI) X(LdElemF) X(LdElemS) X(LdElemV) \
    X(RecAddr) X(LdFldI32) X(LdFldF64) X(LdFldI) X(LdFldF) X(LdFldS) X(LdFldV) X(StFldI32) X(StFldF64) \
    X(StFldI) X(StFldF) X(StFldS) X(StFldV) X(LdElemFldI32) X(LdElemFldF64) X(LdRecFldI32) X(LdRecFldF64) \
    X(StRecFldI32) X(StRecFldF64) \
    X(AddD) X(SubD) X(MulD) X(DivD) X(AddDK) X(SubDK) X(MulDK) X(DivDK) X(AddDF) X(SubDF) X(MulDF) X(DivDF) \
    X(AddDFW) X(SubDFW) X(MulDFW) X(DivDFW) X(I2D) X(F2D) X(D2F) X(LdFldD) X(LdElem2D) X(StFldD) X(LdElemD) \
    X(LdElemFldD) X(LdRecFldD) X(StRecFldD) X(RetF) X(SwapV) X(RefAt) X(AddC) X(SubC) X(MulC) X(NegC) \
    X(I2C) X(C2F) X(F2C) X(LdRefC) X(LdElemC)
// clang-format on

constexpr auto kLocal = [] {
    std::array<bool, static_cast<size_t>(TOp::Count)> t{};
#define SCRIPT_VM_LOCAL(name) t[static_cast<size_t>(TOp::name)] = true;
    SCRIPT_VM_LOCAL_OPS(SCRIPT_VM_LOCAL)
#undef SCRIPT_VM_LOCAL
    return t;
}();

bool Local(TOp op) {
    return kLocal[static_cast<size_t>(op)];
}

// Whether the instruction (a local one) uses the register off as a whole value or writes the
// record in it: all but reading its fields. Registers of records appear only where an operation
// takes a whole value (the others take integers, floats or strings).
bool UsesWhole(const TIns& i, int32_t off) {
    switch (i.Op) {
    case TOp::MovV:
    case TOp::SwapV:
    case TOp::LdRefV:
        return i.A == off || i.B == off;
    case TOp::LdV:
    case TOp::GetGV:
    case TOp::LdFldV:
    case TOp::LdElemV:
    case TOp::StFldV:
    case TOp::Raise:
        return i.A == off;
    case TOp::RecAddr:
        return i.X != 0 && i.B == off;
    case TOp::StRecFldI32:
    case TOp::StRecFldF64:
    case TOp::StRecFldD:
        return i.B == off;
    default:
        return false;
    }
}

// The parameters that take a reference: none unless the code stays within its frame.
uint64_t Analyse(const TScriptRoutine& r) {
    uint64_t candidates = 0;
    for (size_t p = 0; p < r.Params.size(); ++p) {
        const TScriptParam& param = r.Params[p];
        if (param.ByRef() || p >= 64)
            return 0; // a var parameter may name what the caller passes as a record
        if (param.Type && param.Type->Kind == TScriptTypeKind::Record)
            candidates |= uint64_t{1} << p; // a const one: the record's bytes instead of its cell
    }
    if (!candidates || !StaysInFrame(r))
        return 0;
    uint64_t result = 0;
    for (size_t p = 0; p < r.Params.size(); ++p) {
        if (!(candidates >> p & 1))
            continue;
        const auto off = static_cast<int32_t>(p * sizeof(TScriptValue));
        bool whole = false;
        for (const TIns& i : r.Code->Ins)
            whole = whole || UsesWhole(i, off);
        if (!whole)
            result |= uint64_t{1} << p;
    }
    return result;
}

} // namespace

bool StaysInFrame(const TScriptRoutine& r) {
    if (!r.Code || r.Encloses)
        return false;
    TCode& code = *r.Code;
    if (code.Local < 0) {
        const auto& ins = code.Ins;
        code.Local = std::all_of(ins.begin(), ins.end(), [](const TIns& i) { return Local(i.Op); }) ? 1 : 0;
    }
    return code.Local == 1;
}

bool StoresThroughRefsOnly(const TScriptRoutine& r) {
    if (!r.Code || r.Encloses)
        return false;
    TCode& code = *r.Code;
    if (code.ThroughRefs < 0) {
        code.ThroughRefs = 0; // a routine calling itself: not known to free nothing
        // calls of routines that free nothing either, passing references on
        const auto through = [](const TIns& i) {
            const bool call = i.Op == TOp::CallS || i.Op == TOp::CallF || i.Op == TOp::CallFR;
            const TScriptRoutine* callee = call ? static_cast<const TCallInfo*>(i.P)->R : nullptr;
            return Local(i.Op) || i.Op == TOp::StRefI || i.Op == TOp::StRefB || i.Op == TOp::StRefF ||
                   i.Op == TOp::StRefC || i.Op == TOp::CopyR || (callee && StoresThroughRefsOnly(*callee));
        };
        code.ThroughRefs = std::all_of(code.Ins.begin(), code.Ins.end(), through) ? 1 : 0;
    }
    return code.ThroughRefs == 1;
}

uint64_t RecordParamsByRef(const TScriptRoutine& r) {
    if (!r.Code)
        return 0;
    TCode& code = *r.Code;
    if (!code.RecordRefsKnown) {
        code.RecordRefs = Analyse(r);
        code.RecordRefsKnown = true;
    }
    return code.RecordRefs;
}

void PassRecordsByRef(TCallInfo& call) {
    if (!call.R)
        return;
    const uint64_t byRef = RecordParamsByRef(*call.R);
    for (size_t p = 0; p < call.Args.size() && p < 64; ++p) {
        TCallInfo::TArg& a = call.Args[p];
        const bool record = a.Pass == ScriptFrame::TPass::Copy || a.Pass == ScriptFrame::TPass::Value ||
                            (a.Pass == ScriptFrame::TPass::Ref && call.R->Params[p].ConstRecord());
        if (!record || !(byRef >> p & 1) || a.Target || a.Off < 0)
            continue;
        const TScriptType* t = call.R->Params[p].Type;
        if (!t || t->Kind != TScriptTypeKind::Record)
            continue;
        // the register holds the record or a reference to it (an element's)
        a.Pass = ScriptFrame::TPass::RecBytes;
    }
}

void PassCopyOfRef(TScriptValue* cell, ScriptFrame::TPass how, const TScriptValue& ref) {
    TScriptValue v = ref.Deref();
    ScriptFrame::PassValue(cell, how, v);
}

} // namespace ScriptVm
