#pragma once

#include "script/engine/script_engine.h"

#include <memory>

// A compile error with its position.
struct TScriptCompileError {
    QString Text;
    TScriptPos Where;
};

// Single-pass compiler: parses the script and builds the executable node tree with every name
// resolved to a slot, a routine or a constant, checking types on the way. Its parts (in
// namespace ScriptCompile) each compile one kind of construct: declarations and types,
// statements, expressions, built-ins.
class TScriptCompiler {
public:
    TScriptCompiler(TScriptEngine& engine, TScriptProgram& program, bool debug);
    ~TScriptCompiler();

    // Compiles registrations, host variables and the script. Errors of the script are collected in
    // Errors (the compiler goes on after each); a broken registration throws TScriptCompileError.
    void Compile(const QString& script, const QString& module, const TScriptIncludeResolver& resolver,
                 const QStringList& defines);

    std::vector<TScriptCompileError> Errors;
    std::vector<TScriptMessage> Hints;
    std::vector<TScriptDeclaration> Declarations;
    QStringList UsedClasses;

private:
    struct Impl;
    std::unique_ptr<Impl> D;
};
