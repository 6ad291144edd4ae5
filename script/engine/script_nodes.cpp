#include "script/engine/script_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_expr_nodes.h"
#include "script/engine/vm/script_codegen.h"
#include "script/engine/vm/script_vm.h"

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;

// A frame of a call: initialised from the routine's template, popped (and the caller's frame
// restored) whatever way the call ends.
struct CallFrame {
    TScriptContext& C;
    const TScriptRoutine* R;
    TScriptValue* Base;
    TScriptValue* Saved;
    [[gnu::always_inline]] CallFrame(TScriptContext& c, const TScriptRoutine* r)
        : C(c), R(r), Base(c.Alloc(r->FrameSize)), Saved(c.Frame) {
        const TScriptValue* init = r->FrameInit.data();
        const int n = r->FrameSize;
        if (r->TrivialInit) {
            // the arguments fill the parameters' cells; a frame that holds nothing to release may
            // leave them as they are until then (InitFrom)
            const int from = r->InitFrom;
            void* to = Base + from;
            const void* src = init + from;
            switch (n - from) { // few cells, mostly: copied inline
            case 0:
                break;
            case 1:
                std::memcpy(to, src, sizeof(TScriptValue));
                break;
            case 2:
                std::memcpy(to, src, 2 * sizeof(TScriptValue));
                break;
            case 3:
                std::memcpy(to, src, 3 * sizeof(TScriptValue));
                break;
            default:
                std::memcpy(to, src, static_cast<size_t>(n - from) * sizeof(TScriptValue));
            }
        } else {
            std::uninitialized_copy_n(init, n, Base);
        }
    }
    [[gnu::always_inline]] ~CallFrame() {
        C.Frame = Saved;
        if (!R->TrivialFrame)
            for (const int i : R->DropSlots)
                std::destroy_at(Base + i);
        C.Release(Base, R->FrameSize, true);
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
};

// Cells for the arguments of a host call, Empty to begin with.
struct ArgFrame {
    TScriptContext& C;
    TScriptValue* Base;
    int Size;
    ArgFrame(TScriptContext& c, int size) : C(c), Base(c.Alloc(size)), Size(size) {
        std::uninitialized_default_construct_n(Base, size);
    }
    ~ArgFrame() { C.Release(Base, Size, false); }
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
};

} // namespace

TScriptValue* TScriptContext::AllocFirst(int n) {
    if (!Stack) {
        Stack.reset(static_cast<TScriptValue*>(::operator new(kStackCells * sizeof(TScriptValue))));
        Top = Stack.get();
        StackEnd = Top + kStackCells;
    }
    if (StackEnd - Top < n)
        throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
    TScriptValue* p = Top;
    Top += n;
    return p;
}

void TScriptContext::Poll() {
    Engine->PollRun();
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

const TScriptValue& TScriptExpr::Peek(TScriptContext& c, TScriptValue& temp) {
    temp = Eval(c);
    return temp;
}

TScriptLoc TScriptExpr::ReadLoc(TScriptContext& c, TScriptValue& temp) {
    temp = Eval(c);
    return {&temp, TScriptStore::Value};
}

TScriptLoc TScriptExpr::Loc(TScriptContext&) {
    return {};
}

TScriptLoc TScriptExpr::LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) {
    keep.reset();
    return Loc(c);
}

bool TScriptExpr::EmitInto(ScriptVm::TCodeGen&, ScriptVm::TReg) {
    return false;
}

ScriptVm::TReg TScriptExpr::Home(const ScriptVm::TCodeGen&) const {
    return {};
}

bool TScriptExpr::EmitBranch(ScriptVm::TCodeGen&, bool, ScriptVm::TLabel, bool) {
    return false;
}

bool TScriptExpr::EmitStore(ScriptVm::TCodeGen&, ScriptVm::TReg, bool) {
    return false;
}

bool TScriptStmt::Emit(ScriptVm::TCodeGen&) {
    return false;
}

TScriptRoutine::TScriptRoutine() = default;
TScriptRoutine::~TScriptRoutine() = default;
TScriptProgram::TScriptProgram() = default;
TScriptProgram::~TScriptProgram() = default;

void TScriptProgram::Generate() {
    for (const auto& r : Routines)
        if (r->Body && !r->Native && !r->External) {
            r->Code = ScriptVm::TCodeGen(*this, r.get()).Generate(r->Body.get());
            r->Prepare();
        }
    if (Main)
        MainCode = ScriptVm::TCodeGen(*this, nullptr).Generate(Main.get());
}

bool TScriptExpr::Assignable() const {
    return false;
}

bool TScriptExpr::IsConst() const {
    return false;
}

bool TScriptExpr::IsTemporary() const {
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

namespace {
// The body of a routine that cannot run: an external one.
struct NoBody final : TScriptStmt {
    QString Name;
    void Exec(TScriptContext&) override {
        throw EScriptError(QStringLiteral("External routine '%1' is not available on this system").arg(Name));
    }
};
} // namespace

void TScriptRoutine::Prepare() {
    if (External || !Body) {
        auto b = std::make_unique<NoBody>();
        b->Name = Name;
        Body = std::move(b);
    }
    FrameSize = std::max(FrameSize, static_cast<int>(Params.size()) + 1);
    SlotTypes.resize(static_cast<size_t>(FrameSize), nullptr);
    FrameInit.clear();
    DropSlots.clear();
    TrivialInit = true;
    TrivialFrame = true;
    const auto params = static_cast<int>(Params.size());
    for (int i = 0; i < FrameSize; ++i) {
        const TScriptType* t = SlotTypes[static_cast<size_t>(i)];
        const bool byRef = i < params && Params[static_cast<size_t>(i)].ByRef();
        TScriptValue v = i < params ? TScriptValue() : ScriptConv::DefaultValue(t);
        TrivialInit = TrivialInit && v.Trivial();
        // only slots of simple types never hold anything a frame must release
        const bool simple = t && (t->IsOrdinal() || t->IsFloat() || t->Kind == K::Currency);
        if (byRef || !simple) {
            TrivialFrame = false;
            DropSlots.push_back(i);
        }
        FrameInit.push_back(std::move(v));
    }
    InitFrom = TrivialFrame ? std::min(params, FrameSize) : 0;
    Single = ScriptNodes::SingleStatement(Body.get());
}

TScriptValue& TScriptCall::Arg(int i) const {
    if (i < 0 || i >= ArgCount)
        throw EScriptError(
            QStringLiteral("Argument %1 of %2 is missing").arg(i).arg(Routine ? Routine->Name : QString()));
    return *Args[i];
}

QString TScriptCall::Str(int i) const {
    const TScriptParam* p = Routine && i < static_cast<int>(Routine->Params.size())
                                ? &Routine->Params[static_cast<size_t>(i)]
                                : nullptr;
    const TScriptValue& v = Arg(i);
    if (p && p->Type && p->Type->Kind == K::Char && v.Kind == VK::Int)
        return QString(QChar(static_cast<char16_t>(v.I)));
    return v.ToStr();
}

namespace {

// Publishes the frame of a routine with nested routines for as long as its body runs.
struct DisplayGuard {
    TScriptValue*& Entry;
    TScriptValue* Saved;
    DisplayGuard(TScriptContext& c, int level, TScriptValue* base) : Entry(c.Display[level]), Saved(Entry) {
        Entry = base;
    }
    ~DisplayGuard() { Entry = Saved; }
};

// The body of a prepared routine (see TScriptRoutine::Prepare), in its frame.
[[gnu::always_inline]] inline void RunBody(TScriptContext& c, const TScriptRoutine* r, TScriptValue* base) {
    c.Frame = base;
    if (r->Code) {
        if (r->Encloses) {
            DisplayGuard display(c, r->Level, base);
            ScriptVm::Run(c, *r->Code, base);
        } else {
            ScriptVm::Run(c, *r->Code, base);
        }
    } else if (r->Encloses) [[unlikely]] {
        DisplayGuard display(c, r->Level, base);
        r->Body->Exec(c);
    } else if (r->Single) {
        // as the block of one statement runs it
        c.Current = r->Single;
        r->Single->Exec(c);
    } else {
        r->Body->Exec(c);
    }
    c.Flow = TScriptFlow::None;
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
    c.CheckStack();
    c.Step();
    call.Engine = c.Engine;
    call.Routine = r;
    try {
        TScriptValue result = r->Native(call);
        if (r->Result && !r->IsConstructor)
            return ScriptConv::ConvertTo(result, r->Result);
        return result;
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptStopped&) {
        throw;
    } catch (const EScriptError& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw;
    } catch (const Exception& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    } catch (const std::bad_alloc&) {
        ScriptConv::OutOfMemory();
    } catch (const std::exception& e) {
        if (ReportHostError(c, call, QString::fromUtf8(e.what())))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + QString::fromUtf8(e.what()));
    }
}

// A host routine may store a value of another kind into a var parameter: the cell gets its
// declared type's kind back, which typed code relies on.
void KeepKind(TScriptValue& cell, const TScriptType* type) {
    if (!type || type->Kind == K::Variant)
        return;
    TScriptValue typed = ScriptConv::ConvertTo(cell, type);
    if (typed.Kind != cell.Kind)
        cell = std::move(typed);
}

} // namespace

TScriptValue ScriptInvoke(TScriptContext& c, const TScriptRoutine* r, std::vector<TScriptValue>& args) {
    if (r->Native) {
        std::vector<TScriptValue*> ptrs;
        std::vector<TScriptValue> loaded(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            TScriptValue& a = args[i];
            if (a.Kind == VK::Ref && static_cast<TScriptStore>(a.Sub) == TScriptStore::Value)
                ptrs.push_back(static_cast<TScriptValue*>(a.To.Addr));
            else if (a.Kind == VK::Ref)
                ptrs.push_back(&(loaded[i] = a.Deref()));
            else
                ptrs.push_back(&a);
        }
        TScriptCall call;
        call.Args = ptrs.data();
        call.ArgCount = static_cast<int>(ptrs.size());
        TScriptValue result = CallNative(c, r, call);
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i].Kind == VK::Ref && static_cast<TScriptStore>(args[i].Sub) != TScriptStore::Value)
                ScriptStore::Put(args[i].To.Addr, static_cast<TScriptStore>(args[i].Sub), loaded[i],
                                 args[i].To.Type);
        return result;
    }
    c.Step();
    CallFrame frame(c, r);
    TScriptValue* base = frame.Base;
    // the parameters' cells hold nothing yet: each is made in place
    for (size_t i = 0; i < r->Params.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        if (i >= args.size()) {
            // left out by the host: the default, or the type's zero
            new (base + i) TScriptValue(p.HasDefault ? p.Default : ScriptConv::DefaultValue(p.Type));
        } else if (p.ByRef() && args[i].Kind != VK::Ref) {
            // by-reference parameter given a value from the host: refer to a copy
            auto* holder = new TScriptArrayData(1);
            holder->Cells()[0] = args[i];
            new (base + i) TScriptValue(TScriptValue::RefTo(holder->Cells(), TScriptStore::Value, holder));
        } else {
            new (base + i) TScriptValue(p.ByRef() ? args[i] : ScriptConv::ConvertTo(args[i], p.Type));
        }
    }
    RunBody(c, r, base);
    if (r->ResultSlot >= 0)
        return std::move(base[r->ResultSlot]);
    return {};
}

namespace ScriptNodes {

namespace {

// How a call passes one argument into its parameter's cell.
// RefSlot: a plain variable by reference; RefOn: a var parameter passed on, its reference copied.
enum class Pass : uint8_t { Int, Float, Date, Bool, Str, Value, Copy, Ref, RefSlot, RefOn };

Pass PassOf(const TScriptParam& p) {
    if (p.ByRef())
        return Pass::Ref;
    const TScriptType* t = p.Type;
    if (!t)
        return Pass::Value;
    if (t->IsValueAggregate() && p.Mode == TScriptParamMode::Value)
        return Pass::Copy;
    if (t->IsOrdinal() && t->Kind != K::Boolean)
        return Pass::Int;
    switch (t->Kind) {
    case K::Boolean:
        return Pass::Bool;
    case K::String:
        return Pass::Str;
    case K::DateTime:
        return Pass::Date;
    case K::Extended:
    case K::Double:
    case K::Single:
        return Pass::Float;
    default:
        return Pass::Value;
    }
}

// One argument of a call to a script routine: how it goes into its parameter's cell, and the
// expression (an ordinal one read in place when it can be).
struct TArg {
    Pass How = Pass::Value;
    TIntOperand Ordinal;
    TCellOperand Copied; // a record or static array copied in (shared until written)
    TScriptExpr* E = nullptr;
    int Slot = 0; // RefSlot, RefOn
    bool Global = false;
};

// A call of a routine: a host routine (Host) or a script's.
template <bool Host> struct CallNode final : TScriptExpr {
    const TScriptRoutine* R = nullptr;
    std::vector<TScriptExprPtr> Args; // owns the argument expressions
    std::vector<TArg> Passing;        // built from them when the routine is a script's
    bool AllOrdinal = false;          // every argument goes in as an ordinal
    TScriptExprPtr Self;
    TScriptClass* Cls = nullptr;

    // The arguments into the cells of the callee's parameters, which hold nothing until now: each
    // is made in place.
    [[gnu::always_inline]] void PassArgs(TScriptContext& c, TScriptValue* base) {
        TScriptValue* cell = base;
        if (AllOrdinal) {
            for (const TArg& a : Passing) {
                cell->I = a.Ordinal.GetArg(c);
                cell->Kind = VK::Int;
                ++cell;
            }
            return;
        }
        for (TArg& a : Passing) {
            switch (a.How) {
            case Pass::Int:
                cell->I = a.Ordinal.GetArg(c);
                cell->Kind = VK::Int;
                break;
            case Pass::Float:
                cell->FX.V = a.E->EvalFloat(c);
                cell->Kind = VK::Float;
                break;
            case Pass::Date:
                cell->FX.V = a.E->EvalFloat(c);
                cell->Kind = VK::Float;
                cell->Sub = static_cast<uint8_t>(TScriptFloatKind::Date);
                break;
            case Pass::Bool:
                cell->I = a.E->EvalBool(c) ? 1 : 0;
                cell->Kind = VK::Bool;
                break;
            case Pass::Str:
                new (&cell->S) QString(a.E->EvalStr(c));
                cell->Kind = VK::Str;
                break;
            case Pass::Value:
                new (cell) TScriptValue(a.E->Eval(c));
                break;
            case Pass::Copy: {
                TScriptValue temp;
                const TScriptValue& v = a.Copied.Peek(c, temp);
                new (cell) TScriptValue(ScriptConv::Pins() != 0 ? ScriptConv::CloneAggregate(v) : v);
                break;
            }
            case Pass::Ref: {
                TScriptRef<TScriptHeap> keep;
                const TScriptLoc loc = a.E->LocKeep(c, keep);
                new (cell)
                    TScriptValue(TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type));
                break;
            }
            case Pass::RefOn: {
                const TScriptValue& r = (a.Global ? c.Globals : c.Frame)[a.Slot];
                if (r.Kind == VK::Ref) [[likely]] {
                    // the same reference, keeping the same container and pinning as it does
                    cell->To = r.To;
                    ScriptRetain(r.To.Keep);
                    cell->Kind = VK::Ref;
                    cell->Sub = r.Sub;
                    cell->Aux = r.Aux;
                    if (r.Aux)
                        ++ScriptConv::Pins();
                    break;
                }
                // a slot not yet bound holds its value itself
                [[fallthrough]];
            }
            case Pass::RefSlot:
                cell->To.Addr = &(a.Global ? c.Globals : c.Frame)[a.Slot];
                cell->To.Keep = nullptr;
                cell->Kind = VK::Ref;
                cell->Sub = static_cast<uint8_t>(TScriptStore::Value);
                cell->Aux = 0;
                break;
            }
            ++cell;
        }
    }

    // Runs the script routine and hands its result cell (null for a procedure) to read before the
    // frame goes.
    template <typename Read> auto Invoke(TScriptContext& c, Read read) {
        const TScriptRoutine* r = R;
        c.Step();
        CallFrame frame(c, r);
        PassArgs(c, frame.Base);
        RunBody(c, r, frame.Base);
        return read(r->ResultSlot >= 0 ? frame.Base + r->ResultSlot : nullptr);
    }

    TScriptValue CallHost(TScriptContext& c) {
        TScriptCall call;
        call.Class = Cls;
        TScriptValue selfValue;
        if (Self) {
            const TScriptValue& s = Self->Peek(c, selfValue);
            const TScriptValue& d = s.Kind == VK::Ref ? (selfValue = s.Deref()) : s;
            if (d.Kind != VK::Obj || !d.O)
                throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
            call.Self = d.Obj();
            call.SelfBox = d.O;
        }
        // the argument values live on the script's value stack, not the native one
        const int n = static_cast<int>(Args.size());
        ArgFrame args(c, n);
        TScriptValue* inlinePtrs[8];
        std::vector<TScriptValue*> morePtrs;
        TScriptValue** ptrs = inlinePtrs;
        if (n > 8) {
            morePtrs.resize(static_cast<size_t>(n));
            ptrs = morePtrs.data();
        }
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
                    ptrs[i] = &slot;
                    typed.resize(static_cast<size_t>(n));
                    typed[static_cast<size_t>(i)] = loc;
                }
            } else {
                slot = Args[static_cast<size_t>(i)]->Eval(c);
                ptrs[i] = &slot;
            }
        }
        call.Args = ptrs;
        call.ArgCount = n;
        TScriptValue result = CallNative(c, R, call);
        for (int i = 0; i < n; ++i) {
            const TScriptParam& p = R->Params[static_cast<size_t>(i)];
            if (!p.ByRef())
                continue;
            KeepKind(*ptrs[i], p.Type);
            if (static_cast<size_t>(i) < typed.size() && typed[static_cast<size_t>(i)].Addr)
                typed[static_cast<size_t>(i)].Put(*ptrs[i]);
        }
        return result;
    }

    TScriptValue Eval(TScriptContext& c) override {
        if constexpr (Host)
            return CallHost(c);
        else
            return Invoke(c, [](TScriptValue* r) { return r ? std::move(*r) : TScriptValue(); });
    }
    int64_t EvalInt(TScriptContext& c) override {
        if constexpr (Host)
            return CallHost(c).ToInt();
        else
            return Invoke(c, [](const TScriptValue* r) { return r->Kind == VK::Int ? r->I : r->ToInt(); });
    }
    long double EvalFloat(TScriptContext& c) override {
        if constexpr (Host)
            return CallHost(c).ToFloat();
        else
            return Invoke(
                c, [](const TScriptValue* r) { return r->Kind == VK::Float ? r->Flt() : r->ToFloat(); });
    }
    bool EvalBool(TScriptContext& c) override {
        if constexpr (Host)
            return CallHost(c).ToBool();
        else
            return Invoke(
                c, [](const TScriptValue* r) { return r->Kind == VK::Bool ? r->I != 0 : r->ToBool(); });
    }
    QString EvalStr(TScriptContext& c) override {
        if constexpr (Host) {
            TScriptValue v = CallHost(c);
            return v.Kind == VK::Str ? std::move(v.S) : v.ToStr();
        } else {
            return Invoke(c,
                          [](TScriptValue* r) { return r->Kind == VK::Str ? std::move(r->S) : r->ToStr(); });
        }
    }
    bool IsTemporary() const override { return true; }
};

// A call of a script routine standing as a statement: no result is handed back.
struct CallStmtNode final : TScriptStmt {
    std::unique_ptr<CallNode<false>> Call;
    void Exec(TScriptContext& c) override {
        Call->Invoke(c, [](TScriptValue*) {});
    }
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
            if (p.ByRef()) {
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
};

struct StackCheckStmt : TScriptStmt {
    TScriptStmtPtr S;
    void Exec(TScriptContext& c) override {
        c.CheckStack();
        S->Exec(c);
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

TScriptStmtPtr CallStatement(TScriptExprPtr& e) {
    auto* call = dynamic_cast<CallNode<false>*>(e.get());
    if (!call)
        return nullptr;
    auto n = std::make_unique<CallStmtNode>();
    n->Where = e->Where;
    n->Call.reset(static_cast<CallNode<false>*>(e.release()));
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
        TArg a;
        a.How = PassOf(r->Params[i]);
        // a fresh value (a call's result) is passed on as it is
        if (a.How == Pass::Copy && n->Args[i]->IsTemporary())
            a.How = Pass::Value;
        if (a.How == Pass::Int) {
            a.Ordinal = TIntOperand::Of(std::move(n->Args[i]));
            a.E = a.Ordinal.E.get();
        } else if (a.How == Pass::Copy) {
            a.Copied = TCellOperand::Of(std::move(n->Args[i]));
            a.E = a.Copied.E.get();
        } else {
            a.E = n->Args[i].get();
            if (a.How == Pass::Ref && PlainVariable(*a.E, a.Slot, a.Global))
                a.How = Pass::RefSlot;
            else if (a.How == Pass::Ref && RefVariable(*a.E, a.Slot, a.Global))
                a.How = Pass::RefOn;
        }
        n->Passing.push_back(std::move(a));
    }
    n->AllOrdinal =
        std::all_of(n->Passing.begin(), n->Passing.end(), [](const TArg& a) { return a.How == Pass::Int; });
    return n;
}

} // namespace ScriptNodes
