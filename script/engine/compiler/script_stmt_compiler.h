#pragma once

#include "script/engine/compiler/script_compiler_context.h"

namespace ScriptCompile {

class TCaseLabels;

// Statements: control flow, assignments and calls, labels and gotos, and the recovery that lets
// the compile go on after a statement's error.
class TStmtCompiler {
public:
    explicit TStmtCompiler(TCompilerContext& c) : C(c) {}

    // begin ... end
    TScriptStmtPtr ParseCompound();
    void ParseLabelSection();
    // At the end of a routine (or the main block): every goto of it reaches a defined label.
    void CheckGotos(const TScriptRoutine* owner);

private:
    // What a failed statement leaves to undo.
    struct StatementState {
        size_t Scopes, Withs;
        int LoopDepth, Open;
    };
    // Labels and gotos: a label stands directly in one statement list; a goto may reach it from
    // that list or from any list nested in it.
    struct LabelInfo {
        QString Name;
        const TScriptRoutine* Owner = nullptr;
        int List = -1; // the statement list it stands in, once defined
    };
    struct GotoUse {
        int Label = 0;
        std::vector<int> Lists; // the statement lists around the goto
        int Try = 0;
        TScriptPos Where;
    };

    TScriptStmtPtr ParseStatement();
    TScriptStmtPtr ParseStatementInner();
    std::vector<TScriptStmtPtr> ParseStatementList(TScriptTok end);
    TScriptStmtPtr ParseIf();
    TScriptStmtPtr ParseWhile();
    TScriptStmtPtr ParseRepeat();
    TScriptStmtPtr ParseFor();
    TScriptStmtPtr ParseCase();
    ScriptNodes::TCaseBranch ParseCaseBranch(bool isStr, TCaseLabels& seen);
    int64_t CaseOrdinal(const TScriptValue& v, const TScriptPos& where);
    TScriptStmtPtr ParseTry();
    TScriptStmtPtr ParseExcept(TScriptStmtPtr body);
    ScriptNodes::TExceptHandler ParseHandler();
    TScriptStmtPtr ParseWith();
    TScriptStmtPtr OpenWith(TScriptExprPtr e, const TScriptPos& where);
    TScriptStmtPtr ParseRaise(const TScriptPos& where);
    TScriptStmtPtr ParseSimpleStatement(const TScriptPos& where);
    TScriptStmtPtr ParseFlow(TScriptFlow flow, const TScriptPos& where);
    TScriptStmtPtr ParseExit(const TScriptPos& where);
    TScriptStmtPtr CallStatement(Operand o, const TScriptPos& where);
    TScriptExprPtr CondExpr();

    TScriptStmtPtr ParseAssignment(Operand o, const TScriptPos& where);
    TScriptExprPtr AssignTarget(Operand& o, const TScriptPos& where);
    bool AddsToItself(const Operand& o);
    TScriptStmtPtr ParseAppend(TScriptExprPtr target, const Operand& o, const TScriptPos& vwhere);
    TScriptStmtPtr ParseAccumulate(TScriptExprPtr target, const Operand& o, const TScriptPos& vwhere);
    TScriptExprPtr SelfValue(const Operand& o) const;
    // An expression assigned to a target of the given type: a routine named alone becomes a
    // procedure value when the target is procedural.
    TScriptExprPtr ParseValueFor(TScriptType* target);
    bool IsStatementEnd() const;

    QString LabelKey() const;
    TScriptStmtPtr ParseLabelled(int id, int list, const TScriptPos& where);
    TScriptStmtPtr ParseGoto(const TScriptPos& where);

    StatementState SaveStatementState() const;
    // Skips the rest of a failed statement, including the blocks it opened. True when the next
    // statement of the list follows; false at the end of the list. A declaration or the end of
    // the text ends the whole statement part.
    bool RecoverStatement(const StatementState& saved);
    // Skips to the semicolon, else (when asked) or block end that follows the failed statement.
    void SkipStatementRest(const StatementState& saved, bool stopAtElse);
    // A statement that is one part of a larger one (a branch of if or case, an exception
    // handler): after an error only that part is skipped.
    TScriptStmtPtr ParsePartStatement(bool stopAtElse);

    TCompilerContext& C;
    std::vector<int> ListTry; // the try part each statement list stands in (0: none)
    int TryPart = 0;
    int TryParts = 0;
    std::vector<LabelInfo> Labels;
    std::vector<GotoUse> Gotos;
    std::vector<int> ListStack;
    int ListCount = 0;
    int DirectList = -1; // the list whose next statement is being parsed
};

} // namespace ScriptCompile
