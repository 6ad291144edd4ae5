#pragma once

#include "script/engine/compiler/script_compiler.h"
#include "script/engine/script_expr_nodes.h"
#include "script/engine/script_stmt_nodes.h"

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

// The parts of the compiler, one per kind of construct, and what they share.
namespace ScriptCompile {

struct TBuiltin;
class TRegistrations;
class TDeclCompiler;
class TTypeRules;
class TExprCompiler;
class TStmtCompiler;

// Ends the construct being compiled once its error is reported, or when it names something whose
// declaration failed (which was reported already).
struct TSilentAbort {};
// A lexical error: nothing after it can be read reliably.
struct TFatalStop {};

struct Sym {
    enum Kind { kVar, kConst, kType, kRoutines, kBuiltin, kLabel } K = kVar;
    TScriptType* Type = nullptr;
    int Slot = -1;
    bool Global = false;
    bool ByRef = false;
    bool ReadOnly = false;      // a const parameter
    mutable bool InFor = false; // the control variable of a for loop whose body is being compiled
    int Level = 0;              // routine nesting depth of a local
    TScriptValue Value;
    std::vector<TScriptRoutine*> Rs;
    std::vector<int> Pending; // registered headers not parsed yet (indexes into the engine's list)
    const TBuiltin* Builtin = nullptr;
    bool FromScript = false;
    bool Local = false; // a routine's own variable, reported when never used
    mutable bool Used = false;
    QString Name;
    TScriptPos Where;
};

// What a piece of an expression names before it is known how it is used.
struct Operand {
    enum Kind { Value, TypeRef, Routines, BuiltinRoutine } K = Value;
    TScriptExprPtr E; // the value, or the object of a method group
    TScriptType* Type = nullptr;
    std::vector<TScriptRoutine*> Rs;
    TScriptClass* CtorClass = nullptr; // class named before a constructor
    const TBuiltin* Builtin = nullptr;
    QString Name;
    TScriptPos Where;
    bool Plain = false; // a variable named directly, without selectors
};

// "[a, b..c]" before it is known to be a set or an array.
struct BracketExpr : TScriptExpr {
    std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> Items;
    TScriptValue Eval(TScriptContext&) override { return {}; }
};

// A floating-point literal: a Currency takes its exact decimal value from the text.
struct FloatLiteralExpr : TScriptExpr {
    long double V = 0;
    QString Text; // as written, with the sign put before it
    TScriptValue Eval(TScriptContext&) override { return TScriptValue::Float(V); }
    long double EvalFloat(TScriptContext&) override { return V; }
    bool FloatConstant(long double& v) const override {
        v = V;
        return true;
    }
    bool IsConst() const override { return true; }
    bool Pure() const override { return true; }
    bool EmitInto(ScriptVm::TCodeGen& g, ScriptVm::TReg dst) override;
};

struct WithEntry {
    TScriptType* Type = nullptr;
    int Slot = -1;
    bool Global = false;
};

// Restores a nesting counter of the compiler when a construct ends.
struct TNestingScope {
    int& Counter;
    int Saved;
    explicit TNestingScope(int& counter) : Counter(counter), Saved(counter) {}
    ~TNestingScope() { Counter = Saved; }
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;
};

// An expression handed to a node that owns it while a lambda refers to it.
std::vector<TScriptExprPtr> Keep(TScriptExprPtr e);

// State shared by the parts of one compilation: the token stream, the scopes of names, the
// messages and the common types. The parts call one another through it, as the grammar recurses.
struct TCompilerContext {
    TCompilerContext(TScriptEngine& engine, TScriptProgram& program, bool debug, TScriptCompiler& owner)
        : Engine(engine), Prog(program), Debug(debug), Owner(&owner) {}

    TScriptEngine& Engine;
    TScriptProgram& Prog;
    bool Debug;
    TScriptCompiler* Owner; // receives errors, hints and the debug lists

    TRegistrations* Reg = nullptr;
    TDeclCompiler* Decl = nullptr;
    TTypeRules* Rules = nullptr;
    TExprCompiler* Expr = nullptr;
    TStmtCompiler* Stmt = nullptr;

    std::unique_ptr<TScriptScanner> Scanner;
    TScriptToken Tok;
    std::optional<TScriptToken> Peeked;
    bool InScript = false;

    std::vector<QHash<QString, Sym>> Scopes;
    std::vector<WithEntry> Withs;
    TScriptRoutine* Cur = nullptr; // routine being compiled
    int LoopDepth = 0;
    int Open = 0; // blocks (begin, case, try, repeat) opened and not yet closed
    // How deeply the code being compiled nests: the compiler's own descent checks the native
    // stack, and the code it builds checks it every few levels when it runs (see Checkpoint).
    const char* StackLimit = nullptr;
    int ExprDepth = 0; // an upper bound of the height of the expression tree being built
    int StmtDepth = 0;
    bool InRegistration = false; // parsing a host registration text

    // common types
    TScriptType *tInteger{}, *tInt64{}, *tByte{}, *tShortInt{}, *tWord{}, *tSmallInt{}, *tCardinal{},
        *tBoolean{}, *tChar{}, *tString{}, *tExtended{}, *tDouble{}, *tSingle{}, *tCurrency{}, *tDateTime{},
        *tVariant{}, *tNil{}, *tPointer{}, *tTObject{}, *tVarArray{}, *tConstArray{},
        *tError{}; // the type of names whose declaration failed

    // ---- errors ----
    // Errors of the script are collected and the compile goes on; registration texts still throw.
    bool Soft() const { return InScript && !InRegistration; }
    void Report(const QString& text, const TScriptPos& where);
    // A warning of the script's compile: it compiles, and the host sees the message.
    void Warn(const QString& text, const TScriptPos& where);
    [[noreturn]] void ScanFailed(const TScriptScanError& e);
    // A name whose declaration failed: later uses end their statement without a further message.
    void DeclarePoison(const QString& name);
    void CheckPoison(const TScriptType* t) const;
    [[noreturn]] void Fail(const QString& text) { throw TScriptCompileError{text, Tok.Where}; }
    // "Type mismatch: 'Integer' and 'String'": the type wanted (or the left operand's) first.
    [[noreturn]] void Mismatch(const TScriptType* a, const TScriptType* b, const TScriptPos& where);
    // The same where a kind of type is wanted: "Type mismatch: 'ordinal type' and 'Double'".
    [[noreturn]] void Mismatch(const QString& wanted, const TScriptType* got, const TScriptPos& where);
    [[noreturn]] void Fail(const QString& text, const TScriptPos& where) {
        throw TScriptCompileError{text, where};
    }

    // ---- nesting ----
    // One more level of nesting in the compiler's descent; fails before the stack runs out.
    void EnterNesting();
    // The value of a nested expression, checking the native stack every few levels.
    TScriptExprPtr Checkpoint(TScriptExprPtr e) const;
    TScriptStmtPtr Checkpoint(TScriptStmtPtr s) const;

    // ---- tokens ----
    void Next();
    const TScriptToken& PeekTok();
    static QString TokName(TScriptTok k);
    void Expect(TScriptTok k);
    bool Accept(TScriptTok k);
    QString ExpectIdent();
    // Directive words that are not reserved.
    bool IsWord(const char* w) const {
        return Tok.Kind == TScriptTok::Ident && Tok.Upper == QLatin1String(w);
    }
    static bool IsDeclarationStart(TScriptTok k);
    static bool OpensBlock(TScriptTok k);

    // ---- names ----
    // The system types, constants and built-ins, in the outermost scope.
    void SetupSystem();
    const Sym* Lookup(const QString& upper) const;
    void Declare(const QString& name, Sym s, const TScriptPos& where);
    TScriptType* NewType(TScriptTypeKind kind, const QString& name);
    void DeclareType(const QString& name, TScriptType* t);
    void AddRoutine(TScriptRoutine* r);
    // A new variable slot of the routine being compiled, or a new global.
    int NewSlot(TScriptType* t);
    // The data of the variables declared so far, which together are bounded as each one is; more
    // past that bound fails with "Out of memory" (before a global is built).
    uint64_t StaticBytes = 0;
    void CheckStaticBytes(uint64_t more);
    // A variable: global, of the routine being compiled, or of an enclosing routine.
    TScriptExprPtr VarNode(const Sym& s) const;
    // Refuses a write into what e names where its variable is locked (see TScriptLock); varArg: e is
    // given to a var parameter, which a loop's control variable may be.
    void CheckWritable(const TScriptExpr& e, const TScriptPos& where, bool varArg = false);
    void NoteClassUse(TScriptType* t);

private:
    void DeclareSystemTypes();
    void DeclareSystemNames();
};

} // namespace ScriptCompile
