/*
 * Compiles the script text into a shared program, runs its main code or single routines through
 * one reused run context, and maps host objects to script-visible boxes. Compile must succeed
 * before Execute, FindProc or CallProc do anything; values from SetVariable are remembered and
 * copied into each newly compiled program's globals. Runs can nest, but only the outermost one
 * resets the step, time and memory budget, copies bound host variables in and out, and turns any
 * escaping exception into a runtime error or a stop. PollRun enforces the budget while the run
 * executes, and the object maps track which boxes the script owns so they can be freed or
 * released.
 */
#include "script/engine/script_engine.h"

#include "script/engine/compiler/script_compiler.h"
#include "script/engine/script_library.h"
#include "script/engine/script_number_object.h"
#include "script/engine/vm/script_vm.h"

namespace {

using VK = TScriptValueKind;

// Restores the shared run context when a (possibly nested) run ends. The outer run's program is
// handed over and back by swapping, with no count to change on the way out: GCC 12 compiled the copy
// back (a weak count added to one and taken from the other, each when there was one) wrongly on the
// way out of a failed run when the engine's units shared a batch, leaving the context holding the
// program uncounted, which corrupted the heap once the program went.
struct RunScope {
    TScriptContext& C;
    TScriptProgram* Program;
    TScriptValue* Globals;
    TScriptValue* Frame;
    const TScriptStmt* Current;
    // Only a weak reference to the outer run's program. It is moved out of the context so the
    // context's hold is empty until Run assigns the new program.
    std::weak_ptr<void> Hold;
    explicit RunScope(TScriptContext& c)
        : C(c), Program(c.Program), Globals(c.Globals), Frame(c.Frame), Current(c.Current),
          Hold(std::move(c.ProgramHold)) {}
    // The swap puts the outer run's weak reference back and leaves this run's reference in Hold,
    // which is dropped with the scope.
    ~RunScope() {
        C.ProgramHold.swap(Hold);
        C.Program = Program;
        C.Globals = Globals;
        C.Frame = Frame;
        C.Current = Current;
    }
};

} // namespace

// Any kind other than Error or Warning is named Hint.
QString TScriptMessage::KindName() const {
    switch (Kind) {
    case TScriptMessageKind::Error:
        return QStringLiteral("Error");
    case TScriptMessageKind::Warning:
        return QStringLiteral("Warning");
    default:
        return QStringLiteral("Hint");
    }
}

QString TScriptMessage::ToString() const {
    // The first arg fills %1 and %2, and each later arg fills the next marker. An error in module
    // Main at row 3, column 7 reads "[Error] Main(3:7): text".
    return QStringLiteral("[%1] %2(%3:%4): %5").arg(KindName(), Module).arg(Row).arg(Col).arg(Text);
}

const QString& TScriptProc::Name() const {
    // A static empty string keeps the returned reference valid when no routine is assigned.
    static const QString empty;
    return FRoutine ? FRoutine->Name : empty;
}

QString TScriptProc::ParamText() const {
    return FRoutine ? FRoutine->ParamText() : QString();
}

// The proc holds its own share of the program, so the call can still run after the engine
// recompiles. Args are taken by value because Run needs a mutable vector.
TScriptValue TScriptProc::operator()(std::vector<TScriptValue> args) const {
    if (!FRoutine || !FEngine)
        throw EScriptError(QStringLiteral("Script procedure is not assigned"));
    return FEngine->Run(FProgram, FRoutine, args);
}

TScriptEngine::TScriptEngine() {
    FContext.Engine = this;
    // Registering the library here means its functions, types and classes exist before any
    // Compile.
    ScriptLibrary::Register(*this);
}

TScriptEngine::~TScriptEngine() {
    // exception objects raised out of the script have no other owner
    for (auto& [object, box] : FOwnedBoxes)
        if (box->Alive && dynamic_cast<TScriptExceptionObject*>(object)) {
            // Alive is cleared before the delete, so any box still held elsewhere shows the object
            // as gone.
            box->Alive = false;
            delete object;
        }
}

void TScriptEngine::RegisterFunction(const QString& header, TScriptNative fn) {
    FFunctions.push_back({header, std::move(fn)});
}

void TScriptEngine::RegisterType(const QString& name, const QString& text) {
    FTypes.push_back({name, text});
}

void TScriptEngine::RegisterConstant(const QString& name, const TScriptValue& value,
                                     const QString& typeText) {
    FConstants.push_back({name, value, typeText});
}

// A repeated name returns the class already registered, and the new parent is ignored. An empty
// parent, a parent equal to the name in any case, or an unknown parent all give a class with no
// parent.
TScriptClass& TScriptEngine::RegisterClass(const QString& name, const QString& parent) {
    if (TScriptClass* existing = FindClass(name))
        return *existing;
    TScriptClass* p =
        parent.isEmpty() || parent.compare(name, Qt::CaseInsensitive) == 0 ? nullptr : FindClass(parent);
    FClasses.push_back(std::make_unique<TScriptClass>(name, p));
    return *FClasses.back();
}

// The cache is keyed by the exact spelling asked for. Another spelling goes through the
// case-insensitive scan once and is then cached as well. Misses are not cached, so a class
// registered later is still found.
TScriptClass* TScriptEngine::FindClass(const QString& name) const {
    // classes are never removed: a name once found stays found (exceptions look theirs up each time)
    if (const auto it = FClassNames.find(name); it != FClassNames.end())
        return it->second;
    for (const auto& c : FClasses)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0) {
            FClassNames.emplace(name, c.get());
            return c.get();
        }
    return nullptr;
}

// The previous messages, declarations and program are cleared first. A failed compile therefore
// leaves no program, and Execute reports the script as not compiled.
bool TScriptEngine::Compile(bool debugMode) {
    FMessages.clear();
    FDeclarations.clear();
    FUsedClasses.clear();
    FProgram.reset();
    auto program = std::make_shared<TScriptProgram>();
    TScriptCompiler compiler(*this, *program, debugMode);
    auto addError = [this](const TScriptCompileError& e) {
        TScriptMessage m;
        m.Kind = TScriptMessageKind::Error;
        m.Module = e.Where.Module;
        m.Row = e.Where.Row;
        m.Col = e.Where.Col;
        m.Pos = e.Where.Pos;
        m.Text = e.Text;
        FMessages.push_back(m);
    };
    // Prepared before compiling, so the handler for a failed allocation only copies it.
    const TScriptCompileError outOfMemory{QStringLiteral("Out of memory"), {}};
    try {
        compiler.Compile(FScript, FMainModule, FResolver, FDefines);
    } catch (const TScriptCompileError& e) {
        addError(e);
    } catch (const std::bad_alloc&) {
        addError(outOfMemory);
    }
    // Errors the compiler collected without throwing are added after any thrown one.
    for (const auto& e : compiler.Errors)
        addError(e);
    // Any error, thrown or collected, stops the compile before code is generated, and hints are
    // then not reported.
    if (!FMessages.empty())
        return false;
    FMessages.insert(FMessages.end(), compiler.Hints.begin(), compiler.Hints.end());
    if (debugMode) {
        // Declarations and used classes are kept only in debug mode.
        FDeclarations = compiler.Declarations;
        FUsedClasses = compiler.UsedClasses;
    }
    try {
        program->Generate();
    } catch (const TScriptCompileError& e) {
        addError(e);
        return false;
    } catch (const std::bad_alloc&) {
        addError(outOfMemory);
        return false;
    }
    // Only a fully generated program becomes the engine's program.
    FProgram = program;
    // Values remembered by SetVariable are converted into the new program's slot types. Names the
    // script does not declare give slot -1 and are skipped, but they stay remembered for a later
    // compile.
    for (auto it = FVariableValues.constBegin(); it != FVariableValues.constEnd(); ++it) {
        const int slot = GlobalSlot(it.key());
        if (slot >= 0)
            FProgram->Globals[static_cast<size_t>(slot)] =
                ScriptConv::ConvertTo(it.value().first, FProgram->GlobalTypes[static_cast<size_t>(slot)]);
    }
    return true;
}

// Hints and warnings are left out, and lines are joined with CRLF. The result is an empty string
// when there are no errors.
QString TScriptEngine::ErrorText() const {
    QStringList lines;
    for (const auto& m : FMessages)
        if (m.Kind == TScriptMessageKind::Error)
            lines << m.ToString();
    return lines.join("\r\n");
}

// Redeclaring a name in any letter case replaces its type text but keeps its position and original
// spelling.
void TScriptEngine::DeclareVariable(const QString& name, const QString& typeText) {
    for (auto& v : FVariables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
            v.TypeText = typeText;
            return;
        }
    FVariables.push_back({name, typeText});
}

void TScriptEngine::ClearVariables() {
    FVariables.clear();
    FVariableValues.clear();
    FBindings.clear();
}

// Linear case-insensitive search. It returns -1 when nothing is compiled or the script has no such
// global.
int TScriptEngine::GlobalSlot(const QString& name) const {
    if (!FProgram)
        return -1;
    for (size_t i = 0; i < FProgram->GlobalNames.size(); ++i)
        if (FProgram->GlobalNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TScriptEngine::SetVariable(const QString& name, const TScriptValue& value) {
    // The value is remembered even without a matching slot, so the next Compile applies it. The
    // upper-cased key makes a later set in a different case replace it.
    FVariableValues.insert(name.toUpper(), {value, QString()});
    const int slot = GlobalSlot(name);
    if (slot >= 0)
        FProgram->Globals[static_cast<size_t>(slot)] =
            ScriptConv::ConvertTo(value, FProgram->GlobalTypes[static_cast<size_t>(slot)]);
}

void TScriptEngine::SetVariableObject(const QString& name, TObject* object, const QString& className) {
    // An empty class name lets Wrap choose the class from the object's type. The object is not
    // owned, so freeing it from the script leaves it alive.
    SetVariable(name, Wrap(object, false, className.isEmpty() ? nullptr : FindClass(className)));
}

// Stores a pointer to host storage. SyncIn reads it before an outer run of the compiled program
// and SyncOut writes it back afterwards; binding the same name in any case replaces the earlier
// binding.
void TScriptEngine::BindVariable(const QString& name, TScriptHostSlot slot) {
    FBindings.insert(name.toUpper(), slot);
}

// Reads the compiled global only, not the remembered value. It returns an empty value when nothing
// is compiled or the name is undeclared.
TScriptValue TScriptEngine::GetVariable(const QString& name) const {
    const int slot = GlobalSlot(name);
    if (slot < 0)
        return {};
    return FProgram->Globals[static_cast<size_t>(slot)];
}

// Bindings to names the current program does not declare are skipped.
void TScriptEngine::SyncIn() {
    for (auto it = FBindings.constBegin(); it != FBindings.constEnd(); ++it) {
        const int slot = GlobalSlot(it.key());
        if (slot < 0)
            continue;
        TScriptValue v = std::visit(
            [](auto* p) -> TScriptValue {
                using P = std::remove_pointer_t<decltype(p)>;
                // String, bool, the floating types and TScriptValue are handled explicitly. Any
                // other pointee goes through Int before being converted to the global's declared
                // type.
                if constexpr (std::is_same_v<P, QString>)
                    return TScriptValue::Str(*p);
                else if constexpr (std::is_same_v<P, bool>)
                    return TScriptValue::Bool(*p);
                else if constexpr (std::is_same_v<P, double> || std::is_same_v<P, long double> ||
                                   std::is_same_v<P, float>)
                    return TScriptValue::Float(*p);
                else if constexpr (std::is_same_v<P, TScriptValue>)
                    return *p;
                else
                    return TScriptValue::Int(*p);
            },
            it.value());
        FProgram->Globals[static_cast<size_t>(slot)] =
            ScriptConv::ConvertTo(v, FProgram->GlobalTypes[static_cast<size_t>(slot)]);
    }
}

// Writes each bound global back through its host pointer, converting to the pointee's type.
void TScriptEngine::SyncOut() {
    for (auto it = FBindings.constBegin(); it != FBindings.constEnd(); ++it) {
        const int slot = GlobalSlot(it.key());
        if (slot < 0)
            continue;
        const TScriptValue& v = FProgram->Globals[static_cast<size_t>(slot)];
        // A failed conversion skips only that binding, and the remaining bindings are still
        // written.
        try {
            std::visit(
                [&v](auto* p) {
                    using P = std::remove_pointer_t<decltype(p)>;
                    if constexpr (std::is_same_v<P, QString>)
                        *p = v.ToStr();
                    else if constexpr (std::is_same_v<P, bool>)
                        *p = v.ToBool();
                    else if constexpr (std::is_same_v<P, double> || std::is_same_v<P, long double> ||
                                       std::is_same_v<P, float>)
                        *p = static_cast<P>(v.ToFloat());
                    else if constexpr (std::is_same_v<P, TScriptValue>)
                        *p = v;
                    else
                        *p = static_cast<P>(v.ToInt());
                },
                it.value());
        } catch (const EScriptError&) {
            // a value the host slot cannot hold leaves the slot as it was
        }
    }
}

// Nested calls, such as a script calling back into the host which calls a proc, reuse the same
// context. RunScope restores the caller's state on every exit.
TScriptValue TScriptEngine::Run(const std::shared_ptr<TScriptProgram>& program, const TScriptRoutine* routine,
                                std::vector<TScriptValue>& args) {
    RunScope scope(FContext);
    FContext.Program = program.get();
    // Assigning the shared pointer to the weak hold lets the context reach the program without
    // keeping it alive.
    FContext.ProgramHold = program;
    FContext.Globals = program->Globals.data();
    const bool outer = FRunDepth == 0;
    // Captured before the outer run installs the engine's memory guard, so the destructor can put
    // the host's guard back.
    ScriptMemory::TGuard* const hostGuard = ScriptMemory::Current();
    if (outer) {
        FRunObjects.Clear();
        StartBudget();
        ScriptMemory::Current() = &FMemory;
        FContext.StackLimit = ScriptStack::Limit();
        FContext.ErrorWhereSet = false;
        FContext.NextDepthCheck = TScriptContext::kDepthStep;
        // Only a run of the engine's current program exchanges bound variables. A proc from an
        // older program leaves the bindings untouched.
        if (program == FProgram)
            SyncIn();
    }
    // Depth is declared after scope, so it is destroyed first, and its cleanup runs on return or
    // exception before the context is restored.
    struct Depth {
        TScriptEngine* E;
        bool Outer;
        bool Sync;
        ScriptMemory::TGuard* HostGuard;
        ~Depth() {
            --E->FRunDepth;
            if (!Outer)
                return;
            // Unlimited fuel outside a run means host-side code never triggers a poll.
            E->FContext.Fuel = INT64_MAX;
            ScriptMemory::Current() = HostGuard;
            // The run list is only unlinked here. Objects the script still owns stay owned.
            E->FRunObjects.Clear();
            if (Sync)
                E->SyncOut();
        }
    } depth{this, outer, program == FProgram, hostGuard};
    ++FRunDepth;
    try {
        // A null routine runs the main code with the globals as its frame, and the result is
        // empty.
        if (!routine) {
            FContext.Current = nullptr;
            FContext.Frame = FContext.Globals;
            ScriptVm::Run(FContext, *program->MainCode, FContext.Globals);
            return {};
        }
        return ScriptInvoke(FContext, routine, args);
    } catch (const std::exception&) {
        // keep where it failed before the caller's statement is restored
        if (!FContext.ErrorWhereSet && FContext.Current) {
            FContext.ErrorWhere = FContext.Current->Where;
            FContext.ErrorWhereSet = true;
        }
        // Only the outermost run converts the exception. Nested runs rethrow it unchanged, so
        // handlers in an enclosing script still see its original type.
        if (outer)
            RethrowRunError(std::current_exception());
        throw;
    }
}

namespace {

// Polls come about this often whatever a step costs: rarer ones let the GUI and budgets wait,
// more frequent ones cost time.
constexpr auto kPollMin = std::chrono::microseconds(200);
constexpr auto kPollMax = std::chrono::milliseconds(2);
// The fuel of the first slice. Each later grant doubles when polls come faster than kPollMin and
// halves when they come slower than kPollMax, for example 1024, 2048, 4096 steps.
constexpr int64_t kFirstGrant = 1024;
// Caps a single grant at 1,048,576 steps.
constexpr int64_t kMaxGrant = int64_t(1) << 20;
// Steps the finally blocks of a stopped run get before the stop hits them too.
constexpr int64_t kCleanupSteps = 10000;

} // namespace

void TScriptEngine::SetIdleHandler(std::function<void()> handler, int intervalMs) {
    FIdle = std::move(handler);
    // An interval of zero or below becomes 1 ms.
    FIdleInterval = std::chrono::milliseconds(std::max(intervalMs, 1));
}

// Called only for outer runs. It clears any pending stop and sets the first fuel grant the VM
// spends before PollRun is called.
void TScriptEngine::StartBudget() {
    FStopRequested.store(false, std::memory_order_relaxed);
    FStopped = false;
    FStopping.reset();
    FStepsUsed = 0;
    FLastPoll = FLastIdle = TClock::now();
    // A time budget of 0 means no deadline.
    FDeadline = FBudget.TimeMs > 0 ? FLastPoll + std::chrono::milliseconds(FBudget.TimeMs)
                                   : TClock::time_point::max();
    // A step budget smaller than the first grant shortens it. With a budget of 500 steps, the
    // first grant is 500, so the VM polls before it can overrun.
    FGrant = FBudget.Steps > 0 ? std::min(kFirstGrant, FBudget.Steps) : kFirstGrant;
    FContext.Fuel = FGrant;
    FMemory.Start(FBudget.Memory);
}

// Does nothing outside a run.
void TScriptEngine::PollRun() {
    if (FRunDepth == 0)
        return;
    // Steps spent equal the grant minus the fuel left. With a grant of 1024 and 24 fuel left, 1000
    // steps are added.
    FStepsUsed += FGrant - FContext.Fuel;
    FContext.Fuel = 0;
    // Once a stop is pending, every poll rethrows it, which happens only after its cleanup
    // allowance has been spent.
    if (FStopping)
        StopRun(FStopping->Reason, false);
    // The checks run in this order, and the first that fires throws. A request therefore wins over
    // an exceeded step, time or memory limit.
    if (FStopRequested.load(std::memory_order_relaxed))
        StopRun(TScriptStopReason::Request);
    if (FBudget.Steps > 0 && FStepsUsed > FBudget.Steps)
        StopRun(TScriptStopReason::Steps);
    const TClock::time_point now = TClock::now();
    if (now >= FDeadline)
        StopRun(TScriptStopReason::Time);
    if (FMemory.Exceeded(now))
        StopRun(TScriptStopReason::Memory);
    // The idle handler runs at most once per interval and never re-enters itself. Done clears the
    // flag even when the handler throws.
    if (FIdle && !FInIdle && now - FLastIdle >= FIdleInterval) {
        FInIdle = true;
        struct Done {
            bool& Flag;
            ~Done() { Flag = false; }
        } done{FInIdle};
        FIdle();
        FLastIdle = TClock::now();
        // A stop requested from inside the idle handler takes effect right away.
        if (FStopRequested.load(std::memory_order_relaxed))
            StopRun(TScriptStopReason::Request);
    }
    const auto since = now - FLastPoll;
    FLastPoll = now;
    if (since < kPollMin)
        FGrant = std::min(FGrant * 2, kMaxGrant);
    else if (since > kPollMax)
        FGrant = std::max<int64_t>(FGrant / 2, 1);
    // The grant never passes the steps left. With a budget of 5000 and 4800 used, the grant is
    // 200.
    if (FBudget.Steps > 0)
        FGrant = std::min(FGrant, FBudget.Steps - FStepsUsed);
    FContext.Fuel = FGrant;
}

// The first stop marks the run stopped, records where it happened, and stores the exception for
// later polls.
void TScriptEngine::StopRun(TScriptStopReason reason, bool first) {
    if (!first) {
        // the cleanup allowance is used up: the same stop again, from where it first happened
        FContext.Fuel = 0;
        throw *FStopping;
    }
    FStopped = true;
    const TScriptPos where = FContext.Current ? FContext.Current->Where : TScriptPos{};
    FContext.ErrorWhere = where;
    FContext.ErrorWhereSet = true;
    FStopping.emplace(StopText(reason, FBudget), reason, where);
    // finally blocks still run, within an allowance of steps
    FGrant = FContext.Fuel = kCleanupSteps;
    throw *FStopping;
}

// Memory and any value the switch does not name give "Out of memory". A time stop with TimeMs 250
// reads "Script time limit of 250 ms exceeded".
QString TScriptEngine::StopText(TScriptStopReason reason, const TScriptBudget& budget) {
    switch (reason) {
    case TScriptStopReason::Request:
        return QStringLiteral("Script stopped");
    case TScriptStopReason::Time:
        return QStringLiteral("Script time limit of %1 ms exceeded").arg(budget.TimeMs);
    case TScriptStopReason::Steps:
        return QStringLiteral("Script step limit of %1 steps exceeded").arg(budget.Steps);
    case TScriptStopReason::Memory:
        break;
    }
    return QStringLiteral("Out of memory");
}

// Returns the exception instead of throwing it. If a stop is already pending, that stop is
// returned, so the first reason is kept.
std::exception_ptr TScriptEngine::OutOfMemory() {
    if (!FStopping) {
        FStopped = true;
        FContext.ErrorWhere = FContext.Current ? FContext.Current->Where : TScriptPos{};
        FContext.ErrorWhereSet = true;
        // copies of the texts made beforehand share them: nothing new to allocate
        FStopping.emplace(FOutOfMemory.Message(), TScriptStopReason::Memory, FContext.ErrorWhere);
        FGrant = FContext.Fuel = kCleanupSteps;
    }
    // The pending stop is copied into the exception pointer, and the stored one stays for later
    // polls.
    return std::make_exception_ptr(*FStopping);
}

// Top-level entry point for running the main code. It clears the last error state first.
bool TScriptEngine::Execute() {
    FLastError.clear();
    FLastErrorPos = {};
    FAborted = false;
    if (!FProgram) {
        FLastError = QStringLiteral("Script is not compiled");
        return false;
    }
    try {
        std::vector<TScriptValue> none;
        Run(FProgram, nullptr, none);
        return true;
    } catch (const EAbort&) {
        // An abort sets FAborted and leaves no error text.
        FAborted = true;
    } catch (const EScriptRuntimeError& e) {
        FLastError = e.Message();
        FLastErrorPos = e.Where;
    } catch (const std::bad_alloc&) {
        // not even the error could be made
        FLastError = FOutOfMemory.Message();
        // A failed allocation is also reported as a stopped run.
        FStopped = true;
    }
    return false;
}

// The position taken is the recorded error position, then the current statement's, then an empty
// one. The flag is cleared for the next run.
void TScriptEngine::RethrowRunError(const std::exception_ptr& ep) {
    TScriptPos where = FContext.ErrorWhereSet ? FContext.ErrorWhere
                       : FContext.Current     ? FContext.Current->Where
                                              : TScriptPos{};
    FContext.ErrorWhereSet = false;
    // Catch clauses are tried in order, so a type matching several is handled by the earliest one.
    try {
        std::rethrow_exception(ep);
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptStopped& e) {
        // A memory stop frees everything the script created during the run, latest first.
        if (e.Reason == TScriptStopReason::Memory)
            ReleaseRunObjects();
        throw;
    } catch (const EScriptRuntimeError&) {
        throw;
    } catch (const EScriptRaise& e) {
        // nothing handled it: its object goes with the run, as a handler's would
        if (e.Box && e.Box->Alive && e.Box->Owned)
            FreeObject(TScriptValue::Object(e.Box));
        throw EScriptRuntimeError(e.Message(), e.ClassName(), where);
    } catch (const EScriptError& e) {
        // a block refused for the budget that ends the run leaves the memory to the host again
        if (e.ClassName() == QLatin1String("EOutOfMemory"))
            ReleaseRunObjects();
        // Raised script exceptions and engine errors both become runtime errors that keep their
        // class name.
        throw EScriptRuntimeError(e.Message(), e.ClassName(), where);
    } catch (const Exception& e) {
        throw EScriptRuntimeError(e.Message(), QStringLiteral("Exception"), where);
    } catch (const std::bad_alloc&) {
        // Runs out of memory entirely: objects are released before the stop is built, so the stop
        // can be created.
        ReleaseRunObjects();
        FStopped = true;
        throw EScriptStopped(FOutOfMemory.Message(), TScriptStopReason::Memory, where);
    } catch (const std::exception& e) {
        // Any other standard exception keeps its what() text under the class name Exception.
        throw EScriptRuntimeError(QString::fromUtf8(e.what()), QStringLiteral("Exception"), where);
    }
}

// Only non-native, top-level routines with a body that belong to no class are found, and the first
// case-insensitive match is taken. An empty proc means nothing is compiled or no match exists.
TScriptProc TScriptEngine::FindProc(const QString& name) {
    TScriptProc p;
    if (!FProgram)
        return p;
    for (const auto& r : FProgram->Routines)
        if (!r->Native && !r->OwnerClass && r->Body && r->Level == 1 &&
            r->Name.compare(name, Qt::CaseInsensitive) == 0) {
            p.FEngine = this;
            p.FProgram = FProgram;
            p.FRoutine = r.get();
            break;
        }
    return p;
}

// The proc value holds its program weakly. Once the program is gone, the result is an empty proc.
TScriptProc TScriptEngine::ProcOf(const TScriptValue& value) {
    TScriptProc p;
    const TScriptValue v = value.Deref();
    if (!v.ProcData() || !v.ProcData()->Routine)
        return p;
    auto program = std::static_pointer_cast<TScriptProgram>(v.ProcData()->Program.lock());
    if (!program)
        return p;
    p.FEngine = this;
    p.FProgram = std::move(program);
    p.FRoutine = v.ProcData()->Routine;
    return p;
}

// An empty proc becomes a Proc value with null data. Otherwise the value refers to the proc's
// program without keeping it alive.
TScriptValue TScriptEngine::ProcValue(const TScriptProc& proc) {
    if (!proc)
        return TScriptValue::Heap(VK::Proc, nullptr);
    auto* pd = new TScriptProcData;
    pd->Program = proc.FProgram;
    pd->Routine = proc.FRoutine;
    return TScriptValue::Heap(VK::Proc, pd);
}

// A host-backed Proc value carries neither program nor routine, only the host function.
TScriptValue TScriptEngine::HostProc(std::function<TScriptValue(std::vector<TScriptValue>& args)> fn) {
    auto* pd = new TScriptProcData;
    pd->Host = std::move(fn);
    return TScriptValue::Heap(VK::Proc, pd);
}

// Throws for an unknown name. A Variant result kind returns the value unconverted; any other kind
// converts it through a temporary type.
TScriptValue TScriptEngine::CallProc(const QString& name, std::vector<TScriptValue> args,
                                     TScriptTypeKind resultKind) {
    const TScriptProc p = FindProc(name);
    if (!p)
        throw EScriptError(QStringLiteral("Unknown procedure '%1'").arg(name));
    const TScriptValue r = Run(FProgram, p.FRoutine, args);
    if (resultKind == TScriptTypeKind::Variant)
        return r;
    TScriptType t;
    t.Kind = resultKind;
    return ScriptConv::ConvertTo(r, &t);
}

// Matches the object's exact dynamic type only. A subclass that was not registered gives nullptr.
TScriptClass* TScriptEngine::ClassOf(TObject* object) const {
    if (!object)
        return nullptr;
    const auto it = FClassByType.find(std::type_index(typeid(*object)));
    return it == FClassByType.end() ? nullptr : it->second;
}

// Reusing the live box for the same address keeps object identity across wraps.
TScriptValue TScriptEngine::Wrap(TObject* object, bool owned, TScriptClass* cls) {
    if (!object)
        return TScriptValue::NilObject();
    const auto known = FBoxes.find(object);
    if (auto box = known == FBoxes.end() ? nullptr : known->second.lock(); box && box->Alive) {
        // A request to own upgrades an unowned box, but an owned box is never downgraded.
        if (owned && !box->Owned) {
            Adopt(box);
            box->Owned = true;
        }
        return TScriptValue::Object(box);
    }
    // a number a slot kept comes back as the number cast to an object
    if (int32_t n = 0; TScriptNumberObject::NumberOf(object, n))
        return ObjectOfHandle(n);
    return WrapNew(object, owned, cls);
}

// Creates a new box for an object that has no live box.
TScriptValue TScriptEngine::WrapNew(TObject* object, bool owned, TScriptClass* cls) {
    std::shared_ptr<TScriptObjectBox> box;
    try {
        box = std::make_shared<TScriptObjectBox>();
        box->Instance = object;
        box->Class = ClassOf(object);
        // The class registered for the object's type is used unless there is none or cls descends
        // from it. With the type registered as TA, a cls TB inheriting TA gives TB, and an
        // unrelated cls gives TA. With no registered type, cls is used, or TObject when cls is
        // null.
        if (!box->Class || (cls && cls->InheritsFrom(box->Class)))
            box->Class = cls ? cls : FindClass(QStringLiteral("TObject"));
        box->Owned = owned;
        FBoxes[object] = box;
        if (owned)
            Adopt(box);
    } catch (const std::bad_alloc&) {
        // an object the script was to own, which memory ran out to register, is not kept
        FBoxes.erase(object);
        Disown(object);
        if (owned) {
            if (box)
                box->Alive = false;
            delete object;
        }
        throw;
    }
    // The hook runs only after the box is fully registered.
    if (OnObjectWrapped)
        OnObjectWrapped(object);
    return TScriptValue::Object(box);
}

// Non-objects give 0. A nil object gives back the handle kept in Aux, so a handle passed through
// ObjectOfHandle round-trips.
int32_t TScriptEngine::HandleOf(const TScriptValue& object) {
    const TScriptValue v = object.Deref();
    if (v.Kind != VK::Obj)
        return 0;
    if (!v.O)
        return v.Aux;
    TScriptObjectBox* box = v.Box();
    // A box gets its handle once, on first request, and keeps it. Handles step by 16 and are not
    // reused.
    if (box->Handle == 0) {
        // aligned like the addresses the scripts were written against
        FHandles[FNextHandle] = v.O;
        box->Handle = FNextHandle;
        FNextHandle += 16;
    }
    return box->Handle;
}

// A dead or unknown handle gives a nil object carrying the handle in Aux, which HandleOf returns
// unchanged.
TScriptValue TScriptEngine::ObjectOfHandle(int64_t handle) {
    const auto it = FHandles.find(static_cast<int32_t>(handle));
    if (const auto box = it == FHandles.end() ? nullptr : it->second.lock(); box && box->Alive)
        return TScriptValue::Object(box);
    TScriptValue v = TScriptValue::NilObject();
    v.Aux = static_cast<int32_t>(handle);
    return v;
}

// For objects the host destroys itself. The box is marked dead, so a later FreeObject on it throws
// EInvalidPointer, and its handle, mapping and ownership are dropped without deleting the object.
void TScriptEngine::ForgetObject(TObject* object) {
    if (const auto it = FBoxes.find(object); it != FBoxes.end())
        if (auto box = it->second.lock()) {
            box->Alive = false;
            if (box->Handle != 0)
                FHandles.erase(box->Handle);
        }
    FBoxes.erase(object);
    Disown(object);
}

// A nil reference does nothing, a dead box throws, an unowned object is left to the host, and an
// owned one is released.
void TScriptEngine::FreeObject(const TScriptValue& ref) {
    const TScriptValue v = ref.Deref();
    TScriptObjectBox* box = v.Box();
    if (!box)
        return;
    if (!box->Alive)
        throw EScriptError(QStringLiteral("Invalid pointer operation"), QStringLiteral("EInvalidPointer"));
    if (!box->Owned)
        return; // the host keeps its own objects
    Release(v.O);
}

// The box is taken by value, so it stays alive while Disown erases the map entry that
// ReleaseRunObjects passed in.
void TScriptEngine::Release(std::shared_ptr<TScriptObjectBox> box) {
    TObject* object = box->Instance;
    box->Alive = false;
    if (box->Handle != 0)
        FHandles.erase(box->Handle);
    FBoxes.erase(object);
    Disown(object);
    // A hook returning true takes over the deletion.
    if (OnObjectFreeing && OnObjectFreeing(object))
        return;
    delete object;
}

// One owned box is kept per address. Boxes adopted during a run join the run list, so a memory
// stop can release them.
void TScriptEngine::Adopt(const std::shared_ptr<TScriptObjectBox>& box) {
    std::shared_ptr<TScriptObjectBox>& held = FOwnedBoxes[box->Instance];
    if (held != box) {
        // a box left behind by an object the host deleted unannounced at the same address
        if (held)
            FRunObjects.Remove(held.get());
        held = box;
    }
    if (FRunDepth > 0)
        FRunObjects.Add(box.get());
}

// Removes the object's owned box from the run list and the ownership map. An object that is not
// owned is ignored.
void TScriptEngine::Disown(TObject* object) {
    const auto it = FOwnedBoxes.find(object);
    if (it == FOwnedBoxes.end())
        return;
    FRunObjects.Remove(it->second.get());
    FOwnedBoxes.erase(it);
}

// Each pass either drops the last entry from the list or releases it, and Release removes it
// through Disown, so the loop ends.
void TScriptEngine::ReleaseRunObjects() {
    // the latest first, as a script frees what it built
    while (TScriptObjectBox* last = FRunObjects.Last()) {
        const auto it = FOwnedBoxes.find(last->Instance);
        if (it == FOwnedBoxes.end() || it->second.get() != last) {
            FRunObjects.Remove(last); // not the script's any more
            continue;
        }
        Release(it->second);
    }
}

// An intrusive doubly linked list threaded through the boxes' RunPrev and RunNext. Add appends at
// the end, and a box already held is ignored.
void TScriptEngine::TRunObjects::Add(TScriptObjectBox* box) {
    if (Holds(box))
        return;
    box->RunPrev = FLast;
    box->RunNext = nullptr;
    (FLast ? FLast->RunNext : FFirst) = box;
    FLast = box;
}

// Unlinks the box and updates the first and last pointers when it was at either end.
void TScriptEngine::TRunObjects::Remove(TScriptObjectBox* box) {
    if (!Holds(box))
        return;
    (box->RunPrev ? box->RunPrev->RunNext : FFirst) = box->RunNext;
    (box->RunNext ? box->RunNext->RunPrev : FLast) = box->RunPrev;
    box->RunPrev = box->RunNext = nullptr;
}

// Unlinks every box without releasing or deleting any of them.
void TScriptEngine::TRunObjects::Clear() {
    for (TScriptObjectBox* box = FFirst; box;) {
        TScriptObjectBox* next = box->RunNext;
        box->RunPrev = box->RunNext = nullptr;
        box = next;
    }
    FFirst = FLast = nullptr;
}

// An unknown class name falls back to Exception. If that class is also missing, the given name is
// kept and WrapNew picks the class from the object's type. The object is owned by the script.
std::shared_ptr<TScriptObjectBox> TScriptEngine::ExceptionObject(const QString& className,
                                                                 const QString& message) {
    TScriptClass* cls = FindClass(className);
    if (!cls)
        cls = FindClass(QStringLiteral("Exception"));
    auto* obj = new TScriptExceptionObject(cls ? cls->Name() : className, message);
    return WrapNew(obj, true, cls).O;
}

// A stack of exceptions being handled, each paired with its script object.
void TScriptEngine::PushException(std::exception_ptr ep, std::shared_ptr<TScriptObjectBox> box) {
    FExceptions.emplace_back(std::move(ep), std::move(box));
}

// Does nothing when no exception is being handled.
void TScriptEngine::PopException(bool freeObject) {
    if (FExceptions.empty())
        return;
    // the handled exception's object goes with it, unless it is raised on
    auto box = FExceptions.back().second;
    FExceptions.pop_back();
    if (freeObject && box && box->Alive && box->Owned) {
        TScriptValue v = TScriptValue::Object(box);
        FreeObject(v);
    }
}

// Null when no exception is being handled.
std::exception_ptr TScriptEngine::CurrentException() const {
    return FExceptions.empty() ? nullptr : FExceptions.back().first;
}

// Null when no exception is being handled.
std::shared_ptr<TScriptObjectBox> TScriptEngine::CurrentExceptionBox() const {
    return FExceptions.empty() ? nullptr : FExceptions.back().second;
}

// Searches registered types only, ignoring case. Classes are not included.
bool TScriptEngine::HasType(const QString& name) const {
    for (const TypeDef& t : FTypes)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
