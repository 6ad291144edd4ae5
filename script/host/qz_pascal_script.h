#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "script/engine/script_engine.h"
#include "script/host/qz_object_watch.h"
#include "script/host/qz_script_events.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class TQzGenelCmp;
class TQzPascalScript;

// The kinds of host variables (TVType).
enum TVType { VtObject, VtString, VtInteger, VtInt64, VtExtended, VtPointer };

// A variable the host declares to every compile of its script and assigns before the main block runs.
class TVariable : public TObject {
public:
    QString Name;
    TVType VariableType = VtString;
    QVariant DefValue;
    TObject* DefValueObject = nullptr;
    QString ObjectClassName;
    // VtPointer: host memory of the engine base type PointerDataType (1 Boolean: bool, 4 SmallInt: int16_t,
    // 6 Integer: int32_t, 7 Single: float, 8 Double: double, 9 Extended: long double, 10 String and
    // 19 WideString: QString, 16 Variant: TScriptValue, 17 Int64: int64_t). The script reads the memory
    // when a run starts and writes it back when the run ends.
    void* Data = nullptr;
    uint8_t PointerDataType = 0;
};

struct TCompileResult {
    bool Compile = false;
    QString HataMsg;
    uint32_t Pos = 0;
    uint32_t Row = 0;
    uint32_t Col = 0;
};

enum TPSOpT { opConst, opVar, opProcedure, opFunction, opType };

// One entry of the debug-mode declaration list (for a script editor's completion).
class TPSOperation : public TObject {
public:
    TPSOpT OpType = opConst;
    QString ConstName, ConstType, FClassName, VarName, VarType, MethodName, MethodParams, ResultType;
};

// One component-finder directive of the last compile ({$CompFinder form, component, class[, variable]}).
class TQzFormVariable : public TObject {
public:
    QString FullText;
    QString FormName;
    QString CompName;
    QString VarName;
    QString CompClassName;
    int ID = 0;
};

enum class TValType { vtProperty, vtField, vtEvent, vtMethod };

// A handler a script holds as an object (GetEvent): an event's handler, or a script procedure.
class TQzCalcHelperEvent : public TObject {
public:
    TQzEventHandlerPtr Method;
    const void* Handle = nullptr; // the result type of a bound method (reflection); none for handlers
    TQzWeakObject Obj;            // whose event it is; nil for a script procedure
    TValType HType = TValType::vtMethod;
    QString MName;
};

// What the class registration and the rest of the host function table add to every
// compile; set once at start-up. Each is called on the new engine of a compile, in the import order.
struct TQzScriptImportHooks {
    // RegisterAllClass: the class registry's registration, before the stock libraries.
    std::function<void(TQzPascalScript&, TScriptEngine&)> AllClasses;
    // Each class of RegisterClassList, then (RegisterAllClass) the registry's extra types.
    std::function<void(TQzPascalScript&, TScriptEngine&)> Classes;
    // The host functions beyond those of this host (declared after them).
    std::function<void(TQzPascalScript&, TScriptEngine&)> Functions;
    // Last: the classes that the registered classes' declarations name and nothing declared.
    std::function<void(TQzPascalScript&, TScriptEngine&)> NamedClasses;
    // Whether the class registry holds a class with this name hash (debug mode's used-class list);
    // unset: a class the script's engine knows.
    std::function<bool(int32_t)> ClassRegistered;
};

// The script host (QzPascalScriptU): owns the engine of one user script, feeds it the script after the
// library's directives, declares the host's variables and functions, compiles it and runs its empty
// main block once; from then on owner code, other scripts, timers and control events call its
// procedures by name. Each compile makes a new engine; handlers bound by name find the procedures of
// the newest. Runs the host starts get its time budget (the GUI is pumped meanwhile, without user
// input), and StopScript ends the running one. GUI thread only.
class TQzPascalScript : public QObject, public TComponent {
public:
    // The host dies with AParent, else with AOwner when that is a QObject.
    explicit TQzPascalScript(TComponent* AOwner = nullptr, QObject* AParent = nullptr);
    ~TQzPascalScript() override;

    // ---- owner events
    TEvent<void(TObject* Sender, TScriptEngine& x)> OnScriptCompImport;
    TEvent<void(TObject* Sender, TScriptEngine& se)> OnScriptExecImport;
    // The engine's texts of failing host calls ("Class.Member: text"); when assigned at compile time such
    // a call returns an empty value instead of raising in the script.
    TEvent<void(const QString& AExceptText)> OnException;
    // Errors of the runs the event loop starts (control events, timers, deferred calls, window
    // messages); unassigned, the application's error handler shows them.
    TEvent<void(const QString& AText)> OnScriptError;
    // Message 5142 with lParam 3 posted to Handle.
    TEvent<void(int AValue)> WMessage;

    // ---- properties
    TScriptEngine* PSScript() const { return FEngine.get(); }
    std::shared_ptr<TScriptEngine> Engine() const { return FEngine; }
    void SetComponent(TQzGenelCmp* AQzGenel, TComponent* ABaseComponent);
    TQzGenelCmp* QzGenel() const { return FQzGenel; }
    TComponent* BaseComponent() const;
    bool RegisterAllClass = false;
    bool DebugMode = false;
    // Input: hashes of the classes to register; output in debug mode: hashes of the classes used.
    QStringList AllClassListHash;
    const QString& UniqueID() const { return FUniqueID; }
    void SetUniqueID(const QString& AValue);
    // Limits of every run the host starts; the default stops a runaway after 60 seconds.
    TScriptBudget Budget{60000, 0};
    // Ends the running script of this host (safe from any thread).
    void StopScript();
    // A script of this host is on the stack.
    bool Running() const { return FRunDepth > 0; }
    // The number of the hidden window for window messages (PostMessage, SendMessage).
    int Handle() const { return FHandle; }
    // The script declares ScriptMessage and the last compile succeeded.
    bool ScriptMessageBound() const { return FScriptMessage; }
    // Compiles so far (a handler knows which compilation it was bound in).
    int Generation() const { return FGeneration; }

    static TQzScriptImportHooks& ImportHooks();
    // The live hosts in creation order.
    static std::vector<TQzPascalScript*> Hosts();

    // ---- compiling
    TCompileResult Compile(const QString& AScript);
    void ClearVariable();
    TVariable* AddVariable(const QString& AName, TVType AType, const QVariant& ADefValue);
    TVariable* AddVariableObject(const QString& AName, const QString& AObjectClassName, TObject* ADefValue);
    TVariable* AddVariablePointer(const QString& AName, void* AData, uint8_t APointerDataType);
    void DefaultVaraibleYukle();
    std::vector<std::unique_ptr<TVariable>> FDefVariableList;
    std::vector<std::unique_ptr<TVariable>> FVariableList;
    std::vector<std::unique_ptr<TPSOperation>> FOperationList;
    std::vector<std::unique_ptr<TQzFormVariable>> FQzFormVariableList;
    // Extra classes to register with every compile (by script class name; the class registration
    // hook registers them).
    QStringList RegisterClassList;
    // The script text the engine compiled last, directives expanded and "BEGIN"/"END." appended.
    QString CompiledText() const;

    // ---- directives
    void ExpandFileDirectives(QString& AScript) const;
    // Rewrites the component-finder directives; the lines of SetQzFormVaraible go to AAppend.
    void BuildFormVariables(QString& AScript, QStringList& AAppend);
    TComponent* ComponentToGlobalVariable(TComponent* AComponent, const QString& ACompName);
    // The folder "{$FilePath}" and "notcompile.txt" refer to: the helper component's program folder
    // (the executable's folder by default).
    QString ProgramFolder() const;

    // ---- calling the script
    // Runs a procedure of the current compilation with the arguments (a by-reference parameter refers
    // to its argument's cell, which holds what the script left); errors are raised.
    TScriptValue CallProc(const QString& AName, std::vector<TScriptValue>& AArgs,
                          TScriptTypeKind AResultKind = TScriptTypeKind::Variant);
    TScriptValue CallProc(const QString& AName);

    // ---- events and timers
    void SetEventMethod(TObject* AObject, const QString& AEventName, const QString& AMethod);
    // A new handler object the caller owns, or null.
    TQzCalcHelperEvent* GetEvent(TObject* AObject, const QString& AMethodName);
    void RestoreEvent(TObject* AQzCalcHelperEvent);
    TScriptValue ExecEvent(TObject* AObject, const QString& AMethodName, std::vector<TScriptValue> AParams);
    // AReturnTypeKind: the platform type kind; tkBoolean (22) gives a Boolean.
    TScriptValue ExecEvent1(TObject* AObject, const QString& AMethodName, std::vector<TScriptValue> AParams,
                            int AReturnTypeKind);
    bool ExecNotifyEvent(TObject* AObject, const QString& AMethodName);
    void ExecTimerEvent(int AInterval, const QString& AEventName);
    int PendingTimers() const;
    void PostMessageCalcEvent(const QString& AEventName, TObject* ASender);
    int32_t _Pobject(TObject* AObject);
    TObject* _PobjectToObj(int64_t AValue);
    void _PobjectFree(int64_t AValue);
    int32_t _Integer(TObject* AObject);
    TObject* _IntegerToObject(int64_t AValue);

    // ---- messages
    int SendScriptMessage(const QString& AReceiverClassName, const QString& AMessage, int AParam,
                          TObject* AObject);
    void FreeMessageBaseComponent();
    // Window message AMsg for this host (5142: lParam 1 frees the base component, 3 calls WMessage).
    int64_t HandleMessage(uint32_t AMsg, int64_t AWParam, int64_t ALParam);

    // ---- log
    void AddLogScr(const QString& ALogType, const QString& ALogMsg);

    // ---- used by the host's parts
    // A binding of a procedure name to this host.
    TQzScriptBindingPtr Binding(const QString& AProcName);
    // Runs a procedure in an engine of this host; errors are raised.
    TScriptValue RunProcIn(const std::shared_ptr<TScriptEngine>& AEngine, const QString& AName,
                           std::vector<TScriptValue>& ACells,
                           TScriptTypeKind AResultKind = TScriptTypeKind::Variant);
    // Runs what the event loop started: errors are reported through OnScriptError (or the
    // application's error handler), never raised.
    void FromEventLoop(const QString& AWhat, const std::function<void()>& ABody);
    void ReportError(const QString& AText);
    // Where a run-time error happened, as "Module(row:col)": the include file it is in, else this
    // script, named after its base component (typically its form), else after the host.
    QString ErrorPlace(const TScriptPos& AWhere) const;

private:
    std::shared_ptr<TScriptEngine> NewEngine();
    void RegisterHostFunctions(TScriptEngine& AEngine);
    void DoCompile(TScriptEngine& AEngine);
    void DoExecute(TScriptEngine& AEngine);
    void BuildOperationList(TScriptEngine& AEngine);
    void ConvertAllClassListHash(TScriptEngine& AEngine);
    TScriptValue InvokeEvent(TObject* AObject, const QString& AMethodName, std::vector<TScriptValue>& AParams,
                             int AReturnTypeKind);
    TScriptValue InvokeMember(TScriptEngine& AEngine, TObject* AObject, const QString& AName,
                              std::vector<TScriptValue>& AParams);
    void TimerTick(class QTimer* ATimer, const QString& AEventName);

    std::shared_ptr<TScriptEngine> FEngine;
    TQzGenelCmp* FQzGenel = nullptr;
    TQzWeakObject FBaseComponent;
    QString FUniqueID;
    int FHandle = 0;
    bool FScriptMessage = false;
    int FGeneration = 0;
    int FRunDepth = 0;
    QStringList FDeclaredVariables;
    std::vector<class QTimer*> FTimers;
};

// The engine's name hash: the name in the system code page with ASCII letters upper-cased, each byte
// added after rotating the 32-bit sum left by 7 bits.
int32_t QzScriptNameHash(const QString& AName);

// The hidden windows of the hosts by number (window messages between scripts and hosts as typed calls).
namespace QzScriptWindows {
// Queues the message for the host window of that number; false when there is none.
bool Post(int64_t AHandle, uint32_t AMsg, int64_t AWParam, int64_t ALParam);
// Delivers it now; 0 when there is no such window.
int64_t Send(int64_t AHandle, uint32_t AMsg, int64_t AWParam, int64_t ALParam);
} // namespace QzScriptWindows

// The text routines of the component finder.
namespace QzScriptText {
// Case-sensitive search of ASubStr in AText from the 1-based position AStart: the found 1-based
// position plus one, 0 when not found.
int PosFrom(const QString& ASubStr, const QString& AText, int AStart);
// Appends the piece (after CR LF unless the collection is empty) unless it occurs in it already.
void AddUniqueText(const QString& APiece, QString& ACollection);
// Every piece from the start marker through the first character of the next end marker, found
// without regard to case and copied as written, each once, one per line.
QString CollectMarkedTexts(const QString& AText, const QString& AStartMarker, const QString& AEndMarker);
// The text between the first AOpen and the first AClose after it ("" when either is missing).
QString TextBetween(const QString& AText, const QString& AOpen, QChar AClose);
} // namespace QzScriptText
