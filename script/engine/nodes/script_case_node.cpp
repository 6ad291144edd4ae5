/*
 * Compiles a case statement into one table-driven jump. The selector is computed into a register,
 * and a CaseI or CaseS instruction points at a table of integer ranges or string entries. Each
 * branch body then follows under its own label and ends in a jump to the end. Case builds the node
 * and picks string matching from the selector's type.
 */
#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

namespace ScriptNodes {

namespace {

using namespace Detail;

// One jump through a table of the labels (ranges searched, texts compared); the branches run with
// the case as the running statement.
struct CaseNode final : TScriptStmt {
    TScriptExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    TScriptStmtPtr Otherwise;
    bool IsString = false;
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        const size_t mark = g.Mark();
        const TReg sel = g.Value(*Selector);
        auto table = std::make_unique<ScriptVm::TCaseTable>();
        const size_t at = g.Pc();
        // The instruction holds a raw pointer to the table, and moving the unique_ptr into
        // AddCaseTable leaves that address unchanged.
        g.Emit(IsString ? TOp::CaseS : TOp::CaseI, sel.Off).P = table.get();
        g.Release(mark);
        // the targets are labels until the code is done
        std::vector<TLabel> labels;
        for (const TCaseBranch& b : Branches) {
            labels.push_back(g.NewLabel());
            for (const auto& [lo, hi] : b.Ranges) {
                // A string entry keeps only the low bound of its range, while an integer entry
                // keeps both bounds.
                if (IsString)
                    table->Texts.push_back({lo.S, labels.back().Id});
                else
                    table->Ranges.push_back({lo.I, hi.I, labels.back().Id});
            }
        }
        const TLabel otherwise = g.NewLabel(), end = g.NewLabel();
        table->Else = otherwise.Id;
        g.AddCaseTable(std::move(table), at);
        for (size_t k = 0; k < Branches.size(); ++k) {
            g.Bind(labels[k]);
            g.SetWhere(self);
            g.Stmt(Branches[k].Body.get());
            // Without this jump, a branch would run on into the next branch or into the otherwise
            // part.
            g.EmitJump(TOp::Jmp, end);
        }
        g.Bind(otherwise);
        g.SetWhere(self);
        g.Stmt(Otherwise.get());
        g.Bind(end);
        return true;
    }
};

} // namespace

TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<CaseNode>();
    n->IsString = selector->Type->Kind == K::String;
    n->Selector = std::move(selector);
    n->Branches = std::move(branches);
    n->Otherwise = std::move(otherwise);
    return n;
}

} // namespace ScriptNodes
