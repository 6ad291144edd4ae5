#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

// What the compiler builds from C++ functions: built-in routines as expressions and statements
// that run a function, owning the argument nodes the function refers to.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct LambdaNode final : TScriptExpr {
    std::function<TScriptValue(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    TScriptValue Eval(TScriptContext& c) override { return Fn(c); }
};

struct NativeStmtNode final : TScriptStmt {
    std::function<void(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    void Exec(TScriptContext& c) override { Fn(c); }
};

} // namespace

TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type,
                      std::vector<TScriptExprPtr> keep) {
    auto n = Make<LambdaNode>(type);
    n->Fn = std::move(fn);
    n->Keep = std::move(keep);
    return n;
}

TScriptStmtPtr Native(std::function<void(TScriptContext&)> fn, std::vector<TScriptExprPtr> keep) {
    auto n = std::make_unique<NativeStmtNode>();
    n->Fn = std::move(fn);
    n->Keep = std::move(keep);
    return n;
}

} // namespace ScriptNodes
