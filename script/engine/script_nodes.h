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

// Executable expression; typed evaluators avoid boxing on the hot paths.
struct TScriptExpr {
    TScriptType* Type = nullptr;
    TScriptPos Where;
    virtual ~TScriptExpr() = default;
    virtual TScriptValue Eval(TScriptContext& c) = 0;
    virtual int64_t EvalInt(TScriptContext& c) { return Eval(c).ToInt(); }
    virtual long double EvalFloat(TScriptContext& c) { return Eval(c).ToFloat(); }
    virtual bool EvalBool(TScriptContext& c) { return Eval(c).ToBool(); }
    virtual QString EvalStr(TScriptContext& c) { return Eval(c).ToStr(); }
    // Address of the storage for assignable expressions; nullptr otherwise.
    virtual TScriptValue* Ref(TScriptContext&) { return nullptr; }
    // Ref for a reference that outlives the expression (var parameters, with): also hands out the
    // container that must stay alive while the reference is held.
    virtual TScriptValue* RefKeep(TScriptContext& c, std::shared_ptr<void>& keep) {
        keep.reset();
        return Ref(c);
    }
    virtual bool Assignable() const { return false; }
    virtual bool IsConst() const { return false; }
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

// Node factories used by the compiler; each returns a node that owns its operands.
namespace ScriptNodes {

enum class Op : uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In
};

TScriptExprPtr Const(TScriptValue v, TScriptType* type);
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef = false);
TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef);
// A variable of an enclosing routine, seen from a nested one.
TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef);
// @Routine: a procedure value of the running program.
TScriptExprPtr ProcRef(const TScriptRoutine* r, TScriptType* type);
// Calls the procedure value `proc` with the parameters of `signature`.
TScriptExprPtr ProcCall(TScriptExprPtr proc, std::vector<TScriptExprPtr> args,
                        const TScriptRoutine* signature, TScriptType* type);
TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type);
TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type);
TScriptExprPtr VariantIndex(TScriptExprPtr var, TScriptExprPtr index, TScriptType* variantType);
TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to);
TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, TScriptType* operandType);
TScriptExprPtr Neg(TScriptExprPtr e);
TScriptExprPtr Not(TScriptExprPtr e);
TScriptExprPtr SetBuild(std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items, TScriptType* type);
TScriptExprPtr ArrayBuild(std::vector<TScriptExprPtr> items, TScriptType* type);
TScriptExprPtr Call(const TScriptRoutine* r, std::vector<TScriptExprPtr> args, TScriptExprPtr self,
                    TScriptType* type, TScriptClass* cls = nullptr);
TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type,
                      std::vector<TScriptExprPtr> keep = {});
TScriptExprPtr IsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* boolType);
TScriptExprPtr AsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* type);
TScriptStmtPtr Block(std::vector<TScriptStmtPtr> list);
TScriptStmtPtr Assign(TScriptExprPtr target, TScriptExprPtr value);
TScriptStmtPtr Append(TScriptExprPtr target, TScriptExprPtr value);
TScriptStmtPtr Accumulate(TScriptExprPtr target, TScriptExprPtr value);
TScriptStmtPtr StrCharAssign(TScriptExprPtr str, TScriptExprPtr index, TScriptExprPtr value);
TScriptStmtPtr ExprStmt(TScriptExprPtr e);
TScriptStmtPtr If(TScriptExprPtr cond, TScriptStmtPtr then, TScriptStmtPtr otherwise);
TScriptStmtPtr While(TScriptExprPtr cond, TScriptStmtPtr body);
TScriptStmtPtr Repeat(TScriptStmtPtr body, TScriptExprPtr cond);
TScriptStmtPtr For(TScriptExprPtr var, TScriptExprPtr from, TScriptExprPtr to, bool down,
                   TScriptStmtPtr body);
struct TCaseBranch {
    std::vector<std::pair<TScriptValue, TScriptValue>> Ranges; // low..high (strings: low only)
    TScriptStmtPtr Body;
};
TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise);
TScriptStmtPtr Flow(TScriptFlow flow);
// A labelled statement (the statement may be null) and a jump to it; the label must stand directly
// in a block that encloses the jump.
TScriptStmtPtr Label(int id, TScriptStmtPtr stmt);
TScriptStmtPtr Goto(int id);
TScriptStmtPtr ExitWith(TScriptExprPtr resultTarget, TScriptExprPtr value);
struct TExceptHandler {
    TScriptClass* Class = nullptr; // nullptr: any
    int VarSlot = -1;              // slot of "E", -1 when unnamed
    bool VarGlobal = false;
    TScriptStmtPtr Body;
};
TScriptStmtPtr TryExcept(TScriptStmtPtr body, std::vector<TExceptHandler> handlers, TScriptStmtPtr otherwise,
                         bool hasOn);
TScriptStmtPtr TryFinally(TScriptStmtPtr body, TScriptStmtPtr fin);
TScriptStmtPtr Raise(TScriptExprPtr obj); // nullptr: re-raise the current exception
TScriptStmtPtr Native(std::function<void(TScriptContext&)> fn, std::vector<TScriptExprPtr> keep = {});

} // namespace ScriptNodes

// The script-visible exception: class name, message and the exception object when one exists.
class EScriptRaise : public EScriptError {
public:
    EScriptRaise(const QString& message, const QString& className, std::shared_ptr<TScriptObjectBox> box)
        : EScriptError(message, className), Box(std::move(box)) {}
    std::shared_ptr<TScriptObjectBox> Box;
};
