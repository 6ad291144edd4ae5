#pragma once

#include "script/engine/script_nodes.h"

// Statement nodes: assignments, control flow, jumps and exceptions. Each factory returns a node
// that owns its parts.
namespace ScriptNodes {

struct TCaseBranch {
    std::vector<std::pair<TScriptValue, TScriptValue>> Ranges; // low..high (strings: low only)
    TScriptStmtPtr Body;
};

struct TExceptHandler {
    TScriptClass* Class = nullptr; // nullptr: any
    int VarSlot = -1;              // slot of "E", -1 when unnamed
    bool VarGlobal = false;
    TScriptStmtPtr Body;
};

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
TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise);
TScriptStmtPtr Flow(TScriptFlow flow);
// A labelled statement (the statement may be null) and a jump to it; the label must stand directly
// in a block that encloses the jump.
TScriptStmtPtr Label(int id, TScriptStmtPtr stmt);
TScriptStmtPtr Goto(int id);
TScriptStmtPtr ExitWith(TScriptExprPtr resultTarget, TScriptExprPtr value);
TScriptStmtPtr TryExcept(TScriptStmtPtr body, std::vector<TExceptHandler> handlers, TScriptStmtPtr otherwise,
                         bool hasOn);
TScriptStmtPtr TryFinally(TScriptStmtPtr body, TScriptStmtPtr fin);
TScriptStmtPtr Raise(TScriptExprPtr obj); // nullptr: re-raise the current exception
TScriptStmtPtr Native(std::function<void(TScriptContext&)> fn, std::vector<TScriptExprPtr> keep = {});

// The exception "raise v" raises; EAccessViolation when v is nil.
EScriptRaise Raised(const TScriptValue& v);
// What "raise;" raises: the exception being handled, with the message its handler may have edited
// (Box: its object, for the run loop to go on with it), or as it was caught (Box null: the silent
// abort, an object of no exception class, one its handler freed). Raises when none is handled.
struct TReraise {
    std::exception_ptr Exception;
    std::shared_ptr<TScriptObjectBox> Box;
};
TReraise Reraised(TScriptContext& c);
// The exception an except part deals with, as an object the script can inspect.
std::shared_ptr<TScriptObjectBox> ExceptionBox(TScriptContext& c, std::exception_ptr ep);
// The same for the exception being caught (no rethrow to find out what it is).
std::shared_ptr<TScriptObjectBox> ExceptionBox(TScriptContext& c, const std::exception& e);

} // namespace ScriptNodes
