/*
 * Builds the if statement node, which emits its condition as a branch taken when false, then the
 * then branch, and, when there is an else branch, a jump over it to the shared end label.
 */
#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

namespace ScriptNodes {

namespace {

using namespace Detail;

// The branches run with the if statement as the running one, unless they are blocks.
struct IfNode final : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Then, Else;
    bool Emit(TCodeGen& g) override {
        // Taken before the then branch is emitted, so the else branch can be put back under the if
        // statement.
        const TScriptStmt* self = g.Where();
        const TLabel otherwise = g.NewLabel(), end = g.NewLabel();
        // Without an else branch a false condition jumps straight to end.
        g.Branch(*Cond, false, Else ? otherwise : end);
        g.Stmt(Then.get());
        if (Else) {
            g.EmitJump(TOp::Jmp, end);
            g.Bind(otherwise);
            g.SetWhere(self);
            g.Stmt(Else.get());
        }
        g.Bind(end);
        return true;
    }
};

} // namespace

// otherwise may be null, leaving an if with no else branch.
TScriptStmtPtr If(TScriptExprPtr cond, TScriptStmtPtr then, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<IfNode>();
    n->Cond = std::move(cond);
    n->Then = std::move(then);
    n->Else = std::move(otherwise);
    return n;
}

} // namespace ScriptNodes
