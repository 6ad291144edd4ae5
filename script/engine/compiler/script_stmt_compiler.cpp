/*
 * Parses statements into statement nodes, one recursive-descent method per statement kind, all
 * reading tokens and scopes through the shared context C. ParseStatementList drives each sequence
 * of statements and recovers from an error by reporting it, restoring the scope, with, loop-depth
 * and open-block counters saved before the statement, and skipping to the next semicolon. Labels
 * and gotos are recorded while a body is parsed and checked afterwards by CheckGotos, against the
 * ids of the statement lists that enclose each goto and the try part it sits in. Assignments of
 * the form v := v + x become append or accumulate nodes. A with statement keeps each record or
 * object in a slot that a try-finally releases.
 */
#include "script/engine/compiler/script_stmt_compiler.h"

#include "script/engine/compiler/script_builtins.h"
#include "script/engine/compiler/script_decl_compiler.h"
#include "script/engine/compiler/script_expr_compiler.h"
#include "script/engine/compiler/script_type_rules.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
using VK = TScriptValueKind;
namespace N = ScriptNodes;

} // namespace

// Stamps the statement with the position of its first token. Statements that contain other
// statements (begin, if, the loops, case, try, with) are handed to C.Checkpoint with their node;
// simple ones are returned as parsed.
TScriptStmtPtr TStmtCompiler::ParseStatement() {
    const TScriptPos where = C.Tok.Where;
    TNestingScope nest(C.StmtDepth);
    ++C.StmtDepth;
    C.EnterNesting();
    const bool nests = C.Tok.Kind == T::KwBegin || C.Tok.Kind == T::KwIf || C.Tok.Kind == T::KwWhile ||
                       C.Tok.Kind == T::KwRepeat || C.Tok.Kind == T::KwFor || C.Tok.Kind == T::KwCase ||
                       C.Tok.Kind == T::KwTry || C.Tok.Kind == T::KwWith;
    TScriptStmtPtr s = ParseStatementInner();
    if (s)
        s->Where = where;
    return nests ? C.Checkpoint(std::move(s)) : std::move(s);
}

TScriptStmtPtr TStmtCompiler::ParseStatementInner() {
    const TScriptPos where = C.Tok.Where;
    const int direct = DirectList;
    // DirectList is read and reset before anything else is parsed, so only a statement parsed
    // directly by ParseStatementList sees its list id. A statement nested in an if branch or loop
    // body sees -1, and a label there is rejected by ParseLabelled.
    DirectList = -1;
    // "name:" or "123:" starts a labelled statement only when its key resolves to a label symbol;
    // any other identifier followed by a colon falls through to the switch.
    if ((C.Tok.Kind == T::Ident || C.Tok.Kind == T::IntLit) && C.PeekTok().Kind == T::Colon)
        if (const Sym* s = C.Lookup(LabelKey()); s && s->K == Sym::kLabel)
            return ParseLabelled(s->Slot, direct, where);
    switch (C.Tok.Kind) {
    case T::KwBegin:
        return ParseCompound();
    case T::KwIf:
        return ParseIf();
    case T::KwWhile:
        return ParseWhile();
    case T::KwRepeat:
        return ParseRepeat();
    case T::KwFor:
        return ParseFor();
    case T::KwCase:
        return ParseCase();
    case T::KwTry:
        return ParseTry();
    case T::KwWith:
        return ParseWith();
    case T::KwRaise:
        return ParseRaise(where);
    // These tokens follow an empty statement. The null result is dropped by ParseStatementList,
    // and the token is left for the caller to match.
    case T::Semicolon:
    case T::KwEnd:
    case T::KwUntil:
    case T::KwExcept:
    case T::KwFinally:
    case T::KwElse:
        return nullptr;
    case T::Ident:
    case T::LParen:
        return ParseSimpleStatement(where);
    default:
        C.Fail(QStringLiteral("Syntax error"));
    }
}

// The then branch is parsed with stopAtElse set, so an error inside it skips only up to a
// following else, and the else branch is still parsed.
TScriptStmtPtr TStmtCompiler::ParseIf() {
    C.Next();
    TScriptExprPtr cond = CondExpr();
    C.Expect(T::KwThen);
    TScriptStmtPtr th = ParsePartStatement(true);
    TScriptStmtPtr el;
    if (C.Accept(T::KwElse))
        el = ParsePartStatement(false);
    return N::If(std::move(cond), std::move(th), std::move(el));
}

TScriptStmtPtr TStmtCompiler::ParseWhile() {
    C.Next();
    TScriptExprPtr cond = CondExpr();
    C.Expect(T::KwDo);
    // LoopDepth counts the loops around the body, so ParseFlow accepts Break and Continue only
    // inside one.
    ++C.LoopDepth;
    TScriptStmtPtr body = ParseStatement();
    --C.LoopDepth;
    return N::While(std::move(cond), std::move(body));
}

TScriptStmtPtr TStmtCompiler::ParseRepeat() {
    C.Next();
    // Open is raised for the repeat as for a block: if a statement inside fails, SkipStatementRest
    // learns from it how many until or end tokens still belong to statements that were opened.
    ++C.Open;
    ++C.LoopDepth;
    std::vector<TScriptStmtPtr> list = ParseStatementList(T::KwUntil);
    --C.LoopDepth;
    C.Expect(T::KwUntil);
    --C.Open;
    TScriptExprPtr cond = CondExpr();
    return N::Repeat(N::Block(std::move(list)), std::move(cond));
}

// "raise E" or, without an object, the exception being handled raised again.
TScriptStmtPtr TStmtCompiler::ParseRaise(const TScriptPos& where) {
    C.Next();
    if (C.Tok.Kind == T::Semicolon || C.Tok.Kind == T::KwEnd || C.Tok.Kind == T::KwElse ||
        C.Tok.Kind == T::KwExcept || C.Tok.Kind == T::KwFinally || C.Tok.Kind == T::KwUntil)
        return N::Raise(nullptr);
    TScriptExprPtr e = C.Expr->ParseExpr();
    if (e->Type->Kind != K::Class)
        C.Fail(QStringLiteral("Class type expected"), where);
    return N::Raise(std::move(e));
}

// A goto, Exit, Break or Continue, an assignment or a call.
TScriptStmtPtr TStmtCompiler::ParseSimpleStatement(const TScriptPos& where) {
    if (C.Tok.Kind == T::Ident && C.Tok.Upper == QLatin1String("GOTO") && !C.Lookup(C.Tok.Upper))
        return ParseGoto(where);
    if (C.Tok.Kind == T::Ident)
        if (const Sym* s = C.Lookup(C.Tok.Upper);
            s && s->K == Sym::kBuiltin && s->Builtin->Flow != TScriptFlow::None)
            return ParseFlow(s->Builtin->Flow, where);
    Operand o = C.Expr->ParseDesignator();
    if (C.Accept(T::Assign))
        return ParseAssignment(std::move(o), where);
    return CallStatement(std::move(o), where);
}

TScriptStmtPtr TStmtCompiler::ParseFlow(TScriptFlow flow, const TScriptPos& where) {
    C.Next();
    if (flow == TScriptFlow::Exit)
        return ParseExit(where);
    // Exit is valid anywhere; Break and Continue need LoopDepth above zero, which only the loop
    // parsers raise.
    if (C.LoopDepth == 0)
        C.Fail(QStringLiteral("'%1' outside a loop").arg(flow == TScriptFlow::Break ? "Break" : "Continue"),
               where);
    return N::Flow(flow);
}

// Exit, or Exit(value) in a function.
TScriptStmtPtr TStmtCompiler::ParseExit(const TScriptPos& where) {
    if (!C.Accept(T::LParen))
        return N::Flow(TScriptFlow::Exit);
    if (!C.Cur || C.Cur->ResultSlot < 0)
        C.Fail(QStringLiteral("Invalid number of parameters"), where);
    TScriptExprPtr v = C.Rules->Coerce(C.Expr->ParseExpr(), C.Cur->Result, where);
    C.Expect(T::RParen);
    return N::ExitWith(N::LocalVar(C.Cur->ResultSlot, C.Cur->Result, false), std::move(v));
}

// A designator standing alone: a call, with or without its arguments.
TScriptStmtPtr TStmtCompiler::CallStatement(Operand o, const TScriptPos& where) {
    switch (o.K) {
    case Operand::Value:
        if (o.E->Type && o.E->Type->Kind == K::Procedure) {
            std::vector<TScriptExprPtr> none;
            return N::ExprStmt(C.Expr->CallProcValue(std::move(o.E), none, where));
        }
        return N::ExprStmt(std::move(o.E));
    case Operand::Routines: {
        std::vector<TScriptExprPtr> none;
        return N::ExprStmt(C.Expr->CallRoutines(o, none, where));
    }
    case Operand::BuiltinRoutine:
        C.Fail(QStringLiteral("Invalid number of parameters"), where);
    default:
        C.Fail(QStringLiteral("Syntax error"), where);
    }
}

// Integer labels are keyed by their number, so 007 and 7 both give the key "7" and are the same
// label. Identifier labels are keyed by their upper-case text.
QString TStmtCompiler::LabelKey() const {
    return C.Tok.Kind == T::IntLit ? QString::number(C.Tok.IntValue) : C.Tok.Upper;
}

// Each label gets the next index into Labels as its slot. It is stored with its name for messages,
// the routine being compiled as owner, and List -1 until the labelled statement is parsed.
void TStmtCompiler::ParseLabelSection() {
    C.Next();
    do {
        const TScriptPos where = C.Tok.Where;
        if (C.Tok.Kind != T::Ident && C.Tok.Kind != T::IntLit)
            C.Fail(QStringLiteral("Identifier expected"));
        Sym s;
        s.K = Sym::kLabel;
        s.Slot = static_cast<int>(Labels.size());
        Labels.push_back({C.Tok.Kind == T::IntLit ? LabelKey() : C.Tok.Text, C.Cur, -1});
        // The label is declared under LabelKey, the same key that ParseStatementInner and
        // ParseGoto look up.
        C.Declare(LabelKey(), s, where);
        C.Next();
    } while (C.Accept(T::Comma));
    C.Expect(T::Semicolon);
}

// The label must belong to this routine, stand directly in a statement list and not have been
// placed before. Its list id is then recorded, and the two Next calls pass over the label and its
// colon.
TScriptStmtPtr TStmtCompiler::ParseLabelled(int id, int list, const TScriptPos& where) {
    LabelInfo& l = Labels[static_cast<size_t>(id)];
    if (l.Owner != C.Cur)
        C.Fail(QStringLiteral("Label '%1' is not declared in this routine").arg(l.Name), where);
    if (list < 0)
        C.Fail(QStringLiteral("Label '%1' must stand in a statement list").arg(l.Name), where);
    if (l.List >= 0)
        C.Fail(QStringLiteral("Label '%1' already defined").arg(l.Name), where);
    l.List = list;
    C.Next();
    C.Next();
    return N::Label(id, ParseStatement());
}

TScriptStmtPtr TStmtCompiler::ParseGoto(const TScriptPos& where) {
    C.Next();
    const Sym* s = C.Tok.Kind == T::Ident || C.Tok.Kind == T::IntLit ? C.Lookup(LabelKey()) : nullptr;
    if (!s || s->K != Sym::kLabel)
        C.Fail(QStringLiteral("Label expected"));
    if (Labels[static_cast<size_t>(s->Slot)].Owner != C.Cur)
        C.Fail(QStringLiteral("Label '%1' is not declared in this routine")
                   .arg(Labels[static_cast<size_t>(s->Slot)].Name));
    // The goto keeps a copy of the ids of the lists enclosing it, and the current try part. The
    // label may still be placed later in the routine, so the check waits for CheckGotos.
    Gotos.push_back({s->Slot, ListStack, TryPart, where});
    C.Next();
    return N::Goto(s->Slot);
}

// For each goto whose label belongs to owner, the label must have been placed, its list must
// enclose the goto, and both must be in the same try part. For example, a goto with list stack {1,
// 3} may reach a label in list 1 or 3, but not one in list 2. A goto to a label in a list it does
// not share is reported as jumping into that statement.
void TStmtCompiler::CheckGotos(const TScriptRoutine* owner) {
    auto mine = [&](const GotoUse& g) { return Labels[static_cast<size_t>(g.Label)].Owner == owner; };
    for (const GotoUse& g : Gotos) {
        if (!mine(g))
            continue;
        const LabelInfo& l = Labels[static_cast<size_t>(g.Label)];
        if (l.List < 0)
            C.Report(QStringLiteral("Label '%1' is not defined").arg(l.Name), g.Where);
        else if (std::find(g.Lists.begin(), g.Lists.end(), l.List) == g.Lists.end())
            C.Report(QStringLiteral("Goto cannot jump into the statement of label '%1'").arg(l.Name),
                     g.Where);
        else if (ListTry[static_cast<size_t>(l.List)] != g.Try)
            C.Report(QStringLiteral("Goto leads into or out of a try statement"), g.Where);
    }
    // The gotos just checked are removed, so a later call for another routine checks only its own.
    Gotos.erase(std::remove_if(Gotos.begin(), Gotos.end(), mine), Gotos.end());
}

TScriptExprPtr TStmtCompiler::CondExpr() {
    const TScriptPos where = C.Tok.Where;
    TScriptExprPtr e = C.Expr->ParseExpr();
    // Variant conditions are accepted and converted by Coerce; any other non-Boolean type is a
    // mismatch.
    if (e->Type->Kind != K::Boolean && e->Type->Kind != K::Variant)
        C.Mismatch(C.tBoolean, e->Type, where);
    return C.Rules->Coerce(std::move(e), C.tBoolean, where);
}

TScriptStmtPtr TStmtCompiler::ParseAssignment(Operand o, const TScriptPos& where) {
    TScriptExprPtr target = AssignTarget(o, where);
    C.CheckWritable(*target, where);
    const TScriptPos vwhere = C.Tok.Where;
    // The in-place forms are tried first, while the token after := is still the variable's own
    // name. Each one consumes its own right-hand side.
    if (target->Type == C.tString && AddsToItself(o))
        return ParseAppend(std::move(target), o, vwhere);
    if (target->Type->IsInteger() && AddsToItself(o))
        return ParseAccumulate(std::move(target), o, vwhere);
    TScriptExprPtr value = ParseValueFor(target->Type);
    // A property is written at run time through its Write. The node captures raw pointers to the
    // target and value, which stay valid because both are moved into keep, which the native node
    // owns.
    if (auto* p = dynamic_cast<PropNode*>(target.get())) {
        if (p->Info.Def->Access == TScriptAccess::Read)
            C.Fail(QStringLiteral("Property '%1' is read-only").arg(p->Name), where);
        value = C.Rules->Coerce(std::move(value), p->Type, vwhere);
        PropNode* pn = p;
        TScriptExpr* v = value.get();
        std::vector<TScriptExprPtr> keep;
        keep.push_back(std::move(target));
        keep.push_back(std::move(value));
        return N::Native([pn, v](TScriptContext& c) { pn->Write(c, v->Eval(c)); }, std::move(keep));
    }
    // s[i] := c stores a character into a string. The string itself must be assignable and
    // writable, and the value is coerced to Char.
    if (auto* se = dynamic_cast<StrElemExpr*>(target.get())) {
        if (!se->Str->Assignable())
            C.Fail(QStringLiteral("Variable expected"), where);
        C.CheckWritable(*se->Str, where);
        value = C.Rules->Coerce(std::move(value), C.tChar, vwhere);
        return N::StrCharAssign(std::move(se->Str), std::move(se->Idx), std::move(value));
    }
    if (!target->Assignable())
        C.Fail(QStringLiteral("Variable expected"), where);
    value = C.Rules->Coerce(std::move(value), target->Type, vwhere);
    // StoreInto may supply its own store statement for the target; otherwise a plain Assign is
    // built.
    if (TScriptStmtPtr s = StrElemExpr::StoreInto(target, value))
        return s;
    return N::Assign(std::move(target), std::move(value));
}

// What an assignment stores into: a variable, a selector, or the result of the function being
// compiled when it is named.
TScriptExprPtr TStmtCompiler::AssignTarget(Operand& o, const TScriptPos& where) {
    if (o.K == Operand::Routines && C.Cur && C.Cur->ResultSlot >= 0 &&
        std::find(o.Rs.begin(), o.Rs.end(), C.Cur) != o.Rs.end() && !o.E)
        return N::LocalVar(C.Cur->ResultSlot, C.Cur->Result, false);
    if (o.K != Operand::Value)
        C.Fail(QStringLiteral("Variable expected"), where);
    if (!o.E->Type) // a procedure's call has no value to store into
        C.Fail(QStringLiteral("Argument cannot be assigned to"), where);
    return std::move(o.E);
}

// "v := v + ...", with v a variable named alone on both sides.
bool TStmtCompiler::AddsToItself(const Operand& o) {
    return o.Plain && C.Tok.Kind == T::Ident && C.Tok.Upper == o.Name.toUpper() &&
           C.PeekTok().Kind == T::Plus;
}

// s := s + x appends in place.
TScriptStmtPtr TStmtCompiler::ParseAppend(TScriptExprPtr target, const Operand& o, const TScriptPos& vwhere) {
    C.Next();
    C.Next();
    TScriptExprPtr rest = C.Expr->ParseExprAsValue(C.Expr->ParseSimple());
    if ((rest->Type->Kind == K::String || rest->Type->Kind == K::Char) && IsStatementEnd())
        return N::Append(std::move(target), C.Rules->Coerce(std::move(rest), C.tString, vwhere));
    TScriptExprPtr sum = C.Expr->BinaryOp(N::Op::Add, SelfValue(o), std::move(rest), vwhere);
    return N::Assign(std::move(target), C.Rules->Coerce(std::move(sum), C.tString, vwhere));
}

// i := i + x adds in place (integer addition is associative modulo the type's size). Only a single
// term is added so: the further operators of i := i + a - b or i := i + a xor b apply to i + a,
// at the size of that sum (an Int64 i makes a - b an Int64 subtraction, not an Integer one).
TScriptStmtPtr TStmtCompiler::ParseAccumulate(TScriptExprPtr target, const Operand& o,
                                              const TScriptPos& vwhere) {
    // Only a term is parsed, so "i := i + 2 * j" gives rest 2 * j; when it is an integer and the
    // statement ends there, it is widened to Int64 and accumulated.
    C.Next();
    C.Next();
    TScriptExprPtr rest = C.Expr->ParseExprAsValue(C.Expr->ParseTerm());
    if (rest->Type->IsInteger() && IsStatementEnd())
        return N::Accumulate(std::move(target), C.Rules->Coerce(std::move(rest), C.tInt64, vwhere));
    // Otherwise i + rest is built, and ParseSimpleAfter continues with any further additive
    // operators. A relational operator left over means the sum is not of the target's type, which
    // is reported as a mismatch.
    TScriptExprPtr sum = C.Expr->BinaryOp(N::Op::Add, SelfValue(o), std::move(rest), vwhere);
    sum = C.Expr->ParseExprAsValue(C.Expr->ParseSimpleAfter(std::move(sum), vwhere));
    if (!IsStatementEnd())
        C.Mismatch(target->Type, sum->Type, vwhere);
    TScriptType* type = target->Type;
    return N::Assign(std::move(target), C.Rules->Coerce(std::move(sum), type, vwhere));
}

// The variable of "v := v + x" read on the right-hand side.
TScriptExprPtr TStmtCompiler::SelfValue(const Operand& o) const {
    // The name is looked up again for a new node, because the target node was moved into the
    // statement being built.
    return C.VarNode(*C.Lookup(o.Name.toUpper()));
}

// For a procedure-typed target, a bare routine name ending the statement is taken as the routine
// itself, fitted to the target's signature by RoutineValue, rather than called. Anything else
// continues as an ordinary expression from the operand already parsed.
TScriptExprPtr TStmtCompiler::ParseValueFor(TScriptType* target) {
    if (!target || target->Kind != K::Procedure)
        return C.Expr->ParseExpr();
    const TScriptPos where = C.Tok.Where;
    Operand o = C.Expr->ParseRelational();
    if (o.K == Operand::Routines && !o.E && IsStatementEnd())
        return C.Expr->RoutineValue(o, target, where);
    return C.Expr->ParseExprAsValue(std::move(o));
}

bool TStmtCompiler::IsStatementEnd() const {
    return C.Tok.Kind == T::Semicolon || C.Tok.Kind == T::KwEnd || C.Tok.Kind == T::KwElse ||
           C.Tok.Kind == T::KwUntil || C.Tok.Kind == T::KwExcept || C.Tok.Kind == T::KwFinally ||
           C.Tok.Kind == T::Eof;
}

TScriptStmtPtr TStmtCompiler::ParseCompound() {
    C.Expect(T::KwBegin);
    ++C.Open;
    std::vector<TScriptStmtPtr> list = ParseStatementList(T::KwEnd);
    C.Expect(T::KwEnd);
    --C.Open;
    return N::Block(std::move(list));
}

// Each list gets a fresh id. ListTry[id] records the try part it lies in, and ListStack holds the
// ids of the enclosing lists for gotos. PopList takes this id off the stack however the loop
// exits; ListTry keeps its entry, since it is indexed by id.
std::vector<TScriptStmtPtr> TStmtCompiler::ParseStatementList(T end) {
    std::vector<TScriptStmtPtr> list;
    const int id = ListCount++;
    ListTry.push_back(TryPart);
    ListStack.push_back(id);
    struct PopList {
        std::vector<int>& Stack;
        ~PopList() { Stack.pop_back(); }
    } pop{ListStack};
    for (;;) {
        // The counters are saved before each statement so that an error can put them back before
        // skipping its rest.
        const StatementState saved = SaveStatementState();
        try {
            DirectList = id;
            TScriptStmtPtr s = ParseStatement();
            if (s)
                list.push_back(std::move(s));
            if (C.Accept(T::Semicolon))
                continue;
            // A list that ends at end also stops before except or finally, because a try body is
            // parsed as a list ending at end.
            if (C.Tok.Kind == end ||
                (end == T::KwEnd && (C.Tok.Kind == T::KwExcept || C.Tok.Kind == T::KwFinally)))
                break;
            if (C.Tok.Kind == T::Eof)
                C.Fail(C.TokName(end) + " expected");
            C.Fail(QStringLiteral("Semicolon (';') expected"));
        } catch (const TScriptCompileError& e) {
            C.Report(e.Text, e.Where);
            if (!RecoverStatement(saved))
                break;
        } catch (const TSilentAbort&) {
            if (!RecoverStatement(saved))
                break;
        } catch (const EScriptError& e) {
            // a constant that cannot be evaluated
            C.Report(e.Message(), C.Tok.Where);
            if (!RecoverStatement(saved))
                break;
        }
    }
    return list;
}

TStmtCompiler::StatementState TStmtCompiler::SaveStatementState() const {
    return {C.Scopes.size(), C.Withs.size(), C.LoopDepth, C.Open};
}

bool TStmtCompiler::RecoverStatement(const StatementState& saved) {
    SkipStatementRest(saved, false);
    return C.Accept(T::Semicolon);
}

// depth starts at the number of blocks the failing statement opened and did not close. If a case
// header fails after ParseCase raised Open, depth is 1: semicolons between branches are passed,
// the case's end brings depth to 0, and the next semicolon stops the skip. Reaching end of file or
// a declaration ends the skip with a silent abort to the enclosing handler.
void TStmtCompiler::SkipStatementRest(const StatementState& saved, bool stopAtElse) {
    C.Scopes.resize(saved.Scopes);
    C.Withs.resize(saved.Withs);
    C.LoopDepth = saved.LoopDepth;
    int depth = C.Open - saved.Open;
    C.Open = saved.Open;
    for (;; C.Next()) {
        if (C.Tok.Kind == T::Eof || C.IsDeclarationStart(C.Tok.Kind))
            throw TSilentAbort{};
        if (C.OpensBlock(C.Tok.Kind)) {
            ++depth;
        } else if (C.Tok.Kind == T::KwEnd || C.Tok.Kind == T::KwUntil) {
            if (depth == 0)
                return;
            --depth;
        } else if (depth == 0 && (C.Tok.Kind == T::KwExcept || C.Tok.Kind == T::KwFinally ||
                                  C.Tok.Kind == T::Semicolon || (stopAtElse && C.Tok.Kind == T::KwElse))) {
            return;
        }
    }
}

// Used for if branches, case branches and handler bodies. An error is reported, the rest of the
// statement skipped, and an empty statement returned, so the enclosing statement goes on.
// stopAtElse lets a then branch stop before its else.
TScriptStmtPtr TStmtCompiler::ParsePartStatement(bool stopAtElse) {
    const StatementState saved = SaveStatementState();
    try {
        return ParseStatement();
    } catch (const TScriptCompileError& e) {
        C.Report(e.Text, e.Where);
    } catch (const TSilentAbort&) {
    } catch (const EScriptError& e) {
        C.Report(e.Message(), C.Tok.Where);
    }
    SkipStatementRest(saved, stopAtElse);
    return nullptr;
}

// The control variable must be a visible ordinal variable. A variable already controlling an
// enclosing loop, or a const parameter, is rejected through CheckWritable. Both bounds are coerced
// to the variable's type.
TScriptStmtPtr TStmtCompiler::ParseFor() {
    C.Next();
    const TScriptPos where = C.Tok.Where;
    const QString name = C.ExpectIdent();
    const Sym* s = C.Lookup(name.toUpper());
    if (!s || s->K != Sym::kVar)
        C.Fail(QStringLiteral("Variable expected"), where);
    C.CheckPoison(s->Type);
    s->Used = true;
    if (s->InFor || s->ReadOnly) // a loop on the variable of an enclosing loop, or a const parameter
        C.CheckWritable(*C.VarNode(*s), where);
    if (!s->Type->IsOrdinal())
        C.Mismatch(QStringLiteral("ordinal type"), s->Type, where);
    TScriptType* vt = s->Type;
    TScriptExprPtr v = C.VarNode(*s);
    C.Expect(T::Assign);
    TScriptExprPtr from = C.Rules->Coerce(C.Expr->ParseExpr(), vt, where);
    bool down = false;
    if (C.Accept(T::KwDownto))
        down = true;
    else
        C.Expect(T::KwTo);
    TScriptExprPtr to = C.Rules->Coerce(C.Expr->ParseExpr(), vt, where);
    C.Expect(T::KwDo);
    ++C.LoopDepth;
    // the body may not write the variable; looked up again after it, as its scope may have grown
    s->InFor = true;
    const QString upper = name.toUpper();
    // InFor is cleared again whether the body parses or throws, so the variable is writable once
    // the loop is done.
    auto unlock = [&] {
        if (const Sym* again = C.Lookup(upper))
            again->InFor = false;
    };
    TScriptStmtPtr body;
    try {
        body = ParseStatement();
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    --C.LoopDepth;
    return N::For(std::move(v), std::move(from), std::move(to), down, std::move(body));
}

// A one-character string label counts as that character's code. Longer strings and floats are not
// ordinal, and every other value goes through ToInt.
int64_t TStmtCompiler::CaseOrdinal(const TScriptValue& v, const TScriptPos& where) {
    if (v.Kind == VK::Str && v.S.size() == 1)
        return v.S[0].unicode();
    if (v.Kind == VK::Str || v.Kind == VK::Float)
        C.Fail(QStringLiteral("Type mismatch: '%1' is no ordinal value").arg(v.ToStr()), where);
    return v.ToInt();
}

// The labels of one case statement so far: a value may label one branch only.
class TCaseLabels {
public:
    // False when some value of lo..hi already has a branch.
    bool AddRange(int64_t lo, int64_t hi) {
        if (lo > hi)
            return true; // labels no value
        // upper_bound finds the first range starting above hi; its predecessor is the last one
        // starting at or before hi. Because ranges never overlap, that one has the greatest high,
        // and lo..hi meets a range only if that high is at least lo. With {1..3, 10..12}, 4..9 is
        // added, while 2..5 is refused because 3 >= 2.
        auto it = FRanges.upper_bound(hi);
        if (it != FRanges.begin() && std::prev(it)->second >= lo)
            return false;
        FRanges.emplace(lo, hi);
        return true;
    }
    // Text labels are compared whole; a string case gets no range check.
    bool AddText(const QString& text) {
        if (FTexts.contains(text))
            return false;
        FTexts.insert(text);
        return true;
    }

private:
    std::map<int64_t, int64_t> FRanges; // low -> high, none overlapping
    QSet<QString> FTexts;
};

TScriptStmtPtr TStmtCompiler::ParseCase() {
    C.Next();
    ++C.Open;
    const TScriptPos where = C.Tok.Where;
    TScriptExprPtr sel = C.Expr->ParseExpr();
    TScriptType* st = sel->Type;
    // A Variant selector is converted to String, so its labels are treated as texts.
    if (!st->IsOrdinal() && st->Kind != K::String && st->Kind != K::Variant)
        C.Mismatch(QStringLiteral("ordinal type"), st, where);
    if (st->Kind == K::Variant)
        sel = C.Rules->Coerce(std::move(sel), C.tString, where);
    const bool isStr = sel->Type->Kind == K::String;
    C.Expect(T::KwOf);
    std::vector<N::TCaseBranch> branches;
    TScriptStmtPtr otherwise;
    TCaseLabels seen;
    // Branches are read until end or else; a branch without a following semicolon ends the list.
    while (C.Tok.Kind != T::KwEnd && C.Tok.Kind != T::KwElse) {
        branches.push_back(ParseCaseBranch(isStr, seen));
        if (!C.Accept(T::Semicolon))
            break;
    }
    if (C.Accept(T::KwElse))
        otherwise = N::Block(ParseStatementList(T::KwEnd));
    C.Expect(T::KwEnd);
    --C.Open;
    return N::Case(std::move(sel), std::move(branches), std::move(otherwise));
}

// "1, 3..5: statement"; labels of a string case are texts.
ScriptNodes::TCaseBranch TStmtCompiler::ParseCaseBranch(bool isStr, TCaseLabels& seen) {
    N::TCaseBranch b;
    do {
        const TScriptPos lwhere = C.Tok.Where;
        TScriptValue lo = C.Decl->ParseConstValue();
        TScriptValue hi = lo;
        if (C.Accept(T::DotDot))
            hi = C.Decl->ParseConstValue();
        if (isStr) {
            lo = TScriptValue::Str(lo.Kind == VK::Int ? QString(QChar(static_cast<char16_t>(lo.I)))
                                                      : lo.ToStr());
        } else {
            lo = TScriptValue::Int(CaseOrdinal(lo, lwhere));
            hi = TScriptValue::Int(CaseOrdinal(hi, lwhere));
        }
        if (!(isStr ? seen.AddText(lo.S) : seen.AddRange(lo.I, hi.I)))
            C.Report(QStringLiteral("Duplicate case label"), lwhere);
        b.Ranges.push_back({lo, hi});
    } while (C.Accept(T::Comma));
    C.Expect(T::Colon);
    b.Body = ParsePartStatement(true);
    return b;
}

// The body and the except or finally part each get a fresh TryPart number. The lists parsed inside
// record it in ListTry, so CheckGotos reports a goto from a handler back into the body. The
// enclosing value comes back on exit, thrown or not.
TScriptStmtPtr TStmtCompiler::ParseTry() {
    C.Next();
    ++C.Open;
    // each part of the statement is a region no goto may leave or enter
    struct RestorePart {
        int& Part;
        int Saved;
        ~RestorePart() { Part = Saved; }
    } restore{TryPart, TryPart};
    TryPart = ++TryParts;
    TScriptStmtPtr body = N::Block(ParseStatementList(T::KwEnd));
    TryPart = ++TryParts;
    TScriptStmtPtr s = C.Accept(T::KwFinally)
                           ? N::TryFinally(std::move(body), N::Block(ParseStatementList(T::KwEnd)))
                           : ParseExcept(std::move(body));
    C.Expect(T::KwEnd);
    --C.Open;
    return s;
}

// "except" with "on E: EClass do" handlers and an else part, or with plain statements.
TScriptStmtPtr TStmtCompiler::ParseExcept(TScriptStmtPtr body) {
    C.Expect(T::KwExcept);
    std::vector<N::TExceptHandler> handlers;
    TScriptStmtPtr otherwise;
    const bool hasOn = C.IsWord("ON");
    if (hasOn) {
        while (C.IsWord("ON")) {
            handlers.push_back(ParseHandler());
            if (!C.Accept(T::Semicolon))
                break;
        }
        if (C.Accept(T::KwElse))
            otherwise = N::Block(ParseStatementList(T::KwEnd));
    } else {
        otherwise = N::Block(ParseStatementList(T::KwEnd));
    }
    return N::TryExcept(std::move(body), std::move(handlers), std::move(otherwise), hasOn);
}

// "on E: EClass do" declares E in a scope of its own, pushed before the body and popped after it,
// with a new slot that is global when no routine is being compiled.
ScriptNodes::TExceptHandler TStmtCompiler::ParseHandler() {
    C.Next();
    N::TExceptHandler h;
    const TScriptPos where = C.Tok.Where;
    QString varName;
    if (C.PeekTok().Kind == T::Colon) {
        varName = C.ExpectIdent();
        C.Expect(T::Colon);
    }
    TScriptType* ct = C.Decl->ParseType(QString());
    C.CheckPoison(ct);
    if (ct->Kind != K::Class)
        C.Fail(QStringLiteral("Class type expected"), where);
    h.Class = ct->Class;
    C.Expect(T::KwDo);
    C.Scopes.emplace_back();
    if (!varName.isEmpty()) {
        Sym s;
        s.K = Sym::kVar;
        s.Type = ct;
        s.Global = !C.Cur;
        s.Level = C.Cur ? C.Cur->Level : 0;
        s.Slot = C.NewSlot(ct);
        h.VarSlot = s.Slot;
        h.VarGlobal = s.Global;
        C.Scopes.back().insert(varName.toUpper(), s);
    }
    h.Body = ParsePartStatement(false);
    C.Scopes.pop_back();
    return h;
}

// Each expression in the header yields a setup statement that fills its slot. Every node built
// here takes the with keyword's position.
TScriptStmtPtr TStmtCompiler::ParseWith() {
    // a failure while the header is evaluated (an element out of range) is the with statement's
    const TScriptPos at = C.Tok.Where;
    C.Next();
    std::vector<TScriptStmtPtr> setup;
    const size_t withs = C.Withs.size();
    do {
        const TScriptPos where = C.Tok.Where;
        setup.push_back(OpenWith(C.Expr->ParseExpr(), where));
        setup.back()->Where = at;
    } while (C.Accept(T::Comma));
    C.Expect(T::KwDo);
    TScriptStmtPtr body = ParseStatement();
    // the slots let go of what they name when the statement ends: a reference into a record
    // would keep its copies from being shared (see ScriptConv::Pins)
    std::vector<std::pair<int, bool>> held;
    // The with entries beyond the count saved before the header are the ones this statement
    // opened; dropping them after the body stops their members from resolving.
    for (size_t i = withs; i < C.Withs.size(); ++i)
        held.push_back({C.Withs[i].Slot, C.Withs[i].Global});
    C.Withs.resize(withs);
    if (body)
        setup.push_back(std::move(body));
    // The release is the finally part, so the slots are reset whether the body ends normally or by
    // an exception.
    TScriptStmtPtr release = N::Native([held](TScriptContext& c) {
        for (auto [slot, global] : held)
            (global ? c.Globals : c.Frame)[slot].Reset();
    });
    release->Where = at;
    TScriptStmtPtr block = N::Block(std::move(setup));
    block->Where = at;
    return N::TryFinally(std::move(block), std::move(release));
}

// Makes the record or object of a with statement reachable by its members' names: the statement
// that keeps it in a slot (a reference for a record, the value for an object).
TScriptStmtPtr TStmtCompiler::OpenWith(TScriptExprPtr e, const TScriptPos& where) {
    TScriptType* t = e->Type;
    if (t->Kind != K::Record && t->Kind != K::Class)
        C.Fail(QStringLiteral("Record, class or object type expected"), where);
    WithEntry w;
    w.Type = t;
    w.Global = !C.Cur;
    w.Slot = C.NewSlot(t->Kind == K::Record ? nullptr : t);
    TScriptStmtPtr setup;
    if (t->Kind == K::Record) {
        if (!e->Assignable())
            C.Fail(QStringLiteral("Variable expected"), where);
        TScriptExpr* src = e.get();
        const int slot = w.Slot;
        const bool global = w.Global;
        setup = N::Native(
            [src, slot, global](TScriptContext& c) {
                TScriptRef<TScriptHeap> keep;
                const TScriptLoc loc = src->LocKeep(c, keep);
                (global ? c.Globals : c.Frame)[slot] =
                    TScriptValue::RefTo(loc.Addr, loc.Store, keep.get(), loc.Pin, loc.Type);
            },
            Keep(std::move(e)));
    } else {
        setup = N::Assign(w.Global ? N::GlobalVar(w.Slot, t) : N::LocalVar(w.Slot, t, false), std::move(e));
    }
    C.Withs.push_back(w);
    return setup;
}

} // namespace ScriptCompile
