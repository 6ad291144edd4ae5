#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

// while, repeat and for. Each round of a loop is a step of the run, counted when the round begins
// (after a while's test); the loop's own instructions run with the loop as the running statement.
namespace ScriptNodes {

namespace {

using namespace Detail;

// A loop whose test sits below its body, jumping back while the test gives again. enterAtTest: a while
// tests before the first round; a repeat steps into its first round at once.
void EmitTestedAtBottom(TCodeGen& g, TScriptStmt* body, TScriptExpr& cond, bool again, bool enterAtTest) {
    const TScriptStmt* self = g.Where();
    const TLabel top = g.NewLabel(), test = g.NewLabel(), end = g.NewLabel();
    if (enterAtTest)
        g.EmitJump(TOp::Jmp, test);
    else
        g.Emit(TOp::Step);
    g.Bind(top);
    g.PushLoop(end, test);
    g.Stmt(body);
    g.PopLoop();
    g.SetWhere(self);
    g.Bind(test);
    g.Branch(cond, again, top, true);
    g.Bind(end);
}

// The test at the bottom: each round is one jump back, which counts the round's step.
struct WhileNode final : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Body;
    bool Emit(TCodeGen& g) override {
        EmitTestedAtBottom(g, Body.get(), *Cond, true, true);
        return true;
    }
};

struct RepeatNode final : TScriptStmt {
    TScriptStmtPtr Body;
    TScriptExprPtr Cond;
    bool Emit(TCodeGen& g) override {
        EmitTestedAtBottom(g, Body.get(), *Cond, false, false);
        return true;
    }
};

// The bounds are taken once, into a counter and a limit of the loop's own; each round steps,
// stores the counter into the variable and runs the body.
struct ForNode final : TScriptStmt {
    TScriptExprPtr Var, From, To;
    TScriptStmtPtr Body;
    bool Down = false;
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        const size_t mark = g.Mark();
        const TReg i = g.Temp(TCat::Int), limit = g.Temp(TCat::Int);
        g.Into(*From, {i.Off, CatOf(From->Type)});
        g.Into(*To, {limit.Off, CatOf(To->Type)});
        const TLabel top = g.NewLabel(), next = g.NewLabel(), end = g.NewLabel();
        g.EmitJump(Down ? TOp::ForPrepDown : TOp::ForPrep, end, i.Off, limit.Off);
        // a variable of the frame is set by the instruction that goes round
        const TReg home = Var->Home(g);
        const bool fused =
            home.Valid() && home.Cat != TCat::Float && home.Cat != TCat::Str && home.Cat != TCat::Value;
        if (fused) {
            g.Emit(TOp::Step);
            g.Move(home, i);
        }
        g.Bind(top);
        if (!fused) {
            g.Emit(TOp::Step);
            g.Store(*Var, {i.Off, CatOf(Var->Type)}, false);
        }
        g.PushLoop(end, next);
        g.Stmt(Body.get());
        g.PopLoop();
        g.SetWhere(self);
        g.Bind(next);
        if (fused)
            g.EmitJump(Down ? TOp::ForNextDown : TOp::ForNext, top, i.Off, limit.Off).D = home.Off;
        else
            g.EmitJump(Down ? TOp::ForLoopDown : TOp::ForLoop, top, i.Off, limit.Off);
        g.Bind(end);
        g.Release(mark);
        return true;
    }
};

} // namespace

TScriptStmtPtr While(TScriptExprPtr cond, TScriptStmtPtr body) {
    auto n = std::make_unique<WhileNode>();
    n->Cond = std::move(cond);
    n->Body = std::move(body);
    return n;
}

TScriptStmtPtr Repeat(TScriptStmtPtr body, TScriptExprPtr cond) {
    auto n = std::make_unique<RepeatNode>();
    n->Body = std::move(body);
    n->Cond = std::move(cond);
    return n;
}

TScriptStmtPtr For(TScriptExprPtr var, TScriptExprPtr from, TScriptExprPtr to, bool down,
                   TScriptStmtPtr body) {
    auto n = std::make_unique<ForNode>();
    n->Var = std::move(var);
    n->From = std::move(from);
    n->To = std::move(to);
    n->Down = down;
    n->Body = std::move(body);
    return n;
}

} // namespace ScriptNodes
