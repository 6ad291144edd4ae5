#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

// Statement lists, labels and gotos, Break, Continue and Exit. These and the other statements that
// hold statements (if, loops, case, try) run only as the VM's code: each emits its instructions.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct BlockNode final : TScriptStmt {
    std::vector<TScriptStmtPtr> List;
    bool Emit(TCodeGen& g) override {
        g.List(List);
        return true;
    }
};

// A block of one statement: that statement, shown as running while it runs.
struct SingleNode final : TScriptStmt {
    TScriptStmtPtr S;
    bool Emit(TCodeGen& g) override {
        g.SetWhere(S.get());
        g.Stmt(S.get());
        return true;
    }
};

struct LabelNode final : TScriptStmt {
    int Id = 0;
    TScriptStmtPtr Stmt;
    bool Emit(TCodeGen& g) override {
        g.Bind(g.GotoLabel(Id));
        if (Stmt) {
            g.SetWhere(Stmt.get());
            g.Stmt(Stmt.get());
        }
        return true;
    }
};

// A jump counts as a step of the run: a loop made of gotos stops as other loops do.
struct GotoNode final : TScriptStmt {
    int Id = 0;
    bool Emit(TCodeGen& g) override {
        g.EmitJump(TOp::JmpStep, g.GotoLabel(Id));
        return true;
    }
};

struct FlowNode final : TScriptStmt {
    TScriptFlow F{};
    bool Emit(TCodeGen& g) override {
        g.Flow(F);
        return true;
    }
};

struct ExitWithNode final : TScriptStmt {
    TScriptStmtPtr Store;
    bool Emit(TCodeGen& g) override {
        g.Stmt(Store.get());
        g.Flow(TScriptFlow::Exit);
        return true;
    }
};

} // namespace

TScriptStmtPtr Block(std::vector<TScriptStmtPtr> list) {
    // one statement needs no list: only where it is for errors
    if (list.size() == 1 && !dynamic_cast<const LabelNode*>(list.front().get())) {
        auto n = std::make_unique<SingleNode>();
        n->S = std::move(list.front());
        return n;
    }
    auto n = std::make_unique<BlockNode>();
    n->List = std::move(list);
    return n;
}

TScriptStmtPtr Flow(TScriptFlow flow) {
    auto n = std::make_unique<FlowNode>();
    n->F = flow;
    return n;
}

TScriptStmtPtr Label(int id, TScriptStmtPtr stmt) {
    auto n = std::make_unique<LabelNode>();
    n->Id = id;
    n->Stmt = std::move(stmt);
    return n;
}

TScriptStmtPtr Goto(int id) {
    auto n = std::make_unique<GotoNode>();
    n->Id = id;
    return n;
}

TScriptStmtPtr ExitWith(TScriptExprPtr resultTarget, TScriptExprPtr value) {
    auto n = std::make_unique<ExitWithNode>();
    n->Store = Assign(std::move(resultTarget), std::move(value));
    return n;
}

} // namespace ScriptNodes
