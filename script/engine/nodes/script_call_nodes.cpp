#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_frame.h"
#include "script/engine/vm/script_record_pass.h"

// Calls: of script routines and host routines, and through procedure values.
namespace ScriptNodes {

namespace {

using namespace Detail;

using Pass = ScriptFrame::TPass;

// A call of a routine: a host routine (Host) or a script's.
template <bool Host> struct CallNode final : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    std::vector<TScriptExprPtr> Args;
    std::vector<Pass> Passing; // how each argument goes in, for a script routine
    TScriptExprPtr Self;
    TScriptClass* Cls = nullptr;

    // The arguments into the cells of the callee's parameters, which hold nothing until now: each
    // is made in place.
    void PassArgs(TScriptContext& c, TScriptValue* base) {
        TScriptValue* cell = base;
        for (size_t i = 0; i < Passing.size(); ++i, ++cell) {
            TScriptExpr* e = Args[i].get();
            switch (Passing[i]) {
            case Pass::Int:
                cell->I = e->EvalInt(c);
                cell->Kind = VK::Int;
                break;
            case Pass::Float:
                cell->FX.V = e->EvalFloat(c);
                cell->Kind = VK::Float;
                cell->Sub = static_cast<uint8_t>(TScriptFloatKind::Plain);
                break;
            case Pass::Date:
                cell->FX.V = e->EvalFloat(c);
                cell->Kind = VK::Float;
                cell->Sub = static_cast<uint8_t>(TScriptFloatKind::Date);
                break;
            case Pass::Bool:
                cell->I = e->EvalBool(c) ? 1 : 0;
                cell->Kind = VK::Bool;
                break;
            case Pass::Str:
                new (&cell->S) QString(e->EvalStr(c));
                cell->Kind = VK::Str;
                break;
            case Pass::Value:
            case Pass::Cur:
                new (cell) TScriptValue(e->Eval(c));
                break;
            case Pass::Copy: {
                TScriptValue temp;
                new (cell) TScriptValue(ScriptFrame::CopyOf(e->Peek(c, temp)));
                break;
            }
            case Pass::TempRef:
                ScriptFrame::PassCopyRef(cell, e->Eval(c));
                break;
            case Pass::Ref:
            case Pass::RecBytes: { // the latter made by the code of calls alone
                TScriptRef<TScriptHeap> keep;
                const TScriptLoc loc = e->LocKeep(c, keep);
                new (cell)
                    TScriptValue(TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type));
                break;
            }
            }
        }
    }

    // Runs the script routine; its result, moved out of its frame before the frame goes.
    TScriptValue Invoke(TScriptContext& c) {
        c.Step();
        ScriptFrame::TScope frame(c, R);
        PassArgs(c, frame.Base);
        ScriptFrame::RunBody(c, R, frame.Base);
        return R->ResultSlot >= 0 ? std::move(frame.Base[R->ResultSlot]) : TScriptValue();
    }

    TScriptValue CallHost(TScriptContext& c) {
        TScriptCall call;
        call.Class = Cls;
        TScriptValue selfValue;
        if (Self) {
            const TScriptValue& s = Self->Peek(c, selfValue);
            if (!ScriptFrame::BindSelf(call, R, s.Kind == VK::Ref ? (selfValue = s.Deref()) : s))
                return TScriptValue();
        }
        // the argument values live on the script's value stack, not the native one
        const int n = static_cast<int>(Args.size());
        ScriptFrame::TArgs args(c, n);
        TScriptValue** ptrs = args.Ptrs;
        std::vector<TScriptLoc> typed; // var arguments in typed storage, written back after the call
        for (int i = 0; i < n; ++i) {
            TScriptValue& slot = args.Base[i];
            if (R->Params[static_cast<size_t>(i)].ByRef()) {
                TScriptRef<TScriptHeap> keep;
                const TScriptLoc loc = Args[static_cast<size_t>(i)]->LocKeep(c, keep);
                if (loc.Store == TScriptStore::Value) {
                    ptrs[i] = loc.Cell();
                    slot = TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin,
                                               loc.Type); // keeps the container
                } else {
                    slot = loc.Load();
                    typed.resize(static_cast<size_t>(n));
                    typed[static_cast<size_t>(i)] = loc;
                }
            } else {
                slot = Args[static_cast<size_t>(i)]->Eval(c);
            }
        }
        call.Args = ptrs;
        call.ArgCount = n;
        TScriptValue result = ScriptFrame::CallNative(c, R, call);
        for (int i = 0; i < n; ++i) {
            const TScriptParam& p = R->Params[static_cast<size_t>(i)];
            if (!p.ByRef())
                continue;
            ScriptFrame::KeepKind(*ptrs[i], p.Type);
            if (static_cast<size_t>(i) < typed.size() && typed[static_cast<size_t>(i)].Addr)
                typed[static_cast<size_t>(i)].Put(*ptrs[i]);
        }
        return result;
    }

    TScriptValue Eval(TScriptContext& c) override {
        if constexpr (Host)
            return CallHost(c);
        else
            return Invoke(c);
    }
    int64_t EvalInt(TScriptContext& c) override { return IntOf(Eval(c)); }
    long double EvalFloat(TScriptContext& c) override { return FloatOf(Eval(c)); }
    bool EvalBool(TScriptContext& c) override { return BoolOf(Eval(c)); }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue v = Eval(c);
        return v.Kind == VK::Str ? std::move(v.S) : v.ToStr();
    }
    bool IsTemporary() const override { return true; }

    // A call of a script routine as one instruction, its arguments in registers; a var argument is
    // found by the call, after the arguments that follow it (else the tree's order is kept).
    bool EmitCall(TCodeGen& g, TReg dst) {
        if constexpr (Host) {
            return EmitHostCall(g, dst);
        } else {
            if (dst.Valid() && (!R->Result || (dst.Cat != CatOf(Type) && !DoubleInto(dst))))
                return false;
            // after a var argument found by the call: only arguments that change nothing, and none
            // at all after one whose finding changes something (a variable's or an element's
            // reference is found in its place)
            size_t firstRef = Args.size();
            bool changingRef = false;
            // a reference keeping nothing, found in its place, where nothing after it changes what it names
            const bool keepsNothing = KeepsNothing();
            std::vector<bool> bare(Args.size(), keepsNothing);
            for (size_t i = Args.size(); i-- > 1;)
                bare[i - 1] = bare[i] && Args[i]->Repeatable();
            for (size_t i = 0; i < Args.size(); ++i) {
                if (i > firstRef && (changingRef || (Passing[i] != Pass::Ref && !Args[i]->Pure())))
                    return false;
                if (Passing[i] == Pass::Ref && !FoundInPlace(g, *Args[i], i < firstRef, bare[i])) {
                    firstRef = std::min(firstRef, i);
                    changingRef = changingRef || !Args[i]->Repeatable();
                }
                if (Passing[i] != Pass::Ref && CatOf(Args[i]->Type) != CatOfPass(Passing[i]))
                    return false;
            }
            const size_t mark = g.Mark();
            ScriptVm::TCallInfo& call = g.Code().Calls.emplace_back();
            call.R = R;
            bool inOrder = true; // every var argument so far found where the code stands
            for (size_t i = 0; i < Args.size(); ++i) {
                TScriptExpr& e = *Args[i];
                if (Passing[i] == Pass::Ref) {
                    if (const TReg home = e.Home(g); home.Valid())
                        call.Args.push_back({Pass::Ref, home.Off, nullptr, false});
                    else if (const TReg ref = e.RefHome(g); ref.Valid())
                        call.Args.push_back({Pass::Ref, ref.Off, nullptr, true});
                    else if (const TReg t = g.Temp(TCat::Value); i < firstRef && e.EmitRef(g, t))
                        call.Args.push_back({Pass::Ref, t.Off, nullptr, true});
                    else if (inOrder && e.EmitBareRef(g, t)) {
                        // found again by the call where the callee may free it, unless known not to
                        ScriptVm::TCallInfo::TArg& a = call.Args.emplace_back(
                            Pass::Ref, t.Off, bare[i] && i < firstRef ? nullptr : &e, true);
                        a.InFrame = true;
                    } else {
                        call.Args.push_back({Pass::Ref, -1, &e});
                        inOrder = false;
                    }
                    continue;
                }
                if (Passing[i] == Pass::TempRef) { // the temporary's register, for the call's time
                    const TReg t = g.Temp(TCat::Value);
                    g.Into(e, t);
                    call.Args.push_back({Pass::Ref, t.Off, nullptr, false});
                    continue;
                }
                bool changedLater = false;
                for (size_t j = i + 1; j < Args.size(); ++j)
                    changedLater = changedLater || !Args[j]->Pure();
                // a record element as a reference: the call copies it, or passes the reference on
                // where the callee takes one (see TCode::Resolve)
                if (!changedLater && e.Type && e.Type->Kind == K::Record &&
                    (Passing[i] == Pass::Value || Passing[i] == Pass::Copy)) {
                    if (const TReg t = g.Temp(TCat::Value); e.EmitRef(g, t)) {
                        call.Args.push_back({Passing[i], t.Off, nullptr, true});
                        continue;
                    }
                }
                TReg r = g.Value(e);
                if (changedLater && e.Home(g).Valid()) {
                    const TReg t = g.Temp(r.Cat);
                    g.Move(t, r);
                    r = t;
                }
                call.Args.push_back({Passing[i], r.Off, nullptr});
            }
            TIns& ins =
                g.Emit(ResultInPlace(g, dst, call) ? TOp::CallSR : TOp::CallS, dst.Valid() ? dst.Off : -1);
            ins.P = &call;
            ins.X = static_cast<uint16_t>(dst.Cat);
            g.Release(mark);
            return true;
        }
    }
    // Whether the var argument e is found where the code stands rather than by the call: a
    // variable's, or (inOrder: no argument before it is found by the call) an element's, or one
    // that keeps nothing where the callee frees nothing (bare).
    static bool FoundInPlace(const TCodeGen& g, const TScriptExpr& e, bool inOrder, bool bare) {
        return e.Home(g).Valid() || e.RefHome(g).Valid() ||
               (inOrder && (e.HasRef() || (bare && e.HasBareRef(g))));
    }
    // Whether the callee, its code made already, frees nothing a var argument names.
    bool KeepsNothing() const {
        return R->Code && (ScriptVm::StaysInFrame(*R) || ScriptVm::StoresThroughRefsOnly(*R));
    }
    // A call of a host routine whose parameters all take values, as one instruction: the object,
    // then the arguments, in registers, a variable's copied first where what follows may change it.
    bool EmitHostCall(TCodeGen& g, TReg dst) {
        if (dst.Valid() && (dst.Cat != CatOf(Type) || (!R->Result && !R->IsConstructor)))
            return false;
        if (Args.size() > R->Params.size() || (Self && CatOf(Self->Type) != TCat::Value))
            return false;
        for (size_t i = 0; i < Args.size(); ++i)
            if (R->Params[i].ByRef())
                return false;
        const size_t mark = g.Mark();
        ScriptVm::THostCall& call = g.Code().Hosts.emplace_back();
        call.R = R;
        call.Cls = Cls;
        // the register of e, where what is evaluated after it (the arguments from first on) cannot change it
        auto held = [&](TScriptExpr& e, size_t first) {
            const TReg r = g.Value(e);
            const bool changedLater = std::any_of(Args.begin() + static_cast<ptrdiff_t>(first), Args.end(),
                                                  [](const TScriptExprPtr& a) { return !a->Pure(); });
            if (!changedLater || !e.Home(g).Valid())
                return r;
            const TReg t = g.Temp(r.Cat);
            g.Move(t, r);
            return t;
        };
        if (Self)
            call.SelfOff = held(*Self, 0).Off;
        for (size_t i = 0; i < Args.size(); ++i) {
            const TReg r = held(*Args[i], i + 1);
            // (a register of Currencies keeps its Currency: nothing to take from it)
            call.Args.push_back({r.Off, r.Cat, Args[i]->Type && Args[i]->Type->Kind == K::DateTime,
                                 g.IsTemp(r) && !g.HoldsCurrency(r)});
        }
        TIns& ins = g.Emit(TOp::CallH, dst.Valid() ? dst.Off : -1);
        ins.P = &call;
        ins.X = static_cast<uint16_t>(dst.Cat);
        g.Release(mark);
        return true;
    }
    // A record result into a temporary that no argument uses: the record it still holds from its
    // last use may become the result.
    bool ResultInPlace(TCodeGen& g, TReg dst, const ScriptVm::TCallInfo& call) const {
        if (!dst.Valid() || !R->Result || R->Result->Kind != K::Record || R->ResultSlot < 0 || !g.IsTemp(dst))
            return false;
        return std::none_of(call.Args.begin(), call.Args.end(),
                            [dst](const ScriptVm::TCallInfo::TArg& a) { return a.Off == dst.Off; });
    }
    static TCat CatOfPass(Pass p) {
        switch (p) {
        case Pass::Int:
            return TCat::Int;
        case Pass::Bool:
            return TCat::Bool;
        case Pass::Float:
        case Pass::Date:
            return TCat::Float;
        case Pass::Str:
            return TCat::Str;
        default:
            return TCat::Value;
        }
    }
    // A Double result taken as a double (TakeResult rounds it, exactly), without a conversion of
    // the float register it would go through.
    bool DoubleInto(TReg dst) const {
        return !Host && dst.Cat == TCat::Dbl && Type && Type->Kind == K::Double;
    }
    bool EmitInto(TCodeGen& g, TReg dst) override { return EmitCall(g, dst); }
    bool EmitDouble(TCodeGen& g, TReg dst) override { return DoubleInto(dst) && EmitCall(g, dst); }
    bool EmitEffect(TCodeGen& g) override { return EmitCall(g, TReg{}); }
};

struct ProcRefNode : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    TScriptValue Eval(TScriptContext& c) override {
        auto* pd = new TScriptProcData;
        pd->Program = c.ProgramHold;
        pd->Routine = R;
        return TScriptValue::Heap(VK::Proc, pd);
    }
};

struct ProcCallNode : TScriptExpr {
    TScriptExprPtr Proc;
    std::vector<TScriptExprPtr> Args;
    const TScriptRoutine* Sig = nullptr;

    std::vector<TScriptValue> Arguments(TScriptContext& c) {
        std::vector<TScriptValue> args(Args.size());
        for (size_t i = 0; i < Args.size(); ++i) {
            const TScriptParam& p = Sig->Params[i];
            if (p.ByRef() || (p.ConstRecord() && Args[i]->Assignable())) {
                TScriptRef<TScriptHeap> keep;
                const TScriptLoc loc = Args[i]->LocKeep(c, keep);
                args[i] = TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type);
            } else if (p.Type && p.Type->IsValueAggregate()) {
                args[i] = ScriptConv::CopyValue(Args[i]->Eval(c));
            } else {
                args[i] = Args[i]->Eval(c);
            }
        }
        return args;
    }
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue v = Proc->Eval(c).Deref();
        TScriptProcData* pd = v.ProcData();
        if (!pd)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const TScriptRef<TScriptProcData> hold(pd);
        std::vector<TScriptValue> args = Arguments(c);
        TScriptValue r;
        if (pd->Host) {
            r = pd->Host(args);
        } else {
            const auto program = pd->Program.lock();
            if (!program || !pd->Routine)
                throw EScriptError(QStringLiteral("Script procedure is no longer available"));
            if (program.get() == c.Program)
                r = ScriptInvoke(c, pd->Routine, args);
            else
                r = c.Engine->Run(std::static_pointer_cast<TScriptProgram>(program), pd->Routine, args);
        }
        return Sig->Result ? ScriptConv::ConvertTo(r, Sig->Result) : TScriptValue();
    }
    bool IsTemporary() const override { return true; }
};

struct StackCheckExpr : TScriptExpr {
    TScriptExprPtr E;
    TScriptValue Eval(TScriptContext& c) override {
        c.CheckStack();
        return E->Eval(c);
    }
    int64_t EvalInt(TScriptContext& c) override {
        c.CheckStack();
        return E->EvalInt(c);
    }
    long double EvalFloat(TScriptContext& c) override {
        c.CheckStack();
        return E->EvalFloat(c);
    }
    bool EvalBool(TScriptContext& c) override {
        c.CheckStack();
        return E->EvalBool(c);
    }
    QString EvalStr(TScriptContext& c) override {
        c.CheckStack();
        return E->EvalStr(c);
    }
    bool IsTemporary() const override { return E->IsTemporary(); }
    bool Pure() const override { return E->Pure(); }
    // the code generator descends the tree as the evaluation did: it checks the stack instead
    bool EmitInto(TCodeGen& g, TReg dst) override {
        g.CheckNesting(Where);
        g.Into(*E, dst);
        return true;
    }
    bool EmitBranch(TCodeGen& g, bool when, TLabel target, bool step) override {
        g.CheckNesting(Where);
        g.Branch(*E, when, target, step);
        return true;
    }
    bool EmitEffect(TCodeGen& g) override {
        g.CheckNesting(Where);
        return E->EmitEffect(g);
    }
};

struct StackCheckStmt : TScriptStmt {
    TScriptStmtPtr S;
    bool Emit(TCodeGen& g) override {
        g.CheckNesting(Where);
        g.Stmt(S.get());
        return true;
    }
};

} // namespace

TScriptExprPtr StackCheck(TScriptExprPtr e) {
    auto n = std::make_unique<StackCheckExpr>();
    n->Type = e->Type;
    n->Where = e->Where;
    n->E = std::move(e);
    return n;
}

TScriptStmtPtr StackCheck(TScriptStmtPtr s) {
    auto n = std::make_unique<StackCheckStmt>();
    n->Where = s->Where;
    n->S = std::move(s);
    return n;
}

TScriptExprPtr ProcRef(const TScriptRoutine* r, TScriptType* type) {
    auto n = std::make_unique<ProcRefNode>();
    n->Type = type;
    n->R = r;
    return n;
}

TScriptExprPtr ProcCall(TScriptExprPtr proc, std::vector<TScriptExprPtr> args,
                        const TScriptRoutine* signature, TScriptType* type) {
    auto n = std::make_unique<ProcCallNode>();
    n->Type = type;
    n->Proc = std::move(proc);
    n->Args = std::move(args);
    n->Sig = signature;
    return n;
}

TScriptExprPtr Call(const TScriptRoutine* r, std::vector<TScriptExprPtr> args, TScriptExprPtr self,
                    TScriptType* type, TScriptClass* cls) {
    if (r->Native) {
        auto n = std::make_unique<CallNode<true>>();
        n->Type = type;
        n->Cls = cls;
        n->R = r;
        n->Args = std::move(args);
        n->Self = std::move(self);
        return n;
    }
    auto n = std::make_unique<CallNode<false>>();
    n->Type = type;
    n->R = r;
    n->Args = std::move(args);
    for (size_t i = 0; i < n->Args.size(); ++i) {
        Pass how = ScriptFrame::PassOf(r->Params[i]);
        // a fresh value (a call's result) is passed on as it is; an open array is marked the callee's
        if (how == Pass::Copy && n->Args[i]->IsTemporary() && r->Params[i].Type->Kind != K::OpenArray)
            how = Pass::Value;
        if (r->Params[i].ConstRecord() && !n->Args[i]->Assignable())
            how = Pass::TempRef;
        n->Passing.push_back(how);
    }
    return n;
}

} // namespace ScriptNodes
