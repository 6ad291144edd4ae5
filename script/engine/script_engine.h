#pragma once

#include "script/engine/script_case.h"
#include "script/engine/script_class.h"
#include "script/engine/script_memory.h"
#include "script/engine/script_nodes.h"
#include "script/engine/script_scanner.h"
#include "script/engine/script_value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

enum class TScriptMessageKind : uint8_t { Error, Warning, Hint };

// A compiler message; ToString gives "[Error] Module(row:col): text".
struct TScriptMessage {
    TScriptMessageKind Kind = TScriptMessageKind::Error;
    QString Module;
    int Row = 0;
    int Col = 0;
    int Pos = 0;
    QString Text;
    QString KindName() const;
    QString ToString() const;
};

enum class TScriptDeclKind : uint8_t { Procedure, Function, Const, Var, Type };

// One entry of the debug-mode declaration list.
struct TScriptDeclaration {
    TScriptDeclKind Kind = TScriptDeclKind::Procedure;
    QString Name;
    QString TypeName; // result, constant, variable type
    QString Params;   // "A: Integer; B: string"
};

// Host memory a script variable refers to.
using TScriptHostSlot =
    std::variant<int32_t*, int64_t*, double*, long double*, QString*, bool*, TScriptValue*, int16_t*, float*>;

class TScriptEngine;

// A run-time error of a script called by the host: message and where it happened.
class EScriptRuntimeError : public EScriptError {
public:
    EScriptRuntimeError(const QString& message, const QString& className, TScriptPos where)
        : EScriptError(message, className), Where(std::move(where)) {}
    TScriptPos Where;
};

// Why a run was ended from outside the script: the host asked, or a budget ran out (memory ran out
// anywhere, also where the system had none left).
enum class TScriptStopReason : uint8_t { Request, Time, Steps, Memory };

// A run that the host stopped or whose budget ran out. Scripts cannot catch it; their finally
// blocks still run (a loop in one stops again at once).
class EScriptStopped : public EScriptRuntimeError {
public:
    EScriptStopped(const QString& message, TScriptStopReason reason, TScriptPos where)
        : EScriptRuntimeError(message, QStringLiteral("EScriptStopped"), std::move(where)), Reason(reason) {}
    TScriptStopReason Reason;
};

// Limits of one run that the host starts (Execute, CallProc, a TScriptProc call); 0: none. Steps
// are loop iterations, jumps back and routine calls. Memory: the bytes the run may take (see
// ScriptMemory); 0 for the default share, so that every run is bounded.
struct TScriptBudget {
    int64_t TimeMs = 0;
    int64_t Steps = 0;
    int64_t Memory = 0;
};

// A script procedure bound to one compilation; copies compare equal when they name the same
// procedure of the same compilation, so a host can tell its handlers apart.
class TScriptProc {
public:
    TScriptProc() = default;
    explicit operator bool() const { return FRoutine != nullptr; }
    const QString& Name() const;
    QString ParamText() const;
    TScriptValue operator()(std::vector<TScriptValue> args = {}) const;
    bool operator==(const TScriptProc& other) const {
        return FRoutine == other.FRoutine && FProgram == other.FProgram;
    }
    const void* Identity() const { return FRoutine; }
    // The routine behind it: its parameters' types, for a host that fills them in place.
    const TScriptRoutine* Routine() const { return FRoutine; }

private:
    friend class TScriptEngine;
    TScriptEngine* FEngine = nullptr;
    std::shared_ptr<TScriptProgram> FProgram;
    const TScriptRoutine* FRoutine = nullptr;
};

// The script engine: registrations, compilation and execution of one script.
class TScriptEngine {
public:
    struct FunctionDef {
        QString Header;
        TScriptNative Fn;
    };
    struct TypeDef {
        QString Name;
        QString Text;
    };
    struct ConstDef {
        QString Name;
        TScriptValue Value;
        QString TypeText;
    };
    struct VariableDef {
        QString Name;
        QString TypeText;
    };

    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // ---- registration (before Compile) ----
    // A function by its Pascal header, e.g. "function Max(const A, B: Extended): Extended;".
    void RegisterFunction(const QString& header, TScriptNative fn);
    // A type by name and declaration text, e.g. ("TColor", "(clRed, clBlue)").
    void RegisterType(const QString& name, const QString& text);
    void RegisterConstant(const QString& name, const TScriptValue& value, const QString& typeText = {});
    TScriptClass& RegisterClass(const QString& name, const QString& parent = QStringLiteral("TObject"));
    // Also maps the C++ type so that objects of it come back to scripts with this class.
    template <typename T>
    TScriptClass& RegisterClassOf(const QString& name, const QString& parent = QStringLiteral("TObject")) {
        TScriptClass& c = RegisterClass(name, parent);
        FClassByType[std::type_index(typeid(T))] = &c;
        return c;
    }
    TScriptClass* FindClass(const QString& name) const;

    // ---- the script ----
    void SetScript(const QString& text) { FScript = text; }
    const QString& Script() const { return FScript; }
    void SetMainModule(const QString& name) { FMainModule = name; }
    void SetIncludeResolver(TScriptIncludeResolver resolver) { FResolver = std::move(resolver); }
    void SetDefines(const QStringList& defines) { FDefines = defines; }

    bool Compile(bool debugMode = false);
    bool Compiled() const { return FProgram != nullptr; }
    const std::vector<TScriptMessage>& Messages() const { return FMessages; }
    // Every error message as text, one per line (CR LF).
    QString ErrorText() const;
    const std::vector<TScriptDeclaration>& Declarations() const { return FDeclarations; }
    // Debug mode: names of the classes the script refers to, each once.
    const QStringList& UsedClasses() const { return FUsedClasses; }

    // ---- host variables ----
    void DeclareVariable(const QString& name, const QString& typeText);
    void ClearVariables();
    void SetVariable(const QString& name, const TScriptValue& value);
    void SetVariableObject(const QString& name, TObject* object, const QString& className = {});
    void BindVariable(const QString& name, TScriptHostSlot slot);
    TScriptValue GetVariable(const QString& name) const;

    // ---- running ----
    // Runs the main block; false on a run-time error (LastError) or an abort (Aborted).
    bool Execute();
    const QString& LastError() const { return FLastError; }
    const TScriptPos& LastErrorPos() const { return FLastErrorPos; }
    bool Aborted() const { return FAborted; }
    TScriptProc FindProc(const QString& name);
    // Procedure values as scripts hold them (e.g. a handler a script stored in an event property):
    // the script procedure behind a value (empty for nil, host handlers and discarded programs), a
    // value for a script procedure, and a value that calls a host handler.
    TScriptProc ProcOf(const TScriptValue& value);
    static TScriptValue ProcValue(const TScriptProc& proc);
    static TScriptValue HostProc(std::function<TScriptValue(std::vector<TScriptValue>& args)> fn);
    // Calls a script procedure; run-time errors raise EScriptRuntimeError (message and position),
    // an abort raises EAbort. TScriptProc calls behave the same.
    TScriptValue CallProc(const QString& name, std::vector<TScriptValue> args = {},
                          TScriptTypeKind resultKind = TScriptTypeKind::Variant);

    // ---- text ----
    // The letter-case rules of AnsiUpperCase, AnsiSameText and their kin: Turkish, as the
    // system's format settings are, unless the host says otherwise.
    void SetCaseRules(TScriptCaseRules rules) { FCaseRules = rules; }
    TScriptCaseRules CaseRules() const { return FCaseRules; }

    // ---- stopping runs ----
    // Asks the running script to stop: safe from any thread, and from a timer or a button that
    // the idle handler lets the GUI serve. The run ends with EScriptStopped; Execute returns
    // false with Stopped() set. A request made while nothing runs is dropped by the next run.
    void RequestStop() { FStopRequested.store(true, std::memory_order_relaxed); }
    void SetBudget(const TScriptBudget& budget) { FBudget = budget; }
    const TScriptBudget& Budget() const { return FBudget; }
    // Called on the running thread about every intervalMs while a script runs, e.g. to let the
    // GUI process its events; never re-entered.
    void SetIdleHandler(std::function<void()> handler, int intervalMs = 50);
    // The last Execute ended by a stop request or its budget.
    bool Stopped() const { return FStopped; }
    // Looks at stop requests, the budget and the idle handler now (host routines that wait call
    // it); raises EScriptStopped.
    void PollRun();
    // Memory ran out while the script ran (the system had none left): the run's stop for it, which
    // ends the run as its memory budget does. Takes no memory of its own to make.
    std::exception_ptr OutOfMemory();

    // ---- objects ----
    // The script value of a host object; owned objects are destroyed by the script's Free.
    TScriptValue Wrap(TObject* object, bool owned = false, TScriptClass* cls = nullptr);
    TScriptValue Own(TObject* object) { return Wrap(object, true); }
    // The same for an object just made, which has no box yet and is no number a slot kept.
    TScriptValue WrapNew(TObject* object, bool owned, TScriptClass* cls = nullptr);
    // The host destroyed an object: references to it fail cleanly from now on.
    void ForgetObject(TObject* object);
    // Told of every object that gets a new box (so that a host can watch for its destruction), and of
    // every object a script frees before it is deleted; a freeing hook that returns true has taken the
    // deletion over (to defer it), and the engine does not delete the object. A run that ends out of
    // memory frees every object it made and did not free, the same way.
    std::function<void(TObject*)> OnObjectWrapped;
    std::function<bool(TObject*)> OnObjectFreeing;
    // Frees through a script reference (TObject.Free).
    void FreeObject(const TScriptValue& ref);
    TScriptClass* ClassOf(TObject* object) const;
    // The number a script sees when it casts an object to an integer (Integer(obj)), and the
    // object a number cast back names (TObject(n)): the same object while it lives; any other
    // number gives an object that fails when used, as a stray pointer would.
    int32_t HandleOf(const TScriptValue& object);
    TScriptValue ObjectOfHandle(int64_t handle);

    // ---- errors ----
    // When assigned, a failing method of a host object reports "Class.Method: text" here and the
    // call returns an empty value instead of raising in the script.
    TEvent<void(const QString&)> OnHostError;
    void SetHostErrorPrefix(const QString& prefix) { FHostErrorPrefix = prefix; }
    const QString& HostErrorPrefix() const { return FHostErrorPrefix; }
    std::shared_ptr<TScriptObjectBox> ExceptionObject(const QString& className, const QString& message);
    void PushException(std::exception_ptr ep, std::shared_ptr<TScriptObjectBox> box);
    void PopException(bool freeObject = true);
    std::exception_ptr CurrentException() const;
    std::shared_ptr<TScriptObjectBox> CurrentExceptionBox() const;

    // ---- for the compiler and the library ----
    const std::vector<FunctionDef>& Functions() const { return FFunctions; }
    const std::vector<TypeDef>& Types() const { return FTypes; }
    // Whether a type of that name is registered (names compare case-blind).
    bool HasType(const QString& name) const;
    const std::vector<ConstDef>& Constants() const { return FConstants; }
    const std::vector<VariableDef>& Variables() const { return FVariables; }
    const std::vector<std::unique_ptr<TScriptClass>>& Classes() const { return FClasses; }
    TScriptValue Run(const std::shared_ptr<TScriptProgram>& program, const TScriptRoutine* routine,
                     std::vector<TScriptValue>& args);

private:
    void SyncIn();
    void SyncOut();
    int GlobalSlot(const QString& name) const;
    [[noreturn]] void RethrowRunError(const std::exception_ptr& ep);

    QString FScript;
    QString FMainModule;
    TScriptIncludeResolver FResolver;
    QStringList FDefines;
    std::vector<FunctionDef> FFunctions;
    std::vector<TypeDef> FTypes;
    std::vector<ConstDef> FConstants;
    std::vector<VariableDef> FVariables;
    std::vector<std::unique_ptr<TScriptClass>> FClasses;
    struct TNameHash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    // classes found, by the name they were asked for (looked up as scripts run)
    mutable std::unordered_map<QString, TScriptClass*, TNameHash> FClassNames;
    std::unordered_map<std::type_index, TScriptClass*> FClassByType;
    QHash<QString, std::pair<TScriptValue, QString>> FVariableValues; // value, class name
    QHash<QString, TScriptHostSlot> FBindings;

    std::shared_ptr<TScriptProgram> FProgram;
    std::vector<TScriptMessage> FMessages;
    std::vector<TScriptDeclaration> FDeclarations;
    QStringList FUsedClasses;

    void StartBudget();
    [[noreturn]] void StopRun(TScriptStopReason reason, bool first = true);
    static QString StopText(TScriptStopReason reason, const TScriptBudget& budget);
    // The object of the box goes: out of the tables, the hooks told, deleted.
    void Release(std::shared_ptr<TScriptObjectBox> box);
    // After a run that ran out of memory: the objects it made and did not free.
    void ReleaseRunObjects();

    TScriptContext FContext;
    int FRunDepth = 0;
    // stopping: the request, the limits and the state of the outermost run
    using TClock = std::chrono::steady_clock;
    std::atomic<bool> FStopRequested{false};
    TScriptBudget FBudget;
    std::function<void()> FIdle;
    TClock::duration FIdleInterval{};
    bool FInIdle = false;
    bool FStopped = false;
    std::optional<EScriptStopped> FStopping; // the stop of the running run, once it happened
    ScriptMemory::TGuard FMemory;
    // the memory stop, made beforehand: when memory runs out there may be none to make it
    const EScriptStopped FOutOfMemory{QStringLiteral("Out of memory"), TScriptStopReason::Memory, {}};
    int64_t FStepsUsed = 0;
    int64_t FGrant = 0; // steps handed to the context at the last poll
    TClock::time_point FDeadline, FLastPoll, FLastIdle;
    QString FLastError;
    TScriptPos FLastErrorPos;
    bool FAborted = false;
    QString FHostErrorPrefix = QStringLiteral("Script Hatası :\r\n");
    TScriptCaseRules FCaseRules = TScriptCaseRules::Turkish;
    // (std::unordered_map: memory running out while an object is registered raises, where Qt's
    // hash would end the process)
    std::unordered_map<TObject*, std::weak_ptr<TScriptObjectBox>> FBoxes;
    std::unordered_map<TObject*, std::shared_ptr<TScriptObjectBox>> FOwnedBoxes; // live until freed
    std::unordered_map<int32_t, std::weak_ptr<TScriptObjectBox>> FHandles;
    // The live objects the outermost run made (or was handed) for it to free, oldest first: a list
    // through their boxes, which FOwnedBoxes keeps while they are on it. An object leaves it when
    // it goes, so the run holds nothing of the objects it freed.
    class TRunObjects {
    public:
        void Add(TScriptObjectBox* box);
        void Remove(TScriptObjectBox* box);
        TScriptObjectBox* Last() const { return FLast; }
        // Lets every object go from the list (they stay alive).
        void Clear();

    private:
        bool Holds(const TScriptObjectBox* box) const { return box->RunPrev || FFirst == box; }
        TScriptObjectBox* FFirst = nullptr;
        TScriptObjectBox* FLast = nullptr;
    };
    TRunObjects FRunObjects;
    // An object the script owns from now on: in the owned table and, while a run goes, on its list.
    void Adopt(const std::shared_ptr<TScriptObjectBox>& box);
    // An object no longer the script's: out of the owned table and the run's list.
    void Disown(TObject* object);
    int32_t FNextHandle = 0x01000000;
    std::vector<std::pair<std::exception_ptr, std::shared_ptr<TScriptObjectBox>>> FExceptions;
};
