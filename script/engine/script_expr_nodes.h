#pragma once

#include "script/engine/script_nodes.h"

// Expression nodes: constants, variables and selectors, conversions, operators. Each factory
// returns a node that owns its operands; operators on constants fold to a constant.
namespace ScriptNodes {

enum class Op : uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In
};

// The value category a node is evaluated in, so that hot paths avoid boxing.
enum class Cat : uint8_t { Int, Float, Bool, Str, Char, Other };
Cat CatOf(const TScriptType* t);

// The slot of a global or local variable node that holds its value itself (not a reference).
bool PlainVariable(const TScriptExpr& e, int& slot, bool& global);

// An integer operand read in place when it is a plain variable of an integer type or a constant,
// otherwise through its node: a node whose operands are mostly such saves a virtual call on each.
struct TIntOperand {
    // LocalPlus, GlobalPlus: a variable plus a constant (n - 1), wrapped to 32 bits when Field is 1.
    enum class TFrom : uint8_t { Local, Global, Const, LocalPlus, GlobalPlus, Node };
    TFrom From = TFrom::Node;
    int Slot = 0;
    int Field = 0;
    int64_t Value = 0;
    TScriptExprPtr E;
    static TIntOperand Of(TScriptExprPtr e);
    [[gnu::always_inline]] int64_t Get(TScriptContext& c) const {
        switch (From) {
        case TFrom::Local:
            return c.Frame[Slot].I;
        case TFrom::Global:
            return c.Globals[Slot].I;
        case TFrom::Const:
            return Value;
        case TFrom::Node:
            return E->EvalInt(c);
        default:
            return GetOther(c);
        }
    }
    // A variable plus a constant, out of line: the switch above stays small.
    int64_t GetOther(TScriptContext& c) const;
    // Get where a local variable plus a constant is common (arguments of recursive calls: n - 1).
    [[gnu::always_inline]] int64_t GetArg(TScriptContext& c) const {
        if (From == TFrom::LocalPlus) {
            const uint64_t r = static_cast<uint64_t>(c.Frame[Slot].I) + static_cast<uint64_t>(Value);
            return Field ? static_cast<int32_t>(static_cast<uint32_t>(r)) : static_cast<int64_t>(r);
        }
        return Get(c);
    }

private:
    void PlusOf(TScriptExpr* e);
};

// The form of an integer operand fixed when a node is made, so that the node reads it without
// looking at its form: a local variable, a constant, or any (read through TIntOperand::Get).
enum class TIntForm : uint8_t { Local, Const, Any };
inline TIntForm FormOf(const TIntOperand& o) {
    return o.From == TIntOperand::TFrom::Local   ? TIntForm::Local
           : o.From == TIntOperand::TFrom::Const ? TIntForm::Const
                                                 : TIntForm::Any;
}
template <TIntForm F> [[gnu::always_inline]] inline int64_t GetAs(const TIntOperand& o, TScriptContext& c) {
    if constexpr (F == TIntForm::Local)
        return c.Frame[o.Slot].I;
    else if constexpr (F == TIntForm::Const)
        return o.Value;
    else
        return o.Get(c);
}
// make.template operator()<F>() for the form f.
template <typename Make> [[gnu::always_inline]] inline auto WithForm(TIntForm f, Make make) {
    switch (f) {
    case TIntForm::Local:
        return make.template operator()<TIntForm::Local>();
    case TIntForm::Const:
        return make.template operator()<TIntForm::Const>();
    default:
        return make.template operator()<TIntForm::Any>();
    }
}

// An integer comparison with its operands read in place, for the statements that test one without
// evaluating a node (if, while).
struct TIntCompare {
    TIntOperand L, R;
    Op O = Op::Eq;
    // Takes the operands of e when it is such a comparison (e is then gone); false otherwise.
    static bool Of(TScriptExprPtr& e, TIntCompare& out);
    template <Op O, TIntForm A = TIntForm::Any, TIntForm B = TIntForm::Any>
    [[gnu::always_inline]] bool Holds(TScriptContext& c) const {
        const int64_t a = GetAs<A>(L, c);
        const int64_t b = GetAs<B>(R, c);
        if constexpr (O == Op::Eq)
            return a == b;
        else if constexpr (O == Op::Ne)
            return a != b;
        else if constexpr (O == Op::Lt)
            return a < b;
        else if constexpr (O == Op::Le)
            return a <= b;
        else if constexpr (O == Op::Gt)
            return a > b;
        else
            return a >= b;
    }
};

// A plain variable tested against constants that lie within 64 of each other (c = 'a' or c = 'e'
// or ..., or the same with <> and and), as one test of a bit set.
struct TMaskTest {
    int Slot = 0;
    bool Global = false;
    bool In = true; // true: holds when the value is one of them; false: when it is none
    int64_t Base = 0;
    uint64_t Mask = 0;
    // Takes the test of e when it is such a chain (e is then gone); false otherwise.
    static bool Of(TScriptExprPtr& e, TMaskTest& out);
    [[gnu::always_inline]] bool Holds(TScriptContext& c) const {
        const int64_t v = (Global ? c.Globals : c.Frame)[Slot].I;
        const uint64_t k = static_cast<uint64_t>(v) - static_cast<uint64_t>(Base);
        return (k < 64 && ((Mask >> k) & 1) != 0) == In;
    }
};

// An assignable expression that takes an ordinal value without handing out where it lives (an
// element of a typed array).
struct TOrdinalTarget {
    virtual ~TOrdinalTarget() = default;
    virtual void PutOrdinal(TScriptContext& c, int64_t v) = 0;
};

// A value kept in a cell (a string, an array, a record) read in place when it is a plain variable.
struct TCellOperand {
    TScriptExprPtr E;
    int Slot = -1; // a plain variable's slot, or -1
    bool Global = false;
    static TCellOperand Of(TScriptExprPtr e);
    const TScriptValue& Peek(TScriptContext& c, TScriptValue& temp) const {
        if (Slot >= 0)
            return (Global ? c.Globals : c.Frame)[Slot];
        return E->Peek(c, temp);
    }
    TScriptValue* Cell(TScriptContext& c) const {
        if (Slot >= 0)
            return &(Global ? c.Globals : c.Frame)[Slot];
        return E->Cell(c);
    }
};

TScriptExprPtr Const(TScriptValue v, TScriptType* type);
TScriptExprPtr GlobalVar(int slot, TScriptType* type, bool byRef = false);
TScriptExprPtr LocalVar(int slot, TScriptType* type, bool byRef);
// A variable of an enclosing routine, seen from a nested one.
TScriptExprPtr OuterVar(int level, int slot, TScriptType* type, bool byRef);
TScriptExprPtr Field(TScriptExprPtr record, int index, TScriptType* type);
TScriptExprPtr Index(TScriptExprPtr array, TScriptExprPtr index, TScriptType* type);
TScriptExprPtr VariantIndex(TScriptExprPtr var, TScriptExprPtr index, TScriptType* variantType);
TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to);
TScriptExprPtr Binary(Op op, TScriptExprPtr l, TScriptExprPtr r, TScriptType* type, TScriptType* operandType);
TScriptExprPtr Neg(TScriptExprPtr e);
TScriptExprPtr Not(TScriptExprPtr e);
TScriptExprPtr SetBuild(std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items, TScriptType* type);
TScriptExprPtr ArrayBuild(std::vector<TScriptExprPtr> items, TScriptType* type);
TScriptExprPtr Lambda(std::function<TScriptValue(TScriptContext&)> fn, TScriptType* type,
                      std::vector<TScriptExprPtr> keep = {});
// Inc and Dec: target := target + sign * by, wrapped to the target's type.
TScriptExprPtr IncBy(TScriptExprPtr target, TScriptExprPtr by, int sign);
// Inc or Dec made by IncBy as a statement of its own when it has one (e is then gone); null otherwise.
TScriptStmtPtr IncStatement(TScriptExprPtr& e);
// target := value as one node when target is an element of an array of an ordinal type in a
// plain variable; null (and both left as they are) otherwise.
TScriptStmtPtr StoreElement(TScriptExprPtr& target, TScriptExprPtr& value);
// When e converts a float to Double or Single, e becomes the float converted and the result says
// which (1 Double, 2 Single), so that the consumer rounds it itself; 0 (e as it was) otherwise.
int TakeFloatNarrowing(TScriptExprPtr& e);
// The slot of a by-reference variable (a var parameter) read through its cell.
bool RefVariable(const TScriptExpr& e, int& slot, bool& global);
// Abs (or Sqr) of an integer of the type given (Integer or Int64).
TScriptExprPtr IntAbsSqr(TScriptExprPtr e, bool abs, TScriptType* type);
// Length of a string, an array or a variant (high: the highest index instead).
TScriptExprPtr LengthOf(TScriptExprPtr e, bool high, TScriptType* intType);
TScriptExprPtr IsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* boolType);
TScriptExprPtr AsClass(TScriptExprPtr obj, TScriptClass* cls, TScriptType* type);

} // namespace ScriptNodes
