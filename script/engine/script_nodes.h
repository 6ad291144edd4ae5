#pragma once

#include "script/engine/script_heap.h"
#include "script/engine/script_scanner.h"
#include "script/engine/script_stack.h"
#include "script/engine/vm/script_vm_reg.h"

#include <climits>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TScriptEngine;
struct TScriptContext;
struct TScriptCall;
namespace ScriptVm {
struct TCode;
}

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
    // A const record: the callee reads the caller's record itself (a temporary's copy when the
    // argument names none), so writes made meanwhile through a var parameter show through it.
    bool ConstRecord() const {
        return Mode == TScriptParamMode::Const && Type && Type->Kind == TScriptTypeKind::Record;
    }
    // Whether the parameter's cell holds a reference in a call of a script routine.
    bool Refers() const { return ByRef() || ConstRecord(); }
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
    // What a call's frame starts as, worked out once the body is compiled (Prepare): every slot's
    // default (parameters Empty; records and the like share their default payload until written),
    // whether those defaults are plain bytes, and whether no slot can ever hold anything to release.
    std::vector<TScriptValue> FrameInit;
    bool TrivialInit = false;
    bool TrivialFrame = false;
    bool PlainRefs = false;     // not TrivialFrame only for its var parameters, which hold references
    int InitFrom = 0;           // a TrivialInit frame copies FrameInit from this cell on, as plain bytes
    int InitTo = 0;             // ... up to this one: the registers of its code are written before read
    int TempFrom = INT_MAX;     // the first register the code generator added to the frame
    int PadSlot = -1;           // the cell a frame holding only parameters gets, which nothing names
    std::vector<int> DropSlots; // the slots that may hold something to release (not TrivialFrame)
    // A record local of simple fields, or a register of the code for values: a call's frame may start
    // it with the record a return kept there (see Spares).
    bool SpareSlot(int i) const;
    // Per cell of the frame: a record of a spare slot a return left no one else holding, kept for
    // the next call instead of freed (a swap's temporary record, made once); none without spare slots.
    std::unique_ptr<TScriptValue[]> Spares;
    // The body compiled for the VM, once the whole program is compiled.
    std::unique_ptr<ScriptVm::TCode> Code;

    TScriptRoutine();
    ~TScriptRoutine();
    // "A: Integer; var B: string" as the declaration list shows it.
    QString ParamText() const;
    void Prepare();
};

// Arguments of a host routine call.
struct TScriptCall {
    TScriptEngine* Engine = nullptr;
    TObject* Self = nullptr;
    std::shared_ptr<TScriptObjectBox> SelfBox;
    const TScriptRoutine* Routine = nullptr;
    TScriptClass* Class = nullptr; // the class named in a constructor call
    TScriptValue* const* Args = nullptr;
    int ArgCount = 0;
    // A failure the routine reports by returning Fail(...): raised as the script's exception of
    // that class once it has returned, which costs one throw instead of one through the host code.
    struct TFailure {
        QString Text, ClassName;
    };
    std::unique_ptr<TFailure> Failure;
    TScriptValue Fail(const QString& text, const QString& className) {
        Failure = std::make_unique<TFailure>(TFailure{text, className});
        return {};
    }

    int Count() const { return ArgCount; }
    TScriptValue& Arg(int i) const;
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
// Why a variable may be read but not written: a const parameter, the control variable of a for loop
// whose body is being compiled.
enum class TScriptLock : uint8_t { None, ConstParam, LoopVar };

struct TScriptExpr {
    TScriptType* Type = nullptr;
    TScriptPos Where;
    TScriptLock Lock = TScriptLock::None; // of a variable's node (see Locked)
    virtual ~TScriptExpr() = default;
    virtual TScriptValue Eval(TScriptContext& c) = 0;
    virtual int64_t EvalInt(TScriptContext& c);
    virtual long double EvalFloat(TScriptContext& c);
    virtual bool EvalBool(TScriptContext& c);
    virtual QString EvalStr(TScriptContext& c);
    // The value where it already lives in a cell (a variable, a field, an element of an array of
    // cells), without a copy; otherwise evaluated into temp.
    virtual const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp);
    // Where the value lives, to read it there (typed storage included); evaluated into temp when it
    // lives nowhere.
    virtual TScriptLoc ReadLoc(TScriptContext& c, TScriptValue& temp);
    // Where an assignable expression keeps its value, to write it; Addr is null otherwise.
    virtual TScriptLoc Loc(TScriptContext& c);
    // Loc for a reference that outlives the expression (var parameters, with): also hands out the
    // container that must stay alive while the reference is held.
    virtual TScriptLoc LocKeep(TScriptContext& c, TScriptRef<TScriptHeap>& keep);
    virtual bool Assignable() const;
    // Why what the expression names must not be written: its variable's lock, which the fields of a
    // record and the elements of a static array share.
    virtual TScriptLock Locked() const;
    virtual bool IsConst() const;
    // The value is made for its consumer alone (a call's result), so it needs no copy to be owned.
    virtual bool IsTemporary() const;
    // The cell of an assignable expression of a type that lives in cells (strings, sets, records,
    // arrays, variants, objects).
    TScriptValue* Cell(TScriptContext& c) { return Loc(c).Cell(); }

    // ---- code for the VM (see ScriptVm::TCodeGen); false where the node has none of its own ----
    // Computes the value into dst, the last instruction writing it.
    virtual bool EmitInto(ScriptVm::TCodeGen& g, ScriptVm::TReg dst);
    // The register of the running frame that holds the value (a variable's), or none.
    virtual ScriptVm::TReg Home(const ScriptVm::TCodeGen& g) const;
    // The register of the running frame that holds the reference the value is reached through (a
    // var parameter's), or none.
    virtual ScriptVm::TReg RefHome(const ScriptVm::TCodeGen& g) const;
    // A register whose 64 bits hold the address of the cell of the array the expression names where
    // it is reached other than in a register of the running frame (through a var parameter's
    // reference, in an enclosing routine's frame), the code finding it emitted here; none else.
    virtual ScriptVm::TReg ArrayCellAddr(ScriptVm::TCodeGen& g);
    // Jumps to target when the value (a Boolean) is `when`.
    virtual bool EmitBranch(ScriptVm::TCodeGen& g, bool when, ScriptVm::TLabel target, bool step);
    // Stores src into what the expression names, as an assignment does.
    virtual bool EmitStore(ScriptVm::TCodeGen& g, ScriptVm::TReg src, bool copy);
    // The address of a record or array element the expression names (for its fields), into ptr;
    // write: to write through it.
    virtual bool EmitAddr(ScriptVm::TCodeGen& g, ScriptVm::TReg ptr, bool write);
    // A reference to what the expression names into dst (a Value register), keeping what holds it,
    // for an argument passed by reference.
    virtual bool EmitRef(ScriptVm::TCodeGen& g, ScriptVm::TReg dst);
    // Whether EmitRef gives the reference, found where the code stands (as the tree finds it).
    virtual bool HasRef() const { return false; }
    // A reference that keeps nothing to what the expression names into dst (a Value register), its
    // value made its variable's own, for a var argument of a callee that frees nothing; false: no
    // code emitted.
    virtual bool EmitBareRef(ScriptVm::TCodeGen&, ScriptVm::TReg) { return false; }
    // Whether EmitBareRef gives it.
    virtual bool HasBareRef(const ScriptVm::TCodeGen&) const { return false; }
    // Stores a float as a Double, rounding what it is given itself.
    virtual bool StoresDouble() const { return false; }
    // The float this expression rounds to a Double, or null.
    virtual TScriptExpr* RoundedToDouble() { return nullptr; }
    // How native code computes the value, as a float: 2 for a Double or arithmetic on Doubles (in
    // double precision, each step rounded), 1 for what a double holds exactly without making
    // arithmetic on a Double extended (an Integer, a constant such as 0.5), 0 otherwise.
    virtual int DoubleRank() const;
    // The value as a double into dst (a Dbl register), computed in double precision.
    virtual bool EmitDouble(ScriptVm::TCodeGen&, ScriptVm::TReg) { return false; }
    // Stores the double in src (a Dbl register) into what the expression names.
    virtual bool EmitStoreDouble(ScriptVm::TCodeGen&, ScriptVm::TReg) { return false; }
    // The value of a numeric constant.
    virtual bool FloatConstant(long double&) const { return false; }
    // Evaluating it changes nothing and raises nothing: it may be skipped, or moved.
    virtual bool Pure() const;
    // Evaluating it twice gives the same place and changes nothing (it may raise, the first time).
    virtual bool Repeatable() const;
    // Code for the expression evaluated for what it does alone (a call, Inc), its value dropped.
    virtual bool EmitEffect(ScriptVm::TCodeGen& g);
};
using TScriptExprPtr = std::unique_ptr<TScriptExpr>;

// A statement: one that holds statements (a block, if, a loop, case, try) emits the VM's code for
// itself; the others may run as nodes (Exec), from an instruction.
struct TScriptStmt {
    TScriptPos Where;
    virtual ~TScriptStmt() = default;
    virtual void Exec(TScriptContext& c);
    // The statement's code for the VM; false: it is run as a node.
    virtual bool Emit(ScriptVm::TCodeGen& g);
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
    std::unique_ptr<ScriptVm::TCode> MainCode; // runs in the globals, its registers after them

    TScriptProgram();
    ~TScriptProgram();
    // Compiles every script routine and the main block for the VM.
    void Generate();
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
    // The value stack: one block that never moves, so references into a frame stay valid; its
    // pages are only touched as frames reach them. Cells above Top are raw storage. It is a mapping
    // of its own: taken from malloc, freeing it would raise malloc's threshold for mapping big
    // blocks, and every later run in the process would get its stack and its big arrays from the
    // heap, at places that differ run to run, slower than the first run's.
    struct FreeCells {
        void operator()(TScriptValue* p) const;
    };
    std::unique_ptr<TScriptValue, FreeCells> Stack;
    TScriptValue* Top = nullptr;
    TScriptValue* StackEnd = nullptr;
    const char* StackLimit = nullptr; // see ScriptStack; null while constants are folded
    // Steps (loop iterations and calls) left before the run next looks at stop requests, its
    // budget and the host's idle handler.
    int64_t Fuel = INT64_MAX;
    const TScriptStmt* Current = nullptr; // the statement running, for error positions
    TScriptPos ErrorWhere;                // where the error being raised happened
    bool ErrorWhereSet = false;
    // The exceptions finally parts run for, to be raised again at their end, with their script
    // object (none for the host's stop).
    struct TPending {
        std::exception_ptr Exception;
        TScriptPos Where;
        bool WhereSet = false;
        std::shared_ptr<TScriptObjectBox> Box;
        bool Stopped = false;
    };
    std::vector<TPending> Pending;

    static constexpr size_t kStackCells = 256 * 1024;
    // n cells of the value stack, uninitialised; Release drops them (unless told they hold nothing
    // to release) and pops them.
    [[gnu::always_inline]] TScriptValue* Alloc(int n) {
        CheckStack();
        return AllocCells(n);
    }
    // The same where the native stack does not grow (a call run by the caller's run loop).
    [[gnu::always_inline]] TScriptValue* AllocCells(int n) {
        if (Top + n > StackEnd) [[unlikely]]
            return AllocFirst(n);
        TScriptValue* p = Top;
        Top += n;
        return p;
    }
    [[gnu::always_inline]] void Release(TScriptValue* base, int n, bool trivial) {
        if (!trivial)
            std::destroy_n(base, n);
        Top = base;
    }
    // Calls of script routines in progress. A recursion is bounded by the memory it takes too, not
    // only by the native stack: every kDepthStep levels deeper than any before in the run, the
    // memory the process holds is compared with what it held at the first such level.
    static constexpr int kDepthStep = 256;
    static constexpr size_t kDeepMemory = size_t(512) << 20;
    int Depth = 0;
    int NextDepthCheck = kDepthStep;
    size_t DeepMemoryBase = 0;
    [[gnu::always_inline]] void CheckDepth() {
        if (Depth + 1 >= NextDepthCheck) [[unlikely]]
            DeepCall();
    }
    [[gnu::cold]] void DeepCall();
    [[gnu::always_inline]] void Step() {
        if (--Fuel < 0) [[unlikely]]
            Poll();
    }
    [[gnu::cold]] void Poll();
    [[gnu::cold]] TScriptValue* AllocFirst(int n);
    // Every call and every few levels of nested code check the native stack.
    [[gnu::always_inline]] void CheckStack() const {
        if (ScriptStack::Exhausted(StackLimit)) [[unlikely]]
            ScriptStack::Overflow();
    }
};

// Calls a script routine with already evaluated arguments (by-reference ones as Ref values).
TScriptValue ScriptInvoke(TScriptContext& c, const TScriptRoutine* r, std::vector<TScriptValue>& args);

// Call nodes (script/engine/nodes/script_call_nodes.cpp); each node owns its operands. The other
// nodes are in script_expr_nodes.h and script_stmt_nodes.h.
namespace ScriptNodes {

// @Routine: a procedure value of the running program.
TScriptExprPtr ProcRef(const TScriptRoutine* r, TScriptType* type);
// Calls the procedure value `proc` with the parameters of `signature`.
TScriptExprPtr ProcCall(TScriptExprPtr proc, std::vector<TScriptExprPtr> args,
                        const TScriptRoutine* signature, TScriptType* type);
TScriptExprPtr Call(const TScriptRoutine* r, std::vector<TScriptExprPtr> args, TScriptExprPtr self,
                    TScriptType* type, TScriptClass* cls = nullptr);
// The same expression or statement, checking the native stack first: the compiler puts one every
// few levels of deeply nested code, which recurses without calls.
TScriptExprPtr StackCheck(TScriptExprPtr e);
TScriptStmtPtr StackCheck(TScriptStmtPtr s);

} // namespace ScriptNodes

// The script-visible exception: class name, message and the exception object when one exists.
class EScriptRaise : public EScriptError {
public:
    EScriptRaise(const QString& message, const QString& className, std::shared_ptr<TScriptObjectBox> box)
        : EScriptError(message, className), Box(std::move(box)) {}
    std::shared_ptr<TScriptObjectBox> Box;
};
