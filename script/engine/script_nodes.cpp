#include "script/engine/script_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"

namespace {

constexpr size_t kChunkSlots = 4096;
constexpr size_t kMaxChunks = 64;
constexpr int kMaxDepth = 3000;

using K = TScriptTypeKind;
using VK = TScriptValueKind;
using ScriptNodes::Deref;

// Restores the frame of the caller whatever way a call ends.
struct FrameGuard {
    TScriptContext& C;
    TScriptContext::Mark Mark;
    TScriptValue* Base;
    int Size;
    TScriptValue* Saved;
    FrameGuard(TScriptContext& c, int size) : C(c), Base(c.Alloc(size, Mark)), Size(size), Saved(c.Frame) {
        ++C.Depth;
    }
    ~FrameGuard() {
        C.Frame = Saved;
        --C.Depth;
        C.Release(Base, Size, Mark);
    }
};

} // namespace

TScriptValue* TScriptContext::Alloc(int n, Mark& saved) {
    const auto size = static_cast<size_t>(n);
    if (Depth >= kMaxDepth || size > kChunkSlots)
        throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
    saved = {Chunk, Top};
    if (Chunks.empty()) {
        Chunks.push_back(std::make_unique<TScriptValue[]>(kChunkSlots));
        Chunk = 0;
        Top = 0;
    }
    if (Top + size > kChunkSlots) {
        // frames never move: a full chunk continues in the next one
        if (Chunk + 1 >= Chunks.size()) {
            if (Chunks.size() >= kMaxChunks)
                throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
            Chunks.push_back(std::make_unique<TScriptValue[]>(kChunkSlots));
        }
        ++Chunk;
        Top = 0;
    }
    TScriptValue* p = Chunks[Chunk].get() + Top;
    Top += size;
    return p;
}

void TScriptContext::Release(TScriptValue* base, int n, Mark saved) {
    for (int i = 0; i < n; ++i)
        base[i] = TScriptValue();
    Chunk = saved.Chunk;
    Top = saved.Top;
}

int64_t TScriptExpr::EvalInt(TScriptContext& c) {
    return Eval(c).ToInt();
}

long double TScriptExpr::EvalFloat(TScriptContext& c) {
    return Eval(c).ToFloat();
}

bool TScriptExpr::EvalBool(TScriptContext& c) {
    return Eval(c).ToBool();
}

QString TScriptExpr::EvalStr(TScriptContext& c) {
    return Eval(c).ToStr();
}

TScriptValue* TScriptExpr::Ref(TScriptContext&) {
    return nullptr;
}

TScriptValue* TScriptExpr::RefKeep(TScriptContext& c, std::shared_ptr<void>& keep) {
    keep.reset();
    return Ref(c);
}

bool TScriptExpr::Assignable() const {
    return false;
}

bool TScriptExpr::IsConst() const {
    return false;
}

QString TScriptRoutine::ParamText() const {
    QStringList parts;
    for (const TScriptParam& p : Params) {
        QString prefix;
        if (p.Mode == TScriptParamMode::Var)
            prefix = "var ";
        else if (p.Mode == TScriptParamMode::Const)
            prefix = "const ";
        else if (p.Mode == TScriptParamMode::Out)
            prefix = "out ";
        parts << (p.Type ? prefix + p.Name + ": " + p.Type->Name : prefix + p.Name);
    }
    return parts.join("; ");
}

QString TScriptCall::Str(int i) const {
    const TScriptParam* p = Routine && i < static_cast<int>(Routine->Params.size())
                                ? &Routine->Params[static_cast<size_t>(i)]
                                : nullptr;
    const TScriptValue& v = Deref(Arg(i));
    if (p && p->Type && p->Type->Kind == K::Char && v.Kind == VK::Int)
        return QString(QChar(static_cast<char16_t>(v.I)));
    return v.ToStr();
}

namespace {

// Initialises the locals of a frame (params are set by the caller).
void InitLocals(const TScriptRoutine* r, TScriptValue* base) {
    for (int i = static_cast<int>(r->Params.size()); i < r->FrameSize; ++i)
        base[i] = ScriptConv::DefaultValue(r->SlotTypes[static_cast<size_t>(i)]);
}

// Publishes the frame of a routine with nested routines for as long as its body runs.
struct DisplayGuard {
    TScriptValue*& Entry;
    TScriptValue* Saved;
    DisplayGuard(TScriptContext& c, int level, TScriptValue* base) : Entry(c.Display[level]), Saved(Entry) {
        Entry = base;
    }
    ~DisplayGuard() { Entry = Saved; }
};

TScriptValue RunBody(TScriptContext& c, const TScriptRoutine* r, TScriptValue* base) {
    InitLocals(r, base);
    c.Frame = base;
    if (r->External)
        throw EScriptError(QStringLiteral("External routine '%1' cannot be called").arg(r->Name));
    if (!r->Body)
        throw EScriptError(QStringLiteral("Routine '%1' has no body").arg(r->Name));
    if (r->Encloses) {
        DisplayGuard display(c, r->Level, base);
        r->Body->Exec(c);
    } else {
        r->Body->Exec(c);
    }
    c.Flow = TScriptFlow::None;
    if (r->ResultSlot >= 0)
        return std::move(base[r->ResultSlot]);
    return {};
}

// A failing host method goes to the host's error event when one is set.
bool ReportHostError(TScriptContext& c, const TScriptCall& call, const QString& text) {
    if (!call.Self || !c.Engine->OnHostError)
        return false;
    const QString cls = call.SelfBox && call.SelfBox->Class ? call.SelfBox->Class->Name() : QString();
    c.Engine->OnHostError(cls.isEmpty() ? text
                                        : QStringLiteral("%1.%2: %3").arg(cls, call.Routine->Name, text));
    return true;
}

TScriptValue CallNative(TScriptContext& c, const TScriptRoutine* r, TScriptCall& call) {
    call.Engine = c.Engine;
    call.Routine = r;
    try {
        TScriptValue result = r->Native(call);
        if (r->Result && !r->IsConstructor)
            return ScriptConv::ConvertTo(result, r->Result);
        return result;
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptError& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw;
    } catch (const Exception& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    } catch (const std::exception& e) {
        if (ReportHostError(c, call, QString::fromUtf8(e.what())))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + QString::fromUtf8(e.what()));
    }
}

} // namespace

TScriptValue ScriptInvoke(TScriptContext& c, const TScriptRoutine* r, std::vector<TScriptValue>& args) {
    if (r->Native) {
        TScriptCall call;
        for (TScriptValue& a : args)
            call.Args.push_back(a.Kind == VK::Ref ? a.R : &a);
        return CallNative(c, r, call);
    }
    FrameGuard guard(c, std::max(r->FrameSize, 1));
    TScriptValue* base = guard.Base;
    for (size_t i = 0; i < r->Params.size() && i < args.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        if (p.ByRef() && args[i].Kind != VK::Ref) {
            // by-reference parameter given a value from the host: refer to a copy
            base[i].Kind = VK::Ref;
            auto holder = std::make_shared<TScriptValue>(args[i]);
            base[i].R = holder.get();
            base[i].P = holder;
        } else {
            base[i] = p.ByRef() ? args[i] : ScriptConv::ConvertTo(args[i], p.Type);
        }
    }
    return RunBody(c, r, base);
}

namespace ScriptNodes {

namespace {

struct CallNode : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    std::vector<TScriptExprPtr> Args;
    TScriptExprPtr Self;
    TScriptClass* Cls = nullptr;

    TScriptValue CallScript(TScriptContext& c) {
        FrameGuard guard(c, std::max(R->FrameSize, 1));
        TScriptValue* base = guard.Base;
        for (size_t i = 0; i < Args.size(); ++i) {
            const TScriptParam& p = R->Params[i];
            if (p.ByRef()) {
                std::shared_ptr<void> keep;
                TScriptValue* cell = Args[i]->RefKeep(c, keep);
                base[i].Kind = VK::Ref;
                base[i].R = cell;
                base[i].P = std::move(keep);
            } else if (p.Type && p.Type->IsValueAggregate() && p.Mode == TScriptParamMode::Value) {
                base[i] = ScriptConv::CloneAggregate(Args[i]->Eval(c), p.Type);
            } else {
                base[i] = Args[i]->Eval(c);
            }
        }
        return RunBody(c, R, base);
    }

    TScriptValue CallHost(TScriptContext& c) {
        TScriptCall call;
        call.Class = Cls;
        TScriptValue selfValue;
        if (Self) {
            selfValue = Self->Eval(c);
            const TScriptValue& s = Deref(selfValue);
            if (s.Kind != VK::Obj || !s.P)
                throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
            call.Self = s.Obj();
            call.SelfBox = std::static_pointer_cast<TScriptObjectBox>(s.P);
        }
        TScriptValue local[8];
        std::vector<TScriptValue> more;
        if (Args.size() > 8)
            more.resize(Args.size());
        call.Args.reserve(Args.size());
        for (size_t i = 0; i < Args.size(); ++i) {
            TScriptValue& slot = i < 8 ? local[i] : more[i];
            if (R->Params[i].ByRef()) {
                call.Args.push_back(Args[i]->RefKeep(c, slot.P));
            } else {
                slot = Args[i]->Eval(c);
                call.Args.push_back(slot.Kind == VK::Ref ? slot.R : &slot);
            }
        }
        return CallNative(c, R, call);
    }

    TScriptValue Eval(TScriptContext& c) override { return R->Native ? CallHost(c) : CallScript(c); }
    int64_t EvalInt(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Int ? v.I : v.ToInt();
    }
    long double EvalFloat(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Float ? v.F : v.ToFloat();
    }
    bool EvalBool(TScriptContext& c) override {
        const TScriptValue v = Eval(c);
        return v.Kind == VK::Bool ? v.B : v.ToBool();
    }
    QString EvalStr(TScriptContext& c) override {
        TScriptValue v = Eval(c);
        return v.Kind == VK::Str ? std::move(v.S) : v.ToStr();
    }
};

struct ProcRefNode : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    TScriptValue Eval(TScriptContext& c) override {
        auto pd = std::make_shared<TScriptProcData>();
        pd->Program = c.ProgramHold;
        pd->Routine = R;
        TScriptValue v;
        v.Kind = VK::Proc;
        v.P = std::move(pd);
        return v;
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
            if (p.ByRef()) {
                std::shared_ptr<void> keep;
                args[i].R = Args[i]->RefKeep(c, keep);
                args[i].Kind = VK::Ref;
                args[i].P = std::move(keep);
            } else if (p.Type && p.Type->IsValueAggregate()) {
                args[i] = ScriptConv::CloneAggregate(Args[i]->Eval(c), p.Type);
            } else {
                args[i] = Args[i]->Eval(c);
            }
        }
        return args;
    }
    TScriptValue Eval(TScriptContext& c) override {
        const TScriptValue v = Proc->Eval(c);
        const TScriptValue& d = Deref(v);
        if (d.Kind != VK::Proc || !d.P)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const auto pd = std::static_pointer_cast<TScriptProcData>(d.P);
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
};

} // namespace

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
    auto n = std::make_unique<CallNode>();
    n->Type = type;
    n->Cls = cls;
    n->R = r;
    n->Args = std::move(args);
    n->Self = std::move(self);
    return n;
}

} // namespace ScriptNodes
