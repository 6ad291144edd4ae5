#pragma once

#include "script/engine/compiler/script_registrations.h"

#include <optional>

namespace ScriptCompile {

// s[i]: a character of a string, assignable when the string is.
struct StrElemExpr : TScriptExpr {
    TScriptExprPtr Str, Idx;
    // The slots of the string and of the index when they are plain variables, read in place.
    int Slot = -1, IdxSlot = -1;
    bool Global = false, IdxGlobal = false;
    int64_t EvalInt(TScriptContext& c) override;
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    QString EvalStr(TScriptContext& c) override { return QString(QChar(static_cast<char16_t>(EvalInt(c)))); }
    bool EmitInto(ScriptVm::TCodeGen& g, ScriptVm::TReg dst) override;
    // v := s[i] with v a plain variable as one statement, when value is such a read of plain
    // variables (both are then gone); null otherwise.
    static TScriptStmtPtr StoreInto(TScriptExprPtr& target, TScriptExprPtr& value);

private:
    [[gnu::noinline]] int64_t CharAt(TScriptContext& c, int64_t i);
};

// Reads or writes a host object's property.
struct PropNode : TScriptExpr {
    TScriptExprPtr Obj;
    std::vector<TScriptExprPtr> Index;
    PropInfo Info;
    QString Name;

    TScriptValue Eval(TScriptContext& c) override;
    void Write(TScriptContext& c, const TScriptValue& value);

private:
    TObject* Self(TScriptContext& c, TScriptValue& hold);
    std::vector<TScriptValue> IndexValues(TScriptContext& c);
};

// Expressions: operators with their typing, names, selectors (fields, indexes, members) and
// calls with overload resolution.
class TExprCompiler {
public:
    explicit TExprCompiler(TCompilerContext& c) : C(c) {}

    TScriptExprPtr ParseExpr();
    // The operand levels, for statements that look at an operand before it becomes a value.
    Operand ParseRelational();
    Operand ParseSimple();
    Operand ParseTerm();
    // The rest of a simple expression whose first term, already parsed, is first.
    Operand ParseSimpleAfter(TScriptExprPtr first, const TScriptPos& where);
    Operand ParseDesignator();
    // Turns an operand into a value: routines without arguments are called here.
    // Also rejects procedure calls, which have no value.
    TScriptExprPtr ParseExprAsValue(Operand o);
    TScriptExprPtr BinaryOp(ScriptNodes::Op op, TScriptExprPtr l, TScriptExprPtr r, const TScriptPos& where);
    // The value of a routine used as a procedure value (with @, or assigned by name).
    TScriptExprPtr RoutineValue(const Operand& o, const TScriptType* want, const TScriptPos& where);
    TScriptExprPtr CallRoutines(Operand& o, std::vector<TScriptExprPtr>& args, const TScriptPos& where);
    // Calls through a procedure value, checked against its procedural type.
    TScriptExprPtr CallProcValue(TScriptExprPtr proc, std::vector<TScriptExprPtr>& args,
                                 const TScriptPos& where);

private:
    // Consumes a binary operator and combines left with the operand that the next level parses.
    template <typename F> Operand CombineWith(Operand left, ScriptNodes::Op op, F parseRight);
    // "is" and "as": a class-typed value and a class type make the node that Make builds.
    template <typename Make> Operand ParseClassOperator(Operand left, Make make);
    Operand ContinueSimple(Operand left);
    Operand ParseUnary();
    Operand ParseUnaryInner();
    Operand ParseFactor();
    static Operand ValueOp(TScriptExprPtr e, const TScriptPos& where);
    static Operand Named(Operand o, const QString& name);
    TScriptType* BracketElemType(const BracketExpr& b) const;
    TScriptExprPtr OperandExpr(Operand& o);

    Operand ParseIdent();
    std::optional<Operand> WithMember(const QString& name, const QString& upper, const TScriptPos& where);
    Operand SymbolOperand(Sym& s, Operand o);
    // obj.Name: a property or a method group.
    Operand Member(TScriptExprPtr obj, const QString& name, const TScriptPos& where);
    static std::unique_ptr<PropNode> Property(TScriptExprPtr obj, const PropInfo& pi, const QString& name,
                                              const TScriptPos& where);
    void ParsePropertyIndexes(PropNode& p, const TScriptPos& where);

    // The selectors that follow a name: .member, [index], (arguments) and ^.
    Operand DotSelector(Operand o, const QString& name, const TScriptPos& where);
    Operand TypeMember(TScriptType* type, const QString& name, const TScriptPos& where);
    TScriptExprPtr IndexSelector(TScriptExprPtr e, const TScriptPos& where);
    TScriptExprPtr IndexOnce(TScriptExprPtr e, const TScriptPos& where);
    TScriptExprPtr DefaultProperty(TScriptExprPtr obj, const TScriptPos& where);
    static bool Callable(const Operand& o);
    Operand CallSelector(Operand o, const TScriptPos& where);

    // Built-ins such as High(Integer) also take a type.
    std::vector<TScriptExprPtr> ParseArgsUntilParen(bool typesAllowed = false);
    static bool NeedsArguments(const std::vector<TScriptRoutine*>& rs);
    TScriptRoutine* PickOverload(const std::vector<TScriptRoutine*>& rs, std::vector<TScriptExprPtr>& args,
                                 const TScriptPos& where);
    int OverloadScore(const TScriptRoutine* r, const std::vector<TScriptExprPtr>& args);
    [[noreturn]] void NoOverload(const std::vector<TScriptRoutine*>& rs,
                                 const std::vector<TScriptExprPtr>& args, const TScriptPos& where);

    TCompilerContext& C;
};

} // namespace ScriptCompile
