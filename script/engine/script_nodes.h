#pragma once

#include "script/engine/script_scanner.h"
#include "script/engine/script_value.h"

#include <functional>
#include <memory>
#include <vector>

class TScriptEngine;
struct TScriptContext;
struct TScriptCall;

// A host routine: receives its arguments (var parameters point at the caller's storage).
using TScriptNative = std::function<TScriptValue(TScriptCall& call)>;

enum class TScriptParamMode : uint8_t { Value, Var, Const, Out };

struct TScriptParam {
    QString Name;
    TScriptType* Type = nullptr; // nullptr for an untyped parameter
    TScriptParamMode Mode = TScriptParamMode::Value;
    bool HasDefault = false;
    TScriptValue Default;
    bool ByRef() const { return Mode == TScriptParamMode::Var || Mode == TScriptParamMode::Out || !Type; }
};

struct TScriptStmt;

// A script procedure, a host routine or a host class method.
struct TScriptRoutine {
    QString Name;
    std::vector<TScriptParam> Params;
    TScriptType* Result = nullptr;
    int FrameSize = 0;
    int ResultSlot = -1;
    std::vector<TScriptType*> SlotTypes; // types of every frame slot (params first)
    std::unique_ptr<TScriptStmt> Body;
    TScriptNative Native;
    TScriptClass* OwnerClass = nullptr;
    bool IsConstructor = false;
    bool Forward = false;  // declared, body still to come
    bool External = false; // DLL import: parses, raises when called
    bool Overload = false;
    int Level = 0;         // nesting depth of a script routine: 1 for a routine of the script itself
    bool Encloses = false; // has nested routines, which reach its frame through the display
    TScriptPos Where;

    // "A: Integer; var B: string" as the declaration list shows it.
    QString ParamText() const;
};

// Arguments of a host routine call.
struct TScriptCall {
    TScriptEngine* Engine = nullptr;
    TObject* Self = nullptr;
    std::shared_ptr<TScriptObjectBox> SelfBox;
    const TScriptRoutine* Routine = nullptr;
    TScriptClass* Class = nullptr; // the class named in a constructor call
    std::vector<TScriptValue*> Args;

    int Count() const { return static_cast<int>(Args.size()); }
    TScriptValue& Arg(int i) const { return *Args.at(static_cast<size_t>(i)); }
    int64_t Int(int i) const { return Arg(i).ToInt(); }
    long double Float(int i) const { return Arg(i).ToFloat(); }
    bool Bool(int i) const { return Arg(i).ToBool(); }
    QString Str(int i) const; // chars (held as codes) come back as one-character texts
    TObject* Obj(int i) const { return Arg(i).Obj(); }
    template <typename T> T* As(int i) const { return dynamic_cast<T*>(Obj(i)); }
    template <typename T> T* SelfAs() const;
};

// Executable expression; typed evaluators avoid boxing on the hot paths. The defaults are out of
// line: a default visible where no overrider is (the statement nodes) invites the compiler to guess
// it at every call, which costs a compare on each evaluation.
struct TScriptExpr {
    TScriptType* Type = nullptr;
    TScriptPos Where;
    virtual ~TScriptExpr() = default;
    virtual TScriptValue Eval(TScriptContext& c) = 0;
    virtual int64_t EvalInt(TScriptContext& c);
    virtual long double EvalFloat(TScriptContext& c);
    virtual bool EvalBool(TScriptContext& c);
    virtual QString EvalStr(TScriptContext& c);
    // Address of the storage for assignable expressions; nullptr otherwise.
    virtual TScriptValue* Ref(TScriptContext& c);
    // Ref for a reference that outlives the expression (var parameters, with): also hands out the
    // container that must stay alive while the reference is held.
    virtual TScriptValue* RefKeep(TScriptContext& c, std::shared_ptr<void>& keep);
    virtual bool Assignable() const;
    virtual bool IsConst() const;
};
using TScriptExprPtr = std::unique_ptr<TScriptExpr>;

struct TScriptStmt {
    TScriptPos Where;
    virtual ~TScriptStmt() = default;
    virtual void Exec(TScriptContext& c) = 0;
};
using TScriptStmtPtr = std::unique_ptr<TScriptStmt>;

enum class TScriptFlow : uint8_t { None, Break, Continue, Exit, Goto };

// Everything one compiled script owns.
struct TScriptProgram {
    std::vector<std::unique_ptr<TScriptType>> Types;
    std::vector<std::unique_ptr<TScriptRoutine>> Routines;
    std::vector<TScriptValue> Globals;
    std::vector<TScriptType*> GlobalTypes;
    std::vector<QString> GlobalNames;
    TScriptStmtPtr Main;
};

// State of one running script.
struct TScriptContext {
    TScriptEngine* Engine = nullptr;
    TScriptProgram* Program = nullptr;
    TScriptValue* Globals = nullptr;
    TScriptValue* Frame = nullptr;
    // The running frame of each enclosing routine level, for nested routines.
    static constexpr int kMaxLevels = 16;
    TScriptValue* Display[kMaxLevels] = {};
    std::weak_ptr<void> ProgramHold; // the running program, for procedure values made by it
    // Frames live in chunks that never move, so references into a frame stay valid.
    std::vector<std::unique_ptr<TScriptValue[]>> Chunks;
    size_t Chunk = 0;
    size_t Top = 0;
    int Depth = 0;
    TScriptFlow Flow = TScriptFlow::None;
    int GotoLabel = 0;                    // the label a goto looks for while Flow is Goto
    const TScriptStmt* Current = nullptr; // the statement running, for error positions
    TScriptPos ErrorWhere;                // where the error being raised happened
    bool ErrorWhereSet = false;

    struct Mark {
        size_t Chunk = 0;
        size_t Top = 0;
    };
    TScriptValue* Alloc(int n, Mark& saved);
    void Release(TScriptValue* base, int n, Mark saved);
};

// Calls a script routine with already evaluated arguments (by-reference ones as Ref values).
TScriptValue ScriptInvoke(TScriptContext& c, const TScriptRoutine* r, std::vector<TScriptValue>& args);

// Call nodes, built by the compiler, live here with the frames they run in; each node owns its
// operands. The other nodes are in script_expr_nodes.h and script_stmt_nodes.h.
namespace ScriptNodes {

// The value a by-reference cell refers to, or the value itself.
inline const TScriptValue& Deref(const TScriptValue& v) {
    return v.Kind == TScriptValueKind::Ref ? *v.R : v;
}

// @Routine: a procedure value of the running program.
TScriptExprPtr ProcRef(const TScriptRoutine* r, TScriptType* type);
// Calls the procedure value `proc` with the parameters of `signature`.
TScriptExprPtr ProcCall(TScriptExprPtr proc, std::vector<TScriptExprPtr> args,
                        const TScriptRoutine* signature, TScriptType* type);
TScriptExprPtr Call(const TScriptRoutine* r, std::vector<TScriptExprPtr> args, TScriptExprPtr self,
                    TScriptType* type, TScriptClass* cls = nullptr);

} // namespace ScriptNodes

// The script-visible exception: class name, message and the exception object when one exists.
class EScriptRaise : public EScriptError {
public:
    EScriptRaise(const QString& message, const QString& className, std::shared_ptr<TScriptObjectBox> box)
        : EScriptError(message, className), Box(std::move(box)) {}
    std::shared_ptr<TScriptObjectBox> Box;
};
