/*
 * Runs one compile of a script. Impl builds the shared TCompilerContext and the five compiler
 * parts, then points the context at each part so they can reach one another through it. Compile
 * sets up scopes in a fixed order: first the system scope, then registrations, then the script's
 * global scope with host variables. After that it starts the scanner and parses the program,
 * turning fatal stops and allocation failure into a quiet end of the compile.
 */
#include "script/engine/compiler/script_compiler.h"

#include "script/engine/compiler/script_compiler_context.h"
#include "script/engine/compiler/script_decl_compiler.h"
#include "script/engine/compiler/script_expr_compiler.h"
#include "script/engine/compiler/script_registrations.h"
#include "script/engine/compiler/script_stmt_compiler.h"
#include "script/engine/compiler/script_type_rules.h"

#include <new>

using namespace ScriptCompile;

// The shared context and the parts of the compiler, each knowing the others through the context.
struct TScriptCompiler::Impl {
    // C is declared first, so it is already constructed when each part below is given a reference
    // to it.
    TCompilerContext C;
    TRegistrations Reg{C};
    TDeclCompiler Decl{C};
    TTypeRules Rules{C};
    TExprCompiler Expr{C};
    TStmtCompiler Stmt{C};

    Impl(TScriptEngine& engine, TScriptProgram& program, bool debug, TScriptCompiler& owner)
        : C(engine, program, debug, owner) {
        C.Reg = &Reg;
        C.Decl = &Decl;
        C.Rules = &Rules;
        C.Expr = &Expr;
        C.Stmt = &Stmt;
    }
};

TScriptCompiler::TScriptCompiler(TScriptEngine& engine, TScriptProgram& program, bool debug)
    : D(std::make_unique<Impl>(engine, program, debug, *this)) {}

TScriptCompiler::~TScriptCompiler() = default;

void TScriptCompiler::Compile(const QString& script, const QString& module,
                              const TScriptIncludeResolver& resolver, const QStringList& defines) {
    TCompilerContext& c = D->C;
    // The native stack limit is taken here, on the thread that compiles.
    c.StackLimit = ScriptStack::Limit();
    c.SetupSystem();
    D->Reg.SetupRegistrations();
    c.Scopes.emplace_back(); // globals of the script
    D->Reg.DeclareHostVariables();
    QSet<QString> defs;
    // Defines are upper-cased so that conditional symbols match regardless of case.
    for (const QString& d : defines)
        defs.insert(d.toUpper());
    c.Scanner = std::make_unique<TScriptScanner>(script, module, resolver, defs);
    // Set only after registrations, so from here on declarations are marked as coming from the
    // script and get duplicate checks.
    c.InScript = true;
    try {
        c.Next();
        D->Decl.ParseProgram();
    } catch (const TFatalStop&) {
        // reported where it happened
    } catch (const TSilentAbort&) {
    } catch (const std::bad_alloc&) {
        // Allocation failure ends the compile with one error at the token being read.
        Errors.push_back({QStringLiteral("Out of memory"), c.Tok.Where});
    }
}
