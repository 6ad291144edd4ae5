#pragma once

#include "script/engine/compiler/script_compiler_context.h"

namespace ScriptCompile {

// Declarations and types: the program's sections, routines with their bodies, type expressions,
// routine headings and typed constants.
class TDeclCompiler {
public:
    explicit TDeclCompiler(TCompilerContext& c) : C(c) {}

    // The whole script: heading, declarations and the main block.
    void ParseProgram();
    TScriptType* ParseType(const QString& name);
    // "procedure X(...)", "function F(...): T", "constructor Create(...)" with directives.
    TScriptRoutine* ParseHeading(TScriptClass* cls);
    TScriptValue ParseConstValue();
    TScriptExprPtr ParseConstExpr();

private:
    // One section, routine or the main block; true when the program is complete.
    bool ParseTopLevel();
    void CheckForwards();
    // Runs one declaration; after an error it skips to the next one.
    template <typename F> void Guarded(F parse);
    // Skips a failed declaration up to its closing semicolon (kept: false) or up to the next
    // section, routine or block (true).
    bool SkipDeclaration();

    TScriptType* ParseEnumType(const QString& name, const TScriptPos& where);
    TScriptType* ParseSetType(const QString& name, const TScriptPos& where);
    TScriptType* ParseArrayType(const QString& name);
    TScriptType* ParseIndexType();
    TScriptType* ParseRecordType(const QString& name);
    TScriptType* ParseProcType(const QString& name, const TScriptPos& where);
    TScriptType* ParseSubrange(const QString& typeName);
    TScriptType* ParseNamedType(const QString& name);
    std::vector<TScriptParam> ParseParams();
    void ParseDirectives(TScriptRoutine* r);

    void ParseVarSection(bool global);
    void ParseVarEntry(bool global);
    void CheckDataSize(const TScriptType* t, const TScriptPos& where);
    // Returns the variable's slot.
    int DeclareVar(const QString& n, const TScriptPos& where, TScriptType* t, bool global);
    void ParseConstSection();
    void ParseConstEntry();
    // The value of a typed constant: nested lists for arrays, (Field: value; ...) for records.
    TScriptValue ParseTypedConst(TScriptType* t);
    TScriptValue ParseArrayConst(TScriptType* t);
    TScriptValue ParseRecordConst(TScriptType* t);
    void ParseTypeSection();
    void ParseTypeEntry();

    void ParseRoutine();
    TScriptRoutine* ForwardDeclaration(TScriptRoutine* r);
    void SkipBrokenRoutine(const QString& name);
    void CompileBody(TScriptRoutine* target, TScriptRoutine* heading);
    void DeclareParams(TScriptRoutine* target);
    void ParseLocalDeclarations();
    void HintUnused(const QHash<QString, Sym>& scope);

    TCompilerContext& C;
};

} // namespace ScriptCompile
