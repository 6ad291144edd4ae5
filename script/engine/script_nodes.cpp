/*
 * Gives the tree nodes their default behaviour and runs compiled routines. Every Eval shortcut
 * falls back to Eval, and every code-generation hook declines, until a node kind overrides it.
 * TScriptProgram::Generate compiles each routine and the main block; TScriptRoutine::Prepare then
 * derives how a routine's frame is set up and torn down. ScriptFrame moves arguments into frame
 * cells and calls native routines, turning host exceptions into script errors or the host's error
 * event. ScriptInvoke is the host's way into either kind of routine. Frames come from a
 * per-context stack that AllocFirst maps on first use.
 */
#include "script/engine/script_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_frame.h"
#include "script/engine/script_memory.h"
#include "script/engine/vm/script_codegen.h"
#include "script/engine/vm/script_vm.h"

#include <sys/mman.h>

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;

} // namespace

// Unmaps the full kStackCells mapping that AllocFirst made, however much of it was used.
void TScriptContext::FreeCells::operator()(TScriptValue* p) const {
    munmap(p, kStackCells * sizeof(TScriptValue));
}

// Hands out n consecutive cells and moves Top past them; the cells are raw memory, so callers
// construct each one in place.
TScriptValue* TScriptContext::AllocFirst(int n) {
    if (!Stack) {
        // MAP_NORESERVE reserves the whole stack's address space, but pages are backed only when a
        // frame first touches them.
        void* p = mmap(nullptr, kStackCells * sizeof(TScriptValue), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        Stack.reset(static_cast<TScriptValue*>(p));
        Top = Stack.get();
        StackEnd = Top + kStackCells;
    }
    // The check comes before Top moves, so a refused request leaves the stack as it was: with 10
    // cells left, n = 12 raises EStackOverflow.
    if (StackEnd - Top < n)
        throw EScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
    TScriptValue* p = Top;
    Top += n;
    return p;
}

// On the first check (NextDepthCheck still equal to kDepthStep) the resident size becomes the
// base; later checks end the run once it grows more than kDeepMemory past it. An unreadable size
// reads as 0 and never trips.
void TScriptContext::DeepCall() {
    const size_t held = ScriptMemory::Now().Resident;
    if (NextDepthCheck == kDepthStep)
        DeepMemoryBase = held;
    else if (held > DeepMemoryBase + kDeepMemory)
        ScriptStack::Overflow();
    NextDepthCheck += kDepthStep;
}

void TScriptContext::Poll() {
    Engine->PollRun();
}

// The typed evaluators take Eval's value and convert it; nodes with a direct path override them.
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

// The reference points into the caller's temp, so it is valid only while temp is neither reused
// nor destroyed.
const TScriptValue& TScriptExpr::Peek(TScriptContext& c, TScriptValue& temp) {
    temp = Eval(c);
    return temp;
}

// A node without a location of its own gets one on its evaluated value, held in temp with the
// Value store.
TScriptLoc TScriptExpr::ReadLoc(TScriptContext& c, TScriptValue& temp) {
    temp = Eval(c);
    return {&temp, TScriptStore::Value};
}

TScriptLoc TScriptExpr::Loc(TScriptContext&) {
    return {};
}

// Clears keep first, so no heap block from an earlier use stays held by a node that pins nothing.
TScriptLoc TScriptExpr::LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep) {
    keep.reset();
    return Loc(c);
}

// These hooks return an empty register or false, the answer of a node that has no specialised form
// for the request.
ScriptVm::TReg TScriptExpr::RefHome(const ScriptVm::TCodeGen&) const {
    return {};
}

ScriptVm::TReg TScriptExpr::ArrayCellAddr(ScriptVm::TCodeGen&) {
    return {};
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

bool TScriptExpr::EmitAddr(ScriptVm::TCodeGen&, ScriptVm::TReg, bool) {
    return false;
}

bool TScriptExpr::EmitRef(ScriptVm::TCodeGen&, ScriptVm::TReg) {
    return false;
}

bool TScriptExpr::Pure() const {
    return false;
}

// Ranks an operand for double arithmetic: 2 for a Double type, 1 for integers narrower than Int64,
// and for constants exact in a double, otherwise 0.
int TScriptExpr::DoubleRank() const {
    if (!Type)
        return 0;
    if (Type->Kind == TScriptTypeKind::Double)
        return 2;
    // integers of up to 32 bits convert exactly; a constant counts as the narrowest float holding it
    if (Type->IsInteger() && Type->Kind != TScriptTypeKind::Int64)
        return 1;
    // A constant 0.5 survives the round trip through double and ranks 1; a constant whose extended
    // value loses bits in a double ranks 0.
    long double v = 0;
    return FloatConstant(v) && static_cast<long double>(static_cast<double>(v)) == v ? 1 : 0;
}

bool TScriptExpr::Repeatable() const {
    return Pure();
}

bool TScriptExpr::EmitEffect(ScriptVm::TCodeGen&) {
    return false;
}

bool TScriptStmt::Emit(ScriptVm::TCodeGen&) {
    return false;
}

// Statements run as compiled code; only overrides such as NoBody's run through Exec.
void TScriptStmt::Exec(TScriptContext&) {
    throw EScriptError(QStringLiteral("Internal error: a statement ran outside its code"));
}

TScriptRoutine::TScriptRoutine() = default;
TScriptRoutine::~TScriptRoutine() = default;
TScriptProgram::TScriptProgram() = default;
TScriptProgram::~TScriptProgram() = default;

// Routines are compiled first, then the main block; Resolve is a second pass that runs only after
// all of them have code.
void TScriptProgram::Generate() {
    for (const auto& r : Routines)
        if (r->Body && !r->Native) {
            // Slots from FrameSize on, as they stand before generation, are the generator's
            // temporaries; SpareSlot and InitTo treat them apart.
            r->TempFrom = r->FrameSize;
            r->Code = ScriptVm::TCodeGen(*this, r.get()).Generate(r->Body.get());
            // Prepare follows generation because it reads the FrameSize and SlotTypes that
            // generation leaves.
            r->Prepare();
        }
    if (Main)
        MainCode = ScriptVm::TCodeGen(*this, nullptr).Generate(Main.get());
    for (const auto& r : Routines)
        if (r->Code)
            r->Code->Resolve(r.get());
    if (MainCode)
        MainCode->Resolve(nullptr);
}

bool TScriptExpr::Assignable() const {
    return false;
}

TScriptLock TScriptExpr::Locked() const {
    return Lock;
}

bool TScriptExpr::IsConst() const {
    return false;
}

bool TScriptExpr::IsTemporary() const {
    return false;
}

// Yields text such as "var A: Integer; B": a by-value parameter has no prefix, and an untyped one
// shows only its name.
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

namespace {

// A value of a simple kind with every byte of its cell set (the rest zero): frames and compiled code
// copy such cells as plain bytes.
TScriptValue PlainCell(TScriptValue v) {
    // A non-trivial value is returned as it is. A trivial one is rebuilt on a zeroed cell so that
    // its padding bytes are defined too.
    if (!v.Trivial())
        return v;
    TScriptValue cell;
    std::memset(static_cast<void*>(&cell), 0, sizeof cell);
    cell.Kind = v.Kind;
    cell.Sub = v.Sub;
    cell.Aux = v.Aux;
    if (v.Kind == TScriptValueKind::Float)
        cell.FX = v.FX;
    else
        cell.I = v.I;
    return cell;
}

} // namespace

// Derives the frame's setup from its slot types. FrameInit holds each slot's starting value and
// DropSlots lists the cells a frame must release. TrivialFrame and PlainRefs summarise those, and
// InitFrom..InitTo bounds the cells that are initialised.
void TScriptRoutine::Prepare() {
    if (!Body) { // an external routine
        auto b = std::make_unique<NoBody>();
        b->Name = Name;
        Body = std::move(b);
    }
    // A frame no bigger than its parameters gets one pad slot after them: 2 parameters and
    // FrameSize 2 give PadSlot 2 and FrameSize 3.
    if (FrameSize <= static_cast<int>(Params.size())) {
        PadSlot = static_cast<int>(Params.size());
        FrameSize = PadSlot + 1;
    }
    SlotTypes.resize(static_cast<size_t>(FrameSize), nullptr);
    FrameInit.clear();
    DropSlots.clear();
    TrivialInit = true;
    TrivialFrame = true;
    bool simpleElse = true;
    const auto params = static_cast<int>(Params.size());
    for (int i = 0; i < FrameSize; ++i) {
        const TScriptType* t = SlotTypes[static_cast<size_t>(i)];
        const bool byRef = i < params && Params[static_cast<size_t>(i)].Refers();
        // Parameter cells start empty, since the caller fills them; every other slot starts at its
        // type's default.
        TScriptValue v = PlainCell(i < params ? TScriptValue() : ScriptConv::DefaultValue(t));
        TrivialInit = TrivialInit && v.Trivial();
        // only slots of simple types never hold anything a frame must release
        const bool simple = (t && (t->IsOrdinal() || t->IsFloat() || t->Kind == K::Currency)) ||
                            (i == PadSlot && v.Trivial());
        // simpleElse stays true only while every dropped slot is a by-reference parameter, which
        // is what PlainRefs records.
        if (byRef || !simple) {
            TrivialFrame = false;
            DropSlots.push_back(i);
            simpleElse = simpleElse && byRef;
        }
        FrameInit.push_back(std::move(v));
    }
    PlainRefs = !TrivialFrame && simpleElse;
    Spares.reset();
    // The Spares array is made only when at least one dropped slot qualifies under SpareSlot.
    if (std::any_of(DropSlots.begin(), DropSlots.end(), [this](int i) { return SpareSlot(i); }))
        Spares = std::make_unique<TScriptValue[]>(static_cast<size_t>(FrameSize));
    // A trivial frame skips the parameter cells, which the caller writes anyway.
    InitFrom = TrivialFrame ? std::min(params, FrameSize) : 0;
    // registers of Currencies start as one: a value written over a cell releases what it held, and
    // typed code counts on its kind
    const bool currencyTemps = std::any_of(SlotTypes.begin() + std::min(TempFrom, FrameSize), SlotTypes.end(),
                                           [](const TScriptType* t) { return t && t->Kind == K::Currency; });
    // Example: 2 parameters, ResultSlot 2, TempFrom 5, FrameSize 8, trivial with no Currency temps
    // gives InitFrom 2 and InitTo clamp(5, 3, 8) = 5, so temporaries 5..7 are not initialised.
    InitTo = TrivialFrame && !currencyTemps
                 ? std::clamp(TempFrom, std::max(InitFrom, ResultSlot + 1), FrameSize)
                 : FrameSize;
}

// Never a parameter, the result or an out-of-range slot. It is true for untyped or Variant
// generator temporaries, and for plain records anywhere in the frame.
bool TScriptRoutine::SpareSlot(int i) const {
    if (i < static_cast<int>(Params.size()) || i == ResultSlot || i >= FrameSize)
        return false;
    const TScriptType* t = SlotTypes[static_cast<size_t>(i)];
    const bool temporary = i >= TempFrom && (!t || t->Kind == K::Variant);
    return temporary || (t && t->Kind == K::Record && t->Plain);
}

// The index in the message is zero-based, as the caller passed it.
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
    // A Char parameter that holds an Int gives the one-character string of that code unit instead
    // of its digits.
    if (p && p->Type && p->Type->Kind == K::Char && v.Kind == VK::Int)
        return QString(QChar(static_cast<char16_t>(v.I)));
    return v.ToStr();
}

namespace {

// Publishes the frame of a routine with nested routines for as long as its body runs.
struct DisplayGuard {
    TScriptValue*& Entry;
    TScriptValue* Saved;
    // Saves the level's display entry and restores it on destruction, even when the body throws,
    // so recursion gets back the outer frame.
    DisplayGuard(TScriptContext& c, int level, TScriptValue* base) : Entry(c.Display[level]), Saved(Entry) {
        Entry = base;
    }
    ~DisplayGuard() { Entry = Saved; }
};

// A failing host method goes to the host's error event when one is set.
bool ReportHostError(TScriptContext& c, const TScriptCall& call, const QString& text) {
    // Reports only for method calls with a handler set; the text is prefixed "Class.Routine: "
    // when the object's class has a name.
    if (!call.Self || !c.Engine->OnHostError)
        return false;
    const QString cls = call.SelfBox && call.SelfBox->Class ? call.SelfBox->Class->Name() : QString();
    c.Engine->OnHostError(cls.isEmpty() ? text
                                        : QStringLiteral("%1.%2: %3").arg(cls, call.Routine->Name, text));
    return true;
}

} // namespace

// Returns false only when Free is called on a nil object (Obj kind, Aux 0, no parameters), meaning
// the call is skipped. Any other nil or non-object self raises an access violation.
bool ScriptFrame::BindSelf(TScriptCall& call, const TScriptRoutine* r, const TScriptValue& self) {
    if (self.Kind != VK::Obj || !self.O) {
        // Free on nil does nothing, as scripts written for the RTL rely on ("sl.Free" in a finally part)
        if (self.Kind == VK::Obj && self.Aux == 0 && r->Params.empty() &&
            r->Name.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0)
            return false;
        throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
    }
    call.Self = self.Obj();
    call.SelfBox = self.O;
    return true;
}

// A failure the routine stored with TScriptCall::Fail, and that no host handler took, is raised
// here as a script error.
TScriptValue ScriptFrame::CallNative(TScriptContext& c, const TScriptRoutine* r, TScriptCall& call) {
    TScriptValue result = CallNativeKeepFailure(c, r, call);
    if (call.Failure) [[unlikely]]
        throw EScriptError(call.Failure->Text, call.Failure->ClassName);
    return result;
}

TScriptValue ScriptFrame::CallNativeKeepFailure(TScriptContext& c, const TScriptRoutine* r,
                                                TScriptCall& call) {
    c.CheckStack();
    c.Step();
    call.Engine = c.Engine;
    call.Routine = r;
    try {
        TScriptValue result = r->Native(call);
        // A result is converted to the declared result type, except for constructors, whose result
        // is returned unconverted.
        if (!call.Failure) [[likely]] {
            if (r->Result && !r->IsConstructor)
                return ScriptConv::ConvertTo(result, r->Result);
            return result;
        }
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptStopped&) {
        throw;
    } catch (const EScriptError& e) {
        // With a handler set, a failing method yields the result type's default and the script
        // goes on.
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw;
    } catch (const Exception& e) {
        if (ReportHostError(c, call, e.Message()))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
    } catch (const std::bad_alloc&) {
        // Running out of memory is never offered to the host handler; it rethrows the engine's
        // out-of-memory exception.
        std::rethrow_exception(c.Engine->OutOfMemory()); // no host error: the run ends
    } catch (const std::exception& e) {
        if (ReportHostError(c, call, QString::fromUtf8(e.what())))
            return ScriptConv::DefaultValue(r->Result);
        throw EScriptError(c.Engine->HostErrorPrefix() + QString::fromUtf8(e.what()));
    }
    // the routine returned a failure (TScriptCall::Fail), left to the caller to raise
    if (ReportHostError(c, call, call.Failure->Text)) {
        call.Failure.reset();
        return ScriptConv::DefaultValue(r->Result);
    }
    return {};
}

// Rewrites the cell only when converting it to its declared type changes its kind; untyped and
// Variant cells are left alone.
void ScriptFrame::KeepKind(TScriptValue& cell, const TScriptType* type) {
    if (!type || type->Kind == K::Variant)
        return;
    TScriptValue typed = ScriptConv::ConvertTo(cell, type);
    if (typed.Kind != cell.Kind)
        cell = std::move(typed);
}

ScriptFrame::TPass ScriptFrame::PassOf(const TScriptParam& p) {
    if (p.Refers())
        return TPass::Ref;
    const TScriptType* t = p.Type;
    if (!t)
        return TPass::Value;
    // (an open array taken by value is the callee's own, as a static array is)
    if ((t->IsValueAggregate() || t->Kind == K::OpenArray) && p.Mode == TScriptParamMode::Value)
        return TPass::Copy;
    // Boolean is left out here: it has its own mode, which stores 0 or 1.
    if (t->IsOrdinal() && t->Kind != K::Boolean)
        return TPass::Int;
    switch (t->Kind) {
    case K::Boolean:
        return TPass::Bool;
    case K::String:
        return TPass::Str;
    case K::DateTime:
        return TPass::Date;
    case K::Extended:
    case K::Double:
    case K::Single:
        return TPass::Float;
    case K::Currency:
        return TPass::Cur;
    default:
        return TPass::Value;
    }
}

// Builds an argument in a cell that holds nothing yet. The Int, Float, Bool and Currency cases
// write fields directly; the others construct the whole value in place.
void ScriptFrame::PassValue(TScriptValue* cell, TPass how, TScriptValue& v) {
    switch (how) {
    case TPass::Int:
        cell->I = v.I;
        cell->Kind = VK::Int;
        break;
    case TPass::Float:
    case TPass::Date:
        cell->FX.V = v.FX.V;
        cell->Kind = VK::Float;
        cell->Sub =
            static_cast<uint8_t>(how == TPass::Date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
        break;
    case TPass::Bool:
        cell->I = v.I != 0 ? 1 : 0;
        cell->Kind = VK::Bool;
        break;
    case TPass::Str:
        new (&cell->S) QString(v.S);
        cell->Kind = VK::Str;
        break;
    case TPass::Copy:
        new (cell) TScriptValue(CopyOf(v));
        break;
    case TPass::Cur:
        // The conversion goes through a static type that has only its Kind set to Currency.
        if (v.Kind != VK::Currency) { // typed code reads the cell as a Currency
            static const TScriptType currency = [] {
                TScriptType t;
                t.Kind = K::Currency;
                return t;
            }();
            new (cell) TScriptValue(ScriptConv::ConvertTo(v, &currency));
            break;
        }
        cell->I = v.I;
        cell->Kind = VK::Currency;
        cell->Sub = 0;
        cell->Aux = 0;
        break;
    default:
        new (cell) TScriptValue(v);
        break;
    }
}

TScriptValue ScriptFrame::CopyOf(const TScriptValue& v) {
    // Aggregates are cloned only while ScriptConv::Pins() is nonzero; otherwise the value is
    // copied as it is.
    TScriptValue copy = ScriptConv::Pins() != 0 ? ScriptConv::CloneAggregate(v) : v;
    if (copy.Kind == VK::Array && copy.Sub == kDynamicArray)
        copy.Sub = kStaticArray; // an open array's copy: written, it is copied first
    return copy;
}

void ScriptFrame::PassCopyRef(TScriptValue* cell, TScriptValue v) {
    // The value lives in a one-cell array, and the cell becomes a Value-store reference to it,
    // passing the array along as owner.
    auto* holder = new TScriptArrayData(1);
    holder->Cells()[0] = std::move(v);
    new (cell) TScriptValue(TScriptValue::RefTo(holder->Cells(), TScriptStore::Value, holder));
}

void ScriptFrame::RunBody(TScriptContext& c, const TScriptRoutine* r, TScriptValue* base) {
    c.Frame = base;
    // Only a routine with nested routines publishes its frame in the display, for exactly as long
    // as its code runs.
    if (r->Encloses) {
        DisplayGuard display(c, r->Level, base);
        ScriptVm::Run(c, *r->Code, base);
    } else {
        ScriptVm::Run(c, *r->Code, base);
    }
}

// Lets the host call a routine with a vector of arguments, which may include references. A native
// routine gets pointers to them: Value-store references point straight at their cell. References
// into other stores are read into loaded copies and written back after the call returns. A
// compiled routine gets a fresh frame whose parameter cells are built here.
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
        TScriptValue result = ScriptFrame::CallNative(c, r, call);
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i].Kind == VK::Ref && static_cast<TScriptStore>(args[i].Sub) != TScriptStore::Value)
                ScriptStore::Put(args[i].To.Addr, static_cast<TScriptStore>(args[i].Sub), loaded[i],
                                 args[i].To.Type);
        return result;
    }
    c.Step();
    ScriptFrame::TScope frame(c, r);
    TScriptValue* base = frame.Base;
    // the parameters' cells hold nothing yet: each is made in place
    for (size_t i = 0; i < r->Params.size(); ++i) {
        const TScriptParam& p = r->Params[i];
        if (i >= args.size()) {
            // left out by the host: the default, or the type's zero
            new (base + i) TScriptValue(p.HasDefault ? p.Default : ScriptConv::DefaultValue(p.Type));
        } else if (p.Refers() && args[i].Kind != VK::Ref) {
            // by-reference parameter given a value from the host: refer to a copy
            ScriptFrame::PassCopyRef(base + i,
                                     p.ConstRecord() ? ScriptConv::ConvertTo(args[i], p.Type) : args[i]);
        } else {
            new (base + i) TScriptValue(p.Refers() ? args[i] : ScriptConv::ConvertTo(args[i], p.Type));
        }
    }
    ScriptFrame::RunBody(c, r, base);
    if (r->ResultSlot >= 0)
        return std::move(base[r->ResultSlot]);
    return {};
}
